#pragma once
// The synthesizer the game's sounds are made with: notes of fixed pitch (`Tone`), gliding notes
// (`Glide`), FM bells (`Bell`) and filtered noise (`Noise`), each rendered at 44100 Hz mono and
// summed into a `Mix`. Deterministic: the same note gives the same samples on every run.
//
// The whole bank is built at scene set-up, also in debug builds, so the inner loops work on plain
// arrays, turn phasors instead of calling sin() where they can, and update filter and pitch curves
// in small blocks: the music alone is half a million samples of several voices.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace cc::synth {

/// Samples a second.
inline constexpr int kRate = 44100;
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * kPi;
/// Above this a partial would alias or only hiss on small speakers.
inline constexpr double kHighestHz = 0.45 * kRate;
/// A partial this far below unit level is left out for the rest of its note: -60 dB under the
/// loudest layers, far below what anyone hears under them.
inline constexpr double kInaudible = 1e-3;
/// Samples between updates of slowly moving controls (filter frequencies, formants).
inline constexpr size_t kControlBlock = 32;

/// Samples in `seconds` (negative counts as 0), rounded to the nearest.
inline size_t samplesFor(double seconds) {
  return static_cast<size_t>(std::lround(std::max(seconds, 0.0) * kRate));
}

/// The pitch of a MIDI note number in Hz (69 is A4, 440 Hz).
inline double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

/// Sounds are mixed in floats at roughly unit level and scaled to 16 bits once at the end, so
/// layers can be summed freely.
class Mix {
 public:
  /// `wraps`: what runs past the end goes on at the start, as it sounds when the clip loops.
  Mix(double seconds, bool wraps) : samples_(samplesFor(seconds), 0.0f), wraps_(wraps) {}

  /// Adds `count` values starting `begin` samples into the clip.
  void add(size_t begin, const double* values, size_t count) {
    const size_t size = samples_.size();
    if (size == 0) return;
    float* out = samples_.data();
    if (!wraps_) {
      if (begin >= size) return;
      const size_t end = std::min(count, size - begin);
      for (size_t i = 0; i < end; ++i) out[begin + i] += static_cast<float>(values[i]);
      return;
    }
    size_t at = begin % size;
    for (size_t i = 0; i < count; ++i) {
      out[at] += static_cast<float>(values[i]);
      if (++at == size) at = 0;
    }
  }

  void add(size_t begin, const std::vector<double>& values) {
    add(begin, values.data(), values.size());
  }

  /// The mix so far, one float a sample at roughly unit level.
  std::vector<float>& samples() { return samples_; }

 private:
  std::vector<float> samples_;
  bool wraps_;
};

/// A fixed-seed xorshift generator: noise that is the same on every run and every platform.
class NoiseSource {
 public:
  explicit NoiseSource(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}

  /// Uniform in [-1, 1).
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483648.0 - 1.0;
  }

  /// Uniform in [low, high).
  double between(double low, double high) { return low + (next() + 1.0) * 0.5 * (high - low); }

 private:
  uint32_t state_;
};

/// Level over a note: a linear attack, then exponential decay, then a linear release that
/// reaches exactly zero on the note's last sample.
struct Shape {
  double attack = 0.005;  ///< seconds
  double decay = 0.0;     ///< 1/s after the attack; 0 holds the level
  double release = 0.02;  ///< seconds
};

/// The shape's level for each of `length` samples.
std::vector<double> envelope(const Shape& shape, size_t length);

/// One partial of a tone: frequency ratio to the fundamental, level, and extra decay (1/s) so
/// that upper partials die first, as on a plucked string or a struck bar.
struct Partial {
  double ratio = 1.0;
  double gain = 1.0;
  double decay = 0.0;
};

inline constexpr Partial kSine[] = {{1.0, 1.0, 0.0}};

/// A note of fixed pitch.
struct Tone {
  double start = 0.0;   ///< seconds into the clip
  double length = 0.2;  ///< seconds, release included
  double freq = 440.0;  ///< Hz of the first partial
  double gain = 0.5;
  Shape shape;
  std::span<const Partial> partials = kSine;
};

/// The note's samples, from its first to its last.
std::vector<double> render(const Tone& tone);
/// Renders the note into the mix at its start time.
void add(Mix& mix, const Tone& tone);

/// A harmonic of a gliding note: its number (1 is the fundamental), level and extra decay (1/s).
struct Harmonic {
  int number = 1;
  double gain = 1.0;
  double decay = 0.0;
};

inline constexpr Harmonic kFundamental[] = {{1, 1.0, 0.0}};

/// A point of a pitch curve: `at` from 0 (note start) to 1 (note end), pitch in Hz.
struct PitchPoint {
  double at = 0.0;
  double hz = 440.0;
};

/// The pitch of every sample of a note that follows `curve`, with vibrato.
std::vector<double> pitchCurve(std::span<const PitchPoint> curve, size_t length, double vibratoHz,
                               double vibratoDepth);

/// A note whose pitch follows a curve (gliding exponentially between points) with optional
/// vibrato and tremolo.
struct Glide {
  double start = 0.0;
  double length = 0.2;
  double gain = 0.5;
  Shape shape;
  std::span<const Harmonic> harmonics = kFundamental;  ///< in rising order
  std::span<const PitchPoint> pitch = {};
  double vibratoHz = 0.0;
  double vibratoDepth = 0.0;  ///< fraction of the pitch
  double tremoloHz = 0.0;
  double tremoloDepth = 0.0;  ///< 0 to 1
};

/// The note's samples, from its first to its last.
std::vector<double> render(const Glide& glide);
/// Renders the note into the mix at its start time.
void add(Mix& mix, const Glide& glide);

/// A frequency-modulated bell: the modulation index decays faster than the tone, so the strike
/// is bright and the ring pure.
struct Bell {
  double start = 0.0;
  double length = 0.6;
  double freq = 2000.0;
  double gain = 0.5;
  double ratio = 1.4;       ///< modulator to carrier; off-integer ratios sound metallic
  double index = 2.0;       ///< modulation depth at the strike, radians
  double indexDecay = 8.0;  ///< 1/s
  Shape shape = {.attack = 0.001, .decay = 5.0, .release = 0.05};
};

/// The note's samples, from its first to its last.
std::vector<double> render(const Bell& bell);
/// Renders the note into the mix at its start time.
void add(Mix& mix, const Bell& bell);

/// Which band of the noise a `Noise` keeps.
enum class Filter { Lowpass, Bandpass, Highpass };

/// Filtered noise; the filter's frequency glides exponentially from `fromHz` to `toHz`.
struct Noise {
  double start = 0.0;
  double length = 0.1;
  double gain = 0.5;
  Shape shape;
  Filter filter = Filter::Bandpass;
  double fromHz = 1000.0;
  double toHz = 1000.0;
  double q = 0.7;
  double rustle = 0.0;     ///< 0 steady, 1 fully broken up into crackles
  double rustleHz = 60.0;  ///< how often the crackle level changes
  uint32_t seed = 1;
};

/// The note's samples, from its first to its last.
std::vector<double> render(const Noise& noise);
/// Renders the note into the mix at its start time.
void add(Mix& mix, const Noise& noise);

}  // namespace cc::synth
