/*
 * Turns note descriptions into sample buffers and sums them into a mix. Each render call sizes its
 * buffer from the note's length and takes the loudness curve from envelope; add then places the
 * result at the note's start. Tones sum their partials into an empty buffer scaled by that curve,
 * while the other kinds begin with the curve itself and multiply the sound into it. Gliding notes
 * first get a pitch for each sample from pitchCurve. Phases, filter memory and the noise generator
 * are local to each call, so notes don't affect one another.
 */
#include "scenes/synthesizer.h"

namespace cc::synth {

std::vector<double> envelope(const Shape& shape, size_t length) {
  std::vector<double> level(length);
  double* out = level.data();
  // At least one attack sample, so a non-empty note starts at exactly zero even with an attack of
  // 0; the cap keeps short notes in bounds.
  const size_t attack = std::min(std::max<size_t>(samplesFor(shape.attack), 1), length);
  for (size_t i = 0; i < attack; ++i) out[i] = static_cast<double>(i) / attack;
  const double step = std::exp(-shape.decay / kRate);
  double value = 1.0;
  for (size_t i = attack; i < length; ++i) {
    out[i] = value;
    value *= step;
  }
  // The release multiplies what is there, so it may overlap the attack in a short note. A release
  // of 0.02 s covers 882 samples, with factors from 881/882 down to 0.
  const size_t release = std::min(std::max<size_t>(samplesFor(shape.release), 1), length);
  for (size_t i = 0; i < release; ++i) out[length - 1 - i] *= static_cast<double>(i) / release;
  return level;
}

std::vector<double> render(const Tone& tone) {
  const size_t length = samplesFor(tone.length);
  const std::vector<double> level = envelope(tone.shape, length);
  std::vector<double> note(length, 0.0);
  const size_t attack = samplesFor(tone.shape.attack);
  const double* in = level.data();
  double* out = note.data();
  for (const Partial& partial : tone.partials) {
    const double freq = tone.freq * partial.ratio;
    if (freq <= 0.0 || freq >= kHighestHz) continue;
    const double turnCos = std::cos(kTwoPi * freq / kRate);
    const double turnSin = std::sin(kTwoPi * freq / kRate);
    const double fade = std::exp(-partial.decay / kRate);
    double x = 1.0;
    double y = 0.0;  // sine phase: every note starts from zero
    double gain = tone.gain * partial.gain;
    // Past the attack the level and the partial only fall, so once quiet a partial stays quiet.
    const double fall = tone.shape.decay + partial.decay;
    // Samples until decay brings the partial down to kInaudible: gain 0.5 with a fall of 10 gives
    // ln(500) / 10 = 0.621 s, or 27406 samples past the attack. A partial already below the
    // threshold has a negative logarithm, which counts as 0, and sounds only during the attack.
    const size_t audible =
        fall > 0.0 ? std::min(length, attack + samplesFor(std::log(gain / kInaudible) / fall))
                   : length;
    for (size_t i = 0; i < audible; ++i) {
      out[i] += gain * in[i] * y;
      // Turns the point (x, y) by one sample's angle; y needs the old x, hence the temporary.
      const double nextX = x * turnCos - y * turnSin;
      y = x * turnSin + y * turnCos;
      x = nextX;
      gain *= fade;
    }
  }
  return note;
}

void add(Mix& mix, const Tone& tone) { mix.add(samplesFor(tone.start), render(tone)); }

// The curve needs at least one point, with points in rising order of time and pitches above zero,
// since glides work by ratios. Before the first point and after the last the pitch holds.
std::vector<double> pitchCurve(std::span<const PitchPoint> curve, size_t length, double vibratoHz,
                               double vibratoDepth) {
  std::vector<double> hz(length, curve.back().hz);
  double* out = hz.data();
  const auto sampleAt = [length](double at) {
    // Rounds up to the first sample at or after the point: 0.5 of 101 samples is 50.5, so 51.
    return std::min(length, static_cast<size_t>(std::ceil(std::max(at, 0.0) * length)));
  };
  for (size_t i = 0; i < sampleAt(curve.front().at); ++i) out[i] = curve.front().hz;
  // Exponential glides: within a segment the pitch changes by the same ratio every sample.
  for (size_t p = 1; p < curve.size(); ++p) {
    const size_t begin = sampleAt(curve[p - 1].at);
    const size_t end = sampleAt(curve[p].at);
    // Two points at the same place make a jump in pitch; skipping them also avoids dividing by a
    // zero span.
    if (end <= begin) continue;
    const double spanSamples = (curve[p].at - curve[p - 1].at) * length;
    const double ratio = curve[p].hz / curve[p - 1].hz;
    const double step = std::pow(ratio, 1.0 / spanSamples);
    // The first sample may lie a fraction past the point, so the glide is advanced by that
    // fraction.
    double value = curve[p - 1].hz * std::pow(step, begin - curve[p - 1].at * length);
    for (size_t i = begin; i < end; ++i) {
      out[i] = value;
      value *= step;
    }
  }
  if (vibratoDepth > 0.0) {
    const double turnCos = std::cos(kTwoPi * vibratoHz / kRate);
    const double turnSin = std::sin(kTwoPi * vibratoHz / kRate);
    double x = 1.0;
    double y = 0.0;
    for (size_t i = 0; i < length; ++i) {
      out[i] *= 1.0 + vibratoDepth * y;
      const double nextX = x * turnCos - y * turnSin;
      y = x * turnSin + y * turnCos;
      x = nextX;
    }
  }
  return hz;
}

std::vector<double> render(const Glide& glide) {
  const size_t length = samplesFor(glide.length);
  std::vector<double> note = envelope(glide.shape, length);
  const std::vector<double> hz =
      pitchCurve(glide.pitch, length, glide.vibratoHz, glide.vibratoDepth);
  // Sizes the tables indexed by harmonic number, so the last harmonic must have the highest one.
  // Numbers not listed keep a gain of 0.
  const int highest = glide.harmonics.back().number;
  std::vector<double> gains(static_cast<size_t>(highest) + 1, 0.0);
  std::vector<double> fades(static_cast<size_t>(highest) + 1, 1.0);
  for (const Harmonic& harmonic : glide.harmonics) {
    gains[static_cast<size_t>(harmonic.number)] = glide.gain * harmonic.gain;
    fades[static_cast<size_t>(harmonic.number)] = std::exp(-harmonic.decay / kRate);
  }
  double* out = note.data();
  double* gain = gains.data();
  const double* fade = fades.data();
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    // The limit follows the pitch: at 1000 Hz harmonics up to 19 sound.
    const int audible = std::min(highest, static_cast<int>(kHighestHz / hz[i]));
    // sin(k x) by the Chebyshev recurrence from sin x and cos x: two trigonometric calls a
    // sample however many harmonics the note has.
    double previous = 0.0;
    double current = std::sin(phase);
    const double twiceCos = 2.0 * std::cos(phase);
    double value = 0.0;
    for (int k = 1; k <= audible; ++k) {
      value += gain[k] * current;
      const double following = twiceCos * current - previous;
      previous = current;
      current = following;
    }
    // Harmonics above the limit fade too, so one that returns as the pitch falls has its due
    // level.
    for (int k = 1; k <= highest; ++k) gain[k] *= fade[k];
    if (glide.tremoloDepth > 0.0) {
      const double t = static_cast<double>(i) / kRate;
      value *= 1.0 - glide.tremoloDepth * 0.5 * (1.0 - std::cos(kTwoPi * glide.tremoloHz * t));
    }
    out[i] *= value;
    // Summing the phase keeps the wave continuous while the pitch moves. Whole turns can be
    // dropped because the harmonics are whole multiples.
    phase = std::fmod(phase + kTwoPi * hz[i] / kRate, kTwoPi);
  }
  return note;
}

void add(Mix& mix, const Glide& glide) { mix.add(samplesFor(glide.start), render(glide)); }

std::vector<double> render(const Bell& bell) {
  const size_t length = samplesFor(bell.length);
  std::vector<double> note = envelope(bell.shape, length);
  double* out = note.data();
  const double carrierStep = kTwoPi * bell.freq / kRate;
  const double turnCos = std::cos(carrierStep * bell.ratio);
  const double turnSin = std::sin(carrierStep * bell.ratio);
  const double indexFade = std::exp(-bell.indexDecay / kRate);
  double index = bell.index;
  double x = 1.0;
  double y = 0.0;
  double carrier = 0.0;
  for (size_t i = 0; i < length; ++i) {
    // The modulator y shifts the carrier's phase by up to index radians. With index 2 and
    // indexDecay 8, the swing is down to 0.27 after 0.25 s.
    out[i] *= bell.gain * std::sin(carrier + index * y);
    const double nextX = x * turnCos - y * turnSin;
    y = x * turnSin + y * turnCos;
    x = nextX;
    index *= indexFade;
    carrier = std::fmod(carrier + carrierStep, kTwoPi);
  }
  return note;
}

void add(Mix& mix, const Bell& bell) { mix.add(samplesFor(bell.start), render(bell)); }

std::vector<double> render(const Noise& noise) {
  const size_t length = samplesFor(noise.length);
  std::vector<double> note = envelope(noise.shape, length);
  double* out = note.data();
  NoiseSource source(noise.seed);
  const double k = 1.0 / noise.q;
  // Topology-preserving state-variable filter: stable however fast its frequency moves.
  double ic1 = 0.0;
  double ic2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  const size_t rustlePeriod = std::max<size_t>(samplesFor(1.0 / noise.rustleHz), 1);
  double crackle = 1.0;
  double crackleTarget = 1.0;
  for (size_t i = 0; i < length; ++i) {
    // Sample 0 sets the coefficients before their first use; ic1 and ic2 carry over between
    // blocks, so the filter runs on without a break.
    if (i % kControlBlock == 0) {
      const double at = static_cast<double>(i) / length;
      const double hz =
          std::min(noise.fromHz * std::pow(noise.toHz / noise.fromHz, at), kHighestHz);
      const double g = std::tan(kPi * hz / kRate);
      a1 = 1.0 / (1.0 + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
    }
    const double input = source.next();
    const double v3 = input - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    double value = 0.0;
    switch (noise.filter) {
      case Filter::Lowpass: value = v2; break;
      case Filter::Bandpass: value = k * v1; break;
      case Filter::Highpass: value = input - k * v1 - v2; break;
    }
    if (noise.rustle > 0.0) {
      // Draws from the same generator as the noise, so turning rustle on changes the noise samples
      // too. A rustle of 0.4 gives targets between 0.6 and 1.
      if (i % rustlePeriod == 0) crackleTarget = 1.0 - noise.rustle * (source.next() + 1.0) * 0.5;
      // Closes 2% of the gap each sample, about half of it in 34 samples, so level changes don't
      // click.
      crackle += (crackleTarget - crackle) * 0.02;
    }
    out[i] *= noise.gain * crackle * value;
  }
  return note;
}

void add(Mix& mix, const Noise& noise) { mix.add(samplesFor(noise.start), render(noise)); }

}  // namespace cc::synth
