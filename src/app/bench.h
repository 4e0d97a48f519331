#pragma once
// `catcrew bench`: whole-program figures as one JSON object on stdout.

namespace cc {

/// Measures routine resumes, idle-component frame overhead, the 17-key save against separate
/// commits, and a headless cold start to the game scene's first frame. Returns the exit status.
int runBench(bool quick);

}  // namespace cc
