#pragma once
// The desktop's sound output: the engine's AudioBackend on OpenAL Soft. Only the window driver
// links it; headless runs and tests play through the engine's null output.

#include <functional>
#include <memory>
#include <string>

#include "engine/audio_backend.h"

namespace cc {

/// OpenAL Soft on the default device; nullptr (and a line to logWarning) when no device or
/// context can be opened. With ALSOFT_DRIVERS=null in the environment before the first OpenAL
/// call, OpenAL Soft opens its null device where there is no sound card. Later AL failures are
/// reported through logWarning too and leave the game running without that sound.
std::unique_ptr<AudioBackend> makeOpenALAudioBackend(
    std::function<void(const std::string&)> logWarning);

}  // namespace cc
