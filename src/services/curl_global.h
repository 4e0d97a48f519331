#pragma once
// libcurl's process-wide set-up, done once before the first handle on any thread.

namespace cc {

/// Initialises libcurl once per process. Thread-safe.
void ensureCurlInitialised();

}  // namespace cc
