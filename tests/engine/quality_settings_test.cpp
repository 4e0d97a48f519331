/*
 * Checks how rows of settings text turn into quality presets, and how a chosen level and single
 * overrides combine into the quality in force. Settings text goes through configure() into the
 * presets held by the runtime's QualityState, and the static QualitySettings calls read the
 * outcome. Those calls take no runtime, so a test makes its Runtime before the first of them.
 */
#include "engine/quality_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "default_settings.h"
#include "engine/runtime.h"

namespace cc {
namespace {

// A parse failure is recorded with its message but does not stop the test, which goes on with what
// the Settings then hold.
Settings loaded(std::string_view text) {
  Settings s;
  std::string error;
  EXPECT_TRUE(s.loadText(text, "test", &error)) << error;
  return s;
}

// Floats are compared exactly, so a shipped number has to parse to the very value in the built-in
// table. A field added to RenderQuality goes unchecked until it is added here too.
bool same(const RenderQuality& a, const RenderQuality& b) {
  return a.resolutionScale == b.resolutionScale && a.msaaSamples == b.msaaSamples &&
         a.shadowResolution == b.shadowResolution && a.shadows == b.shadows && a.shadowDistance == b.shadowDistance &&
         a.maxParticles == b.maxParticles && a.textureFiltering == b.textureFiltering;
}

TEST(QualityPresets, TheShippedSettingsHoldTheBuiltInTableAndStartAtTheFinest) {
  Runtime rt;
  QualityState& state = rt.system<QualityState>();
  state.configure(loaded(kDefaultSettingsToml));
  const auto builtIn = QualityState::builtInPresets();
  for (size_t n = 0; n < builtIn.size(); ++n) EXPECT_TRUE(same(state.presets[n], builtIn[n])) << "preset " << n;
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);
  EXPECT_TRUE(same(QualitySettings::current(), builtIn[5]));
  // Cheaper as the level falls: samples, shadow map, particles never grow going down.
  for (size_t n = 1; n < builtIn.size(); ++n) {
    EXPECT_LE(builtIn[n - 1].msaaSamples, builtIn[n].msaaSamples);
    EXPECT_LE(builtIn[n - 1].shadowResolution, builtIn[n].shadowResolution);
    EXPECT_LE(builtIn[n - 1].maxParticles, builtIn[n].maxParticles);
  }
}

TEST(QualityPresets, ARowOverridesItsPresetAndABadValueWarnsAndKeepsTheBuiltInOne) {
  Runtime rt;
  std::vector<std::string> warnings;
  const int listener = log::addListener([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning) warnings.emplace_back(text);
  });
  QualityState& state = rt.system<QualityState>();
  // Three values are refused here: 99999, 0.1 and "anisotropic". With one warning for each, the
  // expected count of 3 leaves none for the [quality.6] row.
  state.configure(loaded("[quality.2]\nmsaa = 4\nshadows = \"none\"\nparticles = 10\nshadow_resolution = 99999\n"
                         "shadow_distance = 0.1\ntexture_filtering = \"trilinear\"\n[quality.3]\n"
                         "texture_filtering = \"anisotropic\"\n[quality.6]\nmsaa = 2\n"));
  // The listener writes into a local vector, so it has to go before that vector does.
  log::removeListener(listener);
  const RenderQuality builtIn = QualityState::builtInPresets()[2];
  EXPECT_EQ(state.presets[2].msaaSamples, 4);
  EXPECT_EQ(state.presets[2].shadows, ShadowType::None);
  EXPECT_EQ(state.presets[2].maxParticles, 10);
  EXPECT_EQ(state.presets[2].shadowResolution, builtIn.shadowResolution);
  EXPECT_EQ(state.presets[2].shadowDistance, builtIn.shadowDistance);
  EXPECT_EQ(state.presets[2].textureFiltering, TextureFiltering::Trilinear);
  EXPECT_EQ(state.presets[3].textureFiltering, QualityState::builtInPresets()[3].textureFiltering);
  EXPECT_EQ(warnings.size(), 3u);
  QualitySettings::SetQualityLevel(2, true);
  EXPECT_EQ(QualitySettings::antiAliasing(), 4);
  EXPECT_EQ(QualitySettings::lightShadows(), ShadowType::None);
}

TEST(QualityPresets, ALevelPicksItsPresetAndTheKnobsLayOverIt) {
  Runtime rt;
  QualitySettings::SetQualityLevel(0, true);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(QualitySettings::shadowResolution(), QualitySettings::ShadowResolution::Low);
  QualitySettings::SetShadowResolution(QualitySettings::ShadowResolution::High);
  // A count that is too high is lowered, not refused: 40 reads back as 16.
  QualitySettings::SetAntiAliasing(40);
  QualitySettings::SetLightShadows(ShadowType::Hard);
  EXPECT_EQ(QualitySettings::current().shadowResolution, QualitySettings::kShadowHigh);
  EXPECT_EQ(QualitySettings::antiAliasing(), 16);
  EXPECT_EQ(QualitySettings::lightShadows(), ShadowType::Hard);
  // An override replaces its own field; the particle count still comes from the preset of level 0.
  EXPECT_EQ(QualitySettings::current().maxParticles, QualityState::builtInPresets()[0].maxParticles);
  // A level outside the table changes nothing.
  for (int level : {-1, 6}) QualitySettings::SetQualityLevel(level, true);
  EXPECT_EQ(QualitySettings::GetQualityLevel(), 0);
  // Still 16: a refused level leaves the overrides in place as well.
  EXPECT_EQ(QualitySettings::antiAliasing(), 16);
  QualitySettings::SetTargetFrameRate(60);
  EXPECT_EQ(QualitySettings::targetFrameRate(), 60);
}

}  // namespace
}  // namespace cc
