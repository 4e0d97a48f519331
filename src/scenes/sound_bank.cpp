/*
 * Synthesizes the game's sounds from formulas and note tables. A table ties each name to a length,
 * a kind and a builder; makeSoundClip looks the name up, lets the builder add its layers to a mix,
 * fades the ends of effects and converts the result to 16-bit samples. That last step scales by
 * the loudest sample, so gains within a builder only balance its layers against each other. Noise
 * layers carry fixed seeds, which keeps their patterns repeatable.
 */
#include "scenes/sound_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <span>
#include <utility>

#include "scenes/synthesizer.h"

namespace cc {
namespace {

using namespace synth;

/// Effects peak at -2 dB, music lower so that it sits under them at equal source volume.
constexpr double kEffectPeak = 0.8;
// About -4.4 dB, some 2.5 dB below the effects.
constexpr double kMusicPeak = 0.6;
/// Short raised-cosine ramps at the ends of every effect, so no effect starts or stops with a
/// click even where a layer is still sounding at the cut.
constexpr double kFadeIn = 0.004;
constexpr double kFadeOut = 0.012;

constexpr Partial kPluck[] = {
    {1.0, 1.0, 0.0}, {2.0, 0.5, 3.0}, {3.0, 0.25, 6.0}, {4.0, 0.12, 9.0}, {5.0, 0.05, 12.0}};
constexpr Partial kBright[] = {
    {1.0, 1.0, 0.0}, {2.0, 0.5, 4.0}, {3.0, 0.35, 6.0}, {4.0, 0.2, 8.0}, {5.0, 0.12, 10.0}};
constexpr Partial kLead[] = {{1.0, 1.0, 0.0}, {2.0, 0.3, 3.0}, {3.0, 0.15, 6.0}, {4.0, 0.05, 8.0}};
constexpr Partial kBass[] = {{1.0, 1.0, 0.0}, {2.0, 0.4, 4.0}, {3.0, 0.1, 6.0}};
// The second entry of both the woodblock and the glass is not a whole multiple, unlike those of
// the tables above, which takes the sound away from a plucked string.
constexpr Partial kWoodblock[] = {{1.0, 1.0, 0.0}, {2.7, 0.4, 200.0}};
constexpr Partial kGlass[] = {{1.0, 1.0, 0.0}, {2.76, 0.15, 10.0}};

constexpr Harmonic kHorn[] = {{1, 1.0, 0.0}, {2, 0.75, 0.0}, {3, 0.55, 0.0}, {4, 0.4, 0.0},
                              {5, 0.3, 0.0}, {6, 0.2, 0.0},  {7, 0.12, 0.0}};
constexpr Harmonic kBrass[] = {{1, 1.0, 0.0}, {2, 0.6, 0.5},  {3, 0.4, 1.0},
                               {4, 0.25, 1.5}, {5, 0.15, 2.0}, {6, 0.08, 2.5}};
constexpr Harmonic kEngine[] = {{1, 1.0, 0.0}, {2, 0.5, 0.0}, {3, 0.33, 0.0},
                                {4, 0.25, 0.0}, {5, 0.2, 0.0}, {6, 0.16, 0.0}};

// ---- The effects ---------------------------------------------------------------------------

void actionButton(Mix& mix) {
  // Pitch points are placed by fraction of the layer's length, not in seconds: this one falls from
  // 1400 to 600 Hz over the 0.08 s. The noise burst below adds the click at the front.
  constexpr PitchPoint pop[] = {{0.0, 1400.0}, {1.0, 600.0}};
  constexpr Harmonic body[] = {{1, 1.0, 0.0}, {2, 0.25, 30.0}};
  add(mix, Glide{.length = 0.08, .gain = 0.8,
                 .shape = {.attack = 0.001, .decay = 45.0, .release = 0.01},
                 .harmonics = body, .pitch = pop});
  add(mix, Noise{.length = 0.012, .gain = 0.4,
                 .shape = {.attack = 0.0005, .decay = 200.0, .release = 0.004},
                 .fromHz = 3500.0, .toHz = 3500.0, .q = 1.0, .seed = 11});
}

// A meow: a buzzy voice (harmonics falling off as 1/k) shaped by two formants that move from
// a closed "m-i" to an open "a" and back to "u" while the pitch rises and falls.
void cat(Mix& mix) {
  constexpr PitchPoint pitch[] = {{0.0, 480.0}, {0.25, 820.0}, {0.55, 700.0}, {1.0, 420.0}};
  constexpr PitchPoint formant1[] = {{0.0, 500.0}, {0.35, 1000.0}, {1.0, 600.0}};
  constexpr PitchPoint formant2[] = {{0.0, 2200.0}, {0.4, 1600.0}, {1.0, 1000.0}};
  constexpr int kHarmonics = 14;
  const size_t length = samplesFor(0.75);
  // The buffer starts as the loudness envelope and is multiplied in place by the voice, sample by
  // sample.
  std::vector<double> note = envelope({.attack = 0.06, .decay = 0.8, .release = 0.2}, length);
  const std::vector<double> f0 = pitchCurve(pitch, length, 6.0, 0.015);
  const std::vector<double> centre1 = pitchCurve(formant1, length, 0.0, 0.0);
  const std::vector<double> centre2 = pitchCurve(formant2, length, 0.0, 0.0);
  double* out = note.data();
  double weight[kHarmonics + 1] = {};
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    // The formants move slowly, so the weights are worked out once per control block rather than
    // per sample. Index 0 starts a block, so they are set before their first use.
    if (i % kControlBlock == 0) {
      for (int k = 1; k <= kHarmonics; ++k) {
        const double f = f0[i] * k;
        const double d1 = (f - centre1[i]) / 250.0;
        const double d2 = (f - centre2[i]) / 400.0;
        // Each formant is a resonance that drops to half at 250 or 400 Hz from its centre, and the
        // 0.05 keeps harmonics between them audible. At the start, the fundamental at 480 Hz sits
        // near the first formant and weighs about 1.07; the fifth harmonic at 2400 Hz is near the
        // second and weighs about 0.11.
        weight[k] = (0.05 + 1.0 / (1.0 + d1 * d1) + 0.6 / (1.0 + d2 * d2)) / k;
      }
    }
    double previous = 0.0;
    double current = std::sin(phase);
    // The harmonics come from the recurrence sin((k+1)x) = 2 cos(x) sin(kx) - sin((k-1)x),
    // starting from sin(0) = 0. So all 14 cost one sine and one cosine per sample.
    const double twiceCos = 2.0 * std::cos(phase);
    double value = 0.0;
    for (int k = 1; k <= kHarmonics; ++k) {
      value += weight[k] * current;
      const double following = twiceCos * current - previous;
      previous = current;
      current = following;
    }
    out[i] *= value;
    // The phase is accumulated step by step, because computing it from time and the current pitch
    // would make it jump as the pitch moves. Wrapping at a full turn keeps precision and does not
    // disturb the harmonics, which are whole multiples.
    phase = std::fmod(phase + kTwoPi * f0[i] / kRate, kTwoPi);
  }
  mix.add(0, out, length);
}

// Two notes a fourth apart, B5 then E6. The second enters at 0.08 s while the first still rings
// until 0.12 s, and it ends at 0.55 s with the clip.
void coin(Mix& mix) {
  constexpr Partial ding[] = {{1.0, 1.0, 0.0}, {2.0, 0.25, 6.0}, {3.0, 0.1, 10.0}};
  add(mix, Tone{.length = 0.12, .freq = midiHz(83), .gain = 0.6,
                .shape = {.attack = 0.001, .decay = 20.0, .release = 0.02}, .partials = ding});
  add(mix, Tone{.start = 0.08, .length = 0.47, .freq = midiHz(88), .gain = 0.8,
                .shape = {.attack = 0.001, .decay = 6.0, .release = 0.05}, .partials = ding});
}

// The truck chugs in (engine pitch rising as it arrives, settling to idle) and toots twice.
void truck(Mix& mix) {
  constexpr PitchPoint engine[] = {{0.0, 50.0}, {0.5, 62.0}, {1.0, 48.0}};
  // The tremolo of 9 pulses a second makes the chugging; the low-passed noise beneath shares the
  // same attack and release, so both arrive and leave together.
  add(mix, Glide{.length = 1.5, .gain = 0.5, .shape = {.attack = 0.4, .release = 0.35},
                 .harmonics = kEngine, .pitch = engine, .tremoloHz = 9.0, .tremoloDepth = 0.6});
  add(mix, Noise{.length = 1.5, .gain = 0.9, .shape = {.attack = 0.4, .release = 0.35},
                 .filter = Filter::Lowpass, .fromHz = 220.0, .toHz = 140.0, .q = 0.8, .seed = 21});
  // A single point holds the pitch steady. The two horns sound F4 and A4 together, a major third.
  constexpr PitchPoint hornLow[] = {{0.0, 349.2}};
  constexpr PitchPoint hornHigh[] = {{0.0, 440.0}};
  const Shape toot = {.attack = 0.015, .decay = 0.5, .release = 0.04};
  // A short toot from 0.55 to 0.75 s, then a longer one from 0.82 to 1.27 s.
  for (auto [start, length] : {std::pair{0.55, 0.2}, std::pair{0.82, 0.45}}) {
    add(mix, Glide{.start = start, .length = length, .gain = 0.3, .shape = toot,
                   .harmonics = kHorn, .pitch = hornLow});
    add(mix, Glide{.start = start, .length = length, .gain = 0.25, .shape = toot,
                   .harmonics = kHorn, .pitch = hornHigh});
  }
}

// Each string rings for a second at most; the last ones ring out to the end.
void harp(Mix& mix) {
  constexpr double length = 1.5;
  // A C major pentatonic run upwards, so neighbouring strings ringing together do not clash by a
  // semitone.
  constexpr int notes[] = {60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84, 86, 88, 91};
  double start = 0.0;
  for (int note : notes) {
    // The length is cut to what is left of the clip. The first string has its full second; the
    // 14th starts at 13 * 0.065 = 0.845 s and gets 0.655 s.
    add(mix, Tone{.start = start, .length = std::min(1.0, length - start), .freq = midiHz(note),
                  .gain = 0.35, .shape = {.attack = 0.002, .decay = 3.5, .release = 0.25},
                  .partials = kPluck});
    start += 0.065;
  }
}

// The drawer's mechanical rattle, then the ching.
void cash(Mix& mix) {
  add(mix, Tone{.length = 0.06, .freq = 180.0, .gain = 0.5,
                .shape = {.attack = 0.001, .decay = 50.0, .release = 0.01}});
  constexpr double clicks[] = {0.0, 0.025, 0.055, 0.075, 0.105, 0.13, 0.16};
  // Each click takes the next seed, so the rattle is not one burst repeated.
  uint32_t seed = 31;
  double centre = 2500.0;
  for (double at : clicks) {
    add(mix, Noise{.start = at, .length = 0.02, .gain = 0.5,
                   .shape = {.attack = 0.0005, .decay = 150.0, .release = 0.005},
                   .fromHz = centre, .toHz = centre, .q = 3.0, .seed = seed++});
    // The centre steps 2500, 3200, 3900, 4600, then drops to 2600, 3300, 4000, so successive
    // clicks differ in colour.
    centre = centre >= 4400.0 ? 2600.0 : centre + 700.0;
  }
  const Shape ring = {.attack = 0.001, .decay = 4.0, .release = 0.1};
  // The bells enter as the last click ends, at 0.16 + 0.02 s. They are a fifth apart and stop at
  // 1.08 s, within the clip's 1.1 s.
  add(mix, Bell{.start = 0.18, .length = 0.9, .freq = midiHz(96), .gain = 0.6, .ratio = 1.41,
                .index = 1.5, .indexDecay = 4.0, .shape = ring});
  add(mix, Bell{.start = 0.18, .length = 0.9, .freq = midiHz(103), .gain = 0.3, .ratio = 1.41,
                .index = 1.0, .indexDecay = 4.0, .shape = ring});
}

void doubleProfit(Mix& mix) {
  constexpr int notes[] = {72, 76, 79, 84, 88, 91};
  double start = 0.0;
  for (size_t i = 0; i < std::size(notes); ++i) {
    // The top note is held longer and decays more slowly. It starts at 5 * 0.06 = 0.3 s, together
    // with the bell below, and ends at 0.9 s with the clip.
    const bool last = i + 1 == std::size(notes);
    add(mix, Tone{.start = start, .length = last ? 0.6 : 0.25, .freq = midiHz(notes[i]),
                  .gain = 0.35,
                  .shape = {.attack = 0.003, .decay = last ? 4.0 : 8.0, .release = 0.05},
                  .partials = kBright});
    start += 0.06;
  }
  add(mix, Bell{.start = 0.3, .length = 0.6, .freq = midiHz(103), .gain = 0.15, .ratio = 2.0,
                .index = 1.0, .indexDecay = 6.0});
}

void speedUp(Mix& mix) {
  // The noise band and the tone below both rise over the same 0.8 s with a slow attack, so they
  // are heard as one whoosh.
  add(mix, Noise{.length = 0.8, .gain = 1.0, .shape = {.attack = 0.5, .release = 0.25},
                 .fromHz = 400.0, .toHz = 5000.0, .q = 2.5, .seed = 41});
  constexpr PitchPoint sweep[] = {{0.0, 250.0}, {1.0, 1500.0}};
  constexpr Harmonic tone[] = {{1, 1.0, 0.0}, {2, 0.3, 0.0}};
  add(mix, Glide{.length = 0.8, .gain = 0.25, .shape = {.attack = 0.4, .release = 0.25},
                 .harmonics = tone, .pitch = sweep});
}

// Four falling semitones, the last one held with a wobble and sagging flat.
void lose(Mix& mix) {
  // C4, B3, A sharp 3 and A3. The notes start 0.42 s apart and last 0.4 s, which leaves a short
  // gap between them.
  constexpr PitchPoint first[] = {{0.0, 261.63}};
  constexpr PitchPoint second[] = {{0.0, 246.94}};
  constexpr PitchPoint third[] = {{0.0, 233.08}};
  // Holds 220 Hz for 60% of the note, then sags to 208 Hz, nearly a semitone.
  constexpr PitchPoint last[] = {{0.0, 220.0}, {0.6, 220.0}, {1.0, 208.0}};
  const Shape shape = {.attack = 0.04, .decay = 0.6, .release = 0.1};
  add(mix, Glide{.start = 0.0, .length = 0.4, .gain = 0.5, .shape = shape, .harmonics = kBrass,
                 .pitch = first});
  add(mix, Glide{.start = 0.42, .length = 0.4, .gain = 0.5, .shape = shape, .harmonics = kBrass,
                 .pitch = second});
  add(mix, Glide{.start = 0.84, .length = 0.4, .gain = 0.5, .shape = shape, .harmonics = kBrass,
                 .pitch = third});
  add(mix, Glide{.start = 1.26, .length = 0.64, .gain = 0.5,
                 .shape = {.attack = 0.04, .decay = 0.8, .release = 0.25}, .harmonics = kBrass,
                 .pitch = last, .vibratoHz = 5.5, .vibratoDepth = 0.02});
}

void tick(Mix& mix) {
  // A very short high-passed burst gives the attack, and the 30 ms tone gives the tick its pitch.
  add(mix, Noise{.length = 0.006, .gain = 0.6,
                 .shape = {.attack = 0.0003, .decay = 400.0, .release = 0.002},
                 .filter = Filter::Highpass, .fromHz = 2000.0, .toHz = 2000.0, .seed = 51});
  add(mix, Tone{.length = 0.03, .freq = 2800.0, .gain = 0.6,
                .shape = {.attack = 0.0005, .decay = 150.0, .release = 0.005},
                .partials = kWoodblock});
}

void freeMoney(Mix& mix) {
  constexpr int notes[] = {84, 88, 91, 96};
  double start = 0.0;
  for (int note : notes) {
    add(mix, Bell{.start = start, .length = 0.5, .freq = midiHz(note), .gain = 0.4, .ratio = 3.5,
                  .index = 1.2, .indexDecay = 10.0});
    start += 0.09;
  }
  // Two longer bells join at 0.4 s, after the fourth note of the run has started at 0.27 s, and
  // ring to the end of the clip.
  for (int note : {96, 100}) {
    add(mix, Bell{.start = 0.4, .length = 0.9, .freq = midiHz(note), .gain = 0.3, .ratio = 3.5,
                  .index = 1.0, .indexDecay = 6.0,
                  .shape = {.attack = 0.001, .decay = 3.5, .release = 0.1}});
  }
  // Scatters 14 short high tones from one seeded source. Every tone draws its start first and its
  // frequency second, in the order of the initializer, so swapping the fields or adding a draw
  // changes the whole pattern. The latest possible end is 1.08 s, inside the clip.
  NoiseSource sparkle(61);
  for (int i = 0; i < 14; ++i) {
    add(mix, Tone{.start = sparkle.between(0.05, 1.0), .length = 0.08,
                  .freq = sparkle.between(3000.0, 6000.0), .gain = 0.12,
                  .shape = {.attack = 0.001, .decay = 40.0, .release = 0.02}});
  }
}

// The map unfolds with a papery rustle and a soft low flap, then a gentle chime.
void openMap(Mix& mix) {
  // The rustle and the flap start together; the two glass notes follow at 0.3 and 0.38 s,
  // overlapping the rustle's tail, and both end at 1.0 s.
  add(mix, Noise{.length = 0.4, .gain = 0.8, .shape = {.attack = 0.12, .release = 0.2},
                 .fromHz = 1200.0, .toHz = 3000.0, .q = 0.8, .rustle = 0.7, .rustleHz = 45.0,
                 .seed = 71});
  add(mix, Noise{.length = 0.3, .gain = 0.3, .shape = {.attack = 0.05, .release = 0.2},
                 .filter = Filter::Lowpass, .fromHz = 600.0, .toHz = 600.0, .seed = 72});
  add(mix, Tone{.start = 0.3, .length = 0.7, .freq = midiHz(88), .gain = 0.3,
                .shape = {.attack = 0.002, .decay = 5.0, .release = 0.1}, .partials = kGlass});
  add(mix, Tone{.start = 0.38, .length = 0.62, .freq = midiHz(95), .gain = 0.2,
                .shape = {.attack = 0.002, .decay = 5.0, .release = 0.1}, .partials = kGlass});
}

// ---- The music -----------------------------------------------------------------------------

constexpr double kBeat = 0.4;  ///< 150 beats a minute
// Eight bars of four beats at 0.4 s make a loop of 12.8 s.
constexpr int kBars = 8;

// Steps follow one another without rests, so the beats of the melody must add up to 32, four to a
// bar, to stay with the harmony and fill the loop.
struct Step {
  int note;      ///< MIDI note
  double beats;
};

// A bouncy tune over C G Am F C G F-G C. Its last bar ends on a pick-up (G4 B4) that leads back
// into the first note and whose release ends exactly at the loop point.
constexpr Step kMelody[] = {
    {76, 0.5}, {79, 0.5}, {84, 1.0}, {79, 0.5}, {76, 0.5}, {79, 1.0},
    {74, 0.5}, {79, 0.5}, {83, 1.0}, {81, 0.5}, {79, 0.5}, {74, 1.0},
    {72, 0.5}, {76, 0.5}, {81, 1.0}, {79, 0.5}, {76, 0.5}, {72, 1.0},
    {77, 0.5}, {81, 0.5}, {84, 0.5}, {81, 0.5}, {79, 2.0},
    {76, 0.5}, {79, 0.5}, {84, 1.0}, {86, 0.5}, {84, 0.5}, {79, 1.0},
    {83, 0.5}, {81, 0.5}, {79, 1.0}, {74, 0.5}, {79, 0.5}, {83, 1.0},
    {81, 0.5}, {79, 0.5}, {77, 0.5}, {81, 0.5}, {79, 0.5}, {77, 0.5}, {76, 0.5}, {74, 0.5},
    {72, 1.5}, {76, 0.5}, {72, 1.0}, {67, 0.5}, {71, 0.5},
};

/// Each bar's harmony in two halves: bass root and the chord played on the off-beat.
struct HalfBar {
  // Also the key under which the rendered bass note and chord are cached, so one root must stand
  // for one chord throughout the tune.
  int root;
  std::array<int, 3> chord;
};

constexpr HalfBar kChordC = {48, {60, 64, 67}};
constexpr HalfBar kChordG = {43, {59, 62, 67}};
constexpr HalfBar kChordAm = {45, {60, 64, 69}};
constexpr HalfBar kChordF = {41, {60, 65, 69}};
constexpr HalfBar kHarmony[kBars][2] = {
    {kChordC, kChordC},   {kChordG, kChordG}, {kChordAm, kChordAm}, {kChordF, kChordF},
    {kChordC, kChordC},   {kChordG, kChordG}, {kChordF, kChordG},   {kChordC, kChordG},
};

/// The tune repeats its notes, its chords and every drum hit; each distinct one is rendered once.
class NoteCache {
 public:
  // Calls make only when the key is new. The length in samples is part of the key, so G5 at half a
  // beat and at two beats are separate entries. The timbre is not, which is why lead, bass and
  // chords each have their own cache. The returned reference stays valid as more notes are added,
  // since a map does not move its elements.
  template <typename Make>
  const std::vector<double>& get(int key, double seconds, Make make) {
    auto [it, added] = notes_.try_emplace({key, samplesFor(seconds)});
    if (added) it->second = make();
    return it->second;
  }

 private:
  std::map<std::pair<int, size_t>, std::vector<double>> notes_;
};

void music(Mix& mix) {
  NoteCache lead;
  double beat = 0.0;
  for (const Step& step : kMelody) {
    const double length = step.beats * kBeat;
    // The start is worked out from the running beat count, not by adding up rounded sample
    // lengths, so rounding does not build up against the drums and bass.
    mix.add(samplesFor(beat * kBeat), lead.get(step.note, length, [&] {
      return render(Tone{.length = length, .freq = midiHz(step.note), .gain = 0.5,
                         .shape = {.attack = 0.006, .decay = 2.5, .release = 0.05},
                         .partials = kLead});
    }));
    beat += step.beats;
  }
  NoteCache bass;
  NoteCache chords;
  constexpr PitchPoint kickPitch[] = {{0.0, 140.0}, {0.4, 60.0}, {1.0, 45.0}};
  // The kick and the hat are rendered once, before the loop, and added at each hit.
  const std::vector<double> kick =
      render(Glide{.length = 0.2, .gain = 0.3,
                   .shape = {.attack = 0.002, .decay = 12.0, .release = 0.03}, .pitch = kickPitch});
  const std::vector<double> hat =
      render(Noise{.length = 0.05, .gain = 0.1,
                   .shape = {.attack = 0.001, .decay = 60.0, .release = 0.01},
                   .filter = Filter::Highpass, .fromHz = 7000.0, .toHz = 7000.0, .seed = 81});
  for (int bar = 0; bar < kBars; ++bar) {
    for (int half = 0; half < 2; ++half) {
      const HalfBar& harmony = kHarmony[bar][half];
      // Counted from the start of the tune: the second half of the third bar (bar 2, half 1) falls
      // at (8 + 2) * 0.4 = 4.0 s.
      const double downBeat = (bar * 4 + half * 2) * kBeat;
      // Oom-pah: the bass root on the beat, a short soft chord on the off-beat.
      mix.add(samplesFor(downBeat), bass.get(harmony.root, 0.9 * kBeat, [&] {
        // Nine tenths of a beat, so the bass stops just before the off-beat chord.
        return render(Tone{.length = 0.9 * kBeat, .freq = midiHz(harmony.root), .gain = 0.35,
                           .shape = {.attack = 0.005, .decay = 3.0, .release = 0.04},
                           .partials = kBass});
      }));
      // Looked up by root alone: a second chord over the same root would return the one rendered
      // first.
      mix.add(samplesFor(downBeat + kBeat), chords.get(harmony.root, 0.18, [&] {
        std::vector<double> chord(samplesFor(0.18), 0.0);
        for (int note : harmony.chord) {
          const std::vector<double> tone =
              render(Tone{.length = 0.18, .freq = midiHz(note), .gain = 0.08,
                          .shape = {.attack = 0.005, .decay = 6.0, .release = 0.04},
                          .partials = kBass});
          // Every tone has the same length as the chord buffer, so one index serves both.
          for (size_t i = 0; i < chord.size(); ++i) chord[i] += tone[i];
        }
        return chord;
      }));
      // The kick doubles the bass on beats 1 and 3, while the hats fall halfway between beats, at
      // 0.5 and 1.5 beats into each half bar.
      mix.add(samplesFor(downBeat), kick);
      mix.add(samplesFor(downBeat + 0.5 * kBeat), hat);
      mix.add(samplesFor(downBeat + 1.5 * kBeat), hat);
    }
  }
}

// ---- The table -----------------------------------------------------------------------------

struct SoundDef {
  // The name is the lookup key and must match exactly. The length is stated apart from the timings
  // inside the builder, whose layers all end within it; a builder made longer needs its length
  // raised too.
  std::string_view name;
  double length;  ///< seconds
  bool isMusic;
  void (*build)(Mix&);
};

constexpr SoundDef kSounds[] = {
    {"actionbutton", 0.12, false, actionButton},
    {"cat", 0.75, false, cat},
    {"coin2", 0.55, false, coin},
    {"truck", 1.5, false, truck},
    {"harp", 1.5, false, harp},
    {"cash", 1.1, false, cash},
    {"doubleprofit", 0.9, false, doubleProfit},
    {"speedup", 0.8, false, speedUp},
    {"lose", 1.9, false, lose},
    {"tick", 0.04, false, tick},
    {"freemoney", 1.3, false, freeMoney},
    {"openmap", 1.0, false, openMap},
    {"music", kBars * 4 * kBeat, true, music},
};

// Turns the first and last sample to exactly zero and rises smoothly from there. The ramps are
// capped at the clip's size, so a very short clip stays in range, and an empty one skips both
// loops and their divisions.
void fadeEnds(std::vector<float>& samples) {
  const size_t in = std::min(samplesFor(kFadeIn), samples.size());
  const size_t out = std::min(samplesFor(kFadeOut), samples.size());
  for (size_t i = 0; i < in; ++i) {
    samples[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / in));
  }
  for (size_t i = 0; i < out; ++i) {
    samples[samples.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / out));
  }
}

// Scales so that the loudest sample lands on the given peak. With a peak of 0.8 and a loudest
// value of 1.6 the scale is 16383.5, and that sample becomes 26214.
std::vector<int16_t> toPcm(const std::vector<float>& samples, double peak) {
  const float* in = samples.data();
  const size_t count = samples.size();
  float loudest = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const float size = in[i] < 0.0f ? -in[i] : in[i];
    if (size > loudest) loudest = size;
  }
  // Silence has no peak to divide by, so it gets a scale of 0 and stays silent.
  const double scale = loudest > 0.0f ? peak * 32767.0 / loudest : 0.0;
  std::vector<int16_t> pcm(count);
  int16_t* out = pcm.data();
  for (size_t i = 0; i < count; ++i) {
    // Scaled to the peak, so nothing reaches full scale; rounding half away from zero.
    const double value = in[i] * scale;
    // The cast cuts towards zero, so half a step is added away from zero first: -2.7 becomes -3.2
    // and then -3.
    out[i] = static_cast<int16_t>(value < 0.0 ? value - 0.5 : value + 0.5);
  }
  return pcm;
}

// Keeps the order of the table.
std::vector<std::string> namesWhere(bool isMusic) {
  std::vector<std::string> names;
  for (const SoundDef& sound : kSounds) {
    if (sound.isMusic == isMusic) names.emplace_back(sound.name);
  }
  return names;
}

}  // namespace

// Renders the clip anew on every call and keeps no copy here. An unknown name gives null.
std::shared_ptr<const AudioClip> makeSoundClip(std::string_view soundName) {
  const auto* sound = std::find_if(std::begin(kSounds), std::end(kSounds),
                                   [soundName](const SoundDef& s) { return s.name == soundName; });
  if (sound == std::end(kSounds)) return nullptr;
  Mix mix(sound->length, sound->isMusic);
  sound->build(mix);
  // Must come before the scaling, since the fades can lower the loudest sample. Music is left out
  // because a dip at its ends would be heard each time it loops.
  if (!sound->isMusic) fadeEnds(mix.samples());
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::string(sound->name);
  clip->sampleRate = kRate;
  clip->samples = toPcm(mix.samples(), sound->isMusic ? kMusicPeak : kEffectPeak);
  return clip;
}

// The list is built on the first call and lives until the program ends, so callers may hold on to
// the reference.
const std::vector<std::string>& effectSoundNames() {
  static const std::vector<std::string> names = namesWhere(false);
  return names;
}

const std::vector<std::string>& musicSoundNames() {
  static const std::vector<std::string> names = namesWhere(true);
  return names;
}

}  // namespace cc
