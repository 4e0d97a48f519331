#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cc {

/// A mono 16-bit PCM sound, shared by every source that plays it.
struct AudioClip {
  /// The sound name the game asks for ("coin2", "music").
  std::string name;
  /// Samples per second. [Limit: > 0]
  int sampleRate = 44100;
  /// The waveform, one sample per frame of a single channel.
  std::vector<int16_t> samples;

  /// Seconds the clip lasts at pitch 1; 0 for an empty clip or a rate that is not positive.
  double length() const {
    return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
  }
};

}  // namespace cc
