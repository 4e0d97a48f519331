/*
 * Checks the sound clips that makeSoundClip builds from a name. One table of names and length
 * limits drives the parameterised tests of format, loudness, repeatability and clean edges, and is
 * also compared with the bank's own lists of effects and music. Tests that only read samples share
 * clips through a cache, while those that check the building itself make a new one. The last test
 * reduces each effect to a short list of numbers and requires every pair to lie far enough apart.
 */
#include "scenes/sound_bank.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace cc {
namespace {

constexpr int kFullScale = 32767;

struct ClipCase {
  const char* name;
  double minSeconds;
  double maxSeconds;
  bool isMusic = false;
};

// GoogleTest finds this by argument lookup, so a failing case is shown by its name instead of its
// raw bytes.
void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

const ClipCase kClipCases[] = {
    {"actionbutton", 0.02, 0.5}, {"cat", 0.3, 1.5},       {"coin2", 0.1, 1.0},
    {"truck", 1.2, 1.8},         {"harp", 1.2, 1.8},      {"cash", 0.3, 2.0},
    {"doubleprofit", 0.3, 1.5},  {"speedup", 0.3, 1.5},   {"lose", 0.8, 3.0},
    {"tick", 0.005, 0.06},       {"freemoney", 0.3, 2.0}, {"openmap", 0.3, 2.0},
    {"music", 8.0, 16.0, true},
};

// Building every clip once is a good part of the suite's time under the sanitizers.
const AudioClip& clipNamed(const std::string& name) {
  static std::map<std::string, std::shared_ptr<const AudioClip>> built;
  // A reference to the map's slot, so the assignment below fills the cache. The map is static and
  // keeps the clip alive, so the returned reference stays valid for later tests.
  auto& clip = built[name];
  if (!clip) clip = makeSoundClip(name);
  return *clip;
}

class EverySound : public ::testing::TestWithParam<ClipCase> {};

TEST_P(EverySound, IsA44100HzClipOfSaneLength) {
  const ClipCase& c = GetParam();
  auto clip = makeSoundClip(c.name);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name, c.name);
  EXPECT_EQ(clip->sampleRate, 44100);
  EXPECT_GE(clip->length(), c.minSeconds);
  EXPECT_LE(clip->length(), c.maxSeconds);
}

TEST_P(EverySound, IsClearlyAudibleAndNeverClips) {
  const AudioClip& clip = clipNamed(GetParam().name);
  int peak = 0;
  // Widened to int first, so that -32768 gives 32768, which fails the limit below as clipping.
  for (int16_t sample : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  EXPECT_LT(peak, kFullScale);
  EXPECT_GT(peak, kFullScale / 2);
}

TEST_P(EverySound, IsTheSameOnEveryBuild) {
  // Built anew on purpose: two calls to clipNamed would compare one cached clip with itself.
  auto again = makeSoundClip(GetParam().name);
  ASSERT_NE(again, nullptr);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the samples.
  EXPECT_TRUE(again->samples == clipNamed(GetParam().name).samples);
}

TEST_P(EverySound, StartsAndEndsWithoutAClick) {
  const ClipCase& c = GetParam();
  const AudioClip& clip = clipNamed(c.name);
  // Guards front(), back() and the edge loop below, which reaches 22 samples in from either end at
  // 44100 Hz.
  ASSERT_GT(clip.samples.size(), 100u);
  // Music may start and end at any level, since only the step across the loop matters: under 327
  // of 32767.
  if (c.isMusic) {
    // Where the loop joins, the last sample runs straight on into the first.
    EXPECT_LT(std::abs(clip.samples.back() - clip.samples.front()), kFullScale / 100);
    return;
  }
  EXPECT_LT(std::abs(clip.samples.front()), kFullScale / 100);
  EXPECT_LT(std::abs(clip.samples.back()), kFullScale / 100);
  // The first and last half millisecond still ramp, rather than jumping to full level.
  const size_t edge = static_cast<size_t>(clip.sampleRate / 2000);
  for (size_t i = 0; i < edge; ++i) {
    EXPECT_LT(std::abs(clip.samples[i]), kFullScale / 10) << "sample " << i;
    EXPECT_LT(std::abs(clip.samples[clip.samples.size() - 1 - i]), kFullScale / 10)
        << "sample " << i << " from the end";
  }
}

INSTANTIATE_TEST_SUITE_P(SoundBank, EverySound, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundBank, ListsEveryEffectAndTheMusicOnce) {
  std::vector<std::string> effects;
  std::vector<std::string> music;
  // The conditional yields a reference to one of the two vectors, so push_back changes that vector
  // and not a copy.
  for (const ClipCase& c : kClipCases) (c.isMusic ? music : effects).push_back(c.name);
  // Order is free but counts must match, so a missing, extra or repeated name fails.
  EXPECT_THAT(effectSoundNames(), ::testing::UnorderedElementsAreArray(effects));
  EXPECT_THAT(musicSoundNames(), ::testing::UnorderedElementsAreArray(music));
}

TEST(SoundBank, AnUnknownNameGivesNoClip) {
  // Near misses show that the lookup is exact: case, a shortened name, a trailing space and an
  // added digit all count.
  for (const char* name : {"", "Coin2", "coin", "music ", "tick2", "footsteps"}) {
    EXPECT_EQ(makeSoundClip(name), nullptr) << '"' << name << '"';
  }
}

// A rough fingerprint: how the energy spreads over seven octave bands, and how the loudness moves
// over eight equal parts of the clip. Two effects built from the same recipe, or one left as a
// copy of another, land within a small distance of each other.
std::vector<double> fingerprint(const AudioClip& clip) {
  std::vector<double> print;
  double total = 0.0;
  for (double centre : {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
    // An octave-wide band-pass biquad.
    const double w = 2.0 * std::numbers::pi * centre / clip.sampleRate;
    // 1.4 is the filter's Q, close to the square root of 2 that gives a band one octave wide.
    const double alpha = std::sin(w) / (2.0 * 1.4);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * std::cos(w);
    const double a2 = 1.0 - alpha;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, energy = 0.0;
    for (int16_t sample : clip.samples) {
      const double x = sample / 32768.0;
      // The filter has no x1 term because that coefficient is zero in this band-pass. Its history
      // starts from silence for each band.
      const double y = (alpha * x - alpha * x2 - a1 * y1 - a2 * y2) / a0;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      energy += y * y;
    }
    print.push_back(energy);
    total += energy;
  }
  // Shares of the total instead of raw energies, so a clip's overall volume doesn't count as a
  // difference.
  for (double& band : print) band /= total;
  std::vector<double> parts(8, 0.0);
  const size_t count = clip.samples.size();
  for (size_t i = 0; i < count; ++i) {
    // Maps sample i to one of eight parts without running past the last: i is below count, so the
    // quotient is at most 7, even when count isn't a multiple of 8.
    parts[i * parts.size() / count] += static_cast<double>(clip.samples[i]) * clip.samples[i];
  }
  const double loudest = *std::max_element(parts.begin(), parts.end());
  // The root turns energy into amplitude, and the loudest part becomes 0.5. A part with a quarter
  // of its energy gives 0.25.
  for (double part : parts) print.push_back(0.5 * std::sqrt(part / loudest));
  return print;
}

TEST(SoundBank, NoTwoEffectsSoundAlike) {
  std::vector<std::pair<std::string, std::vector<double>>> prints;
  for (const std::string& name : effectSoundNames()) {
    prints.emplace_back(name, fingerprint(clipNamed(name)));
  }
  for (size_t a = 0; a < prints.size(); ++a) {
    // Starting at a + 1 compares each pair once and no effect with itself.
    for (size_t b = a + 1; b < prints.size(); ++b) {
      double distance = 0.0;
      // Every print has 15 numbers, seven bands and then eight parts, so one index fits both. The
      // distance is the sum of their absolute differences.
      for (size_t k = 0; k < prints[a].second.size(); ++k) {
        distance += std::abs(prints[a].second[k] - prints[b].second[k]);
      }
      EXPECT_GT(distance, 0.3) << prints[a].first << " and " << prints[b].first;
    }
  }
}

}  // namespace
}  // namespace cc
