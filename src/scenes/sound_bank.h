#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio_clip.h"

namespace cc {

/// The game's sounds, synthesized by our own code: 44100 Hz mono, deterministic (the same name
/// gives the same samples on every call and every run), peaks below full scale. Effects fade in
/// and out from silence; "music" loops without a click at its seam.
///
/// Builds the sound of that name; nullptr for a name the game has no sound for. The caller owns
/// the new clip; build each once at scene set-up (all of them take a few tens of milliseconds).
std::shared_ptr<const AudioClip> makeSoundClip(std::string_view soundName);

/// The short effects' names, each under 3 seconds: "actionbutton", "cat", "coin2", "truck",
/// "harp", "cash", "doubleprofit", "speedup", "lose", "tick", "freemoney", "openmap".
const std::vector<std::string>& effectSoundNames();

/// The looping tunes' names: "music", 8 to 16 seconds long.
const std::vector<std::string>& musicSoundNames();

}  // namespace cc
