#include <gtest/gtest.h>

#include "backends/gl/render_settings.h"
#include "backends/gl/renderer.h"
#include "core/settings.h"

namespace cc {
namespace {

TEST(PickSamples, TakesTheCountAskedTheNextUpOrTheLargest) {
  struct Case {
    int asked;
    std::vector<int> offered;
    int used;
  };
  const Case cases[] = {
      {0, {8, 4, 2}, 0},  // off stays off
      {2, {8, 4, 2}, 2},  {6, {8, 4, 2}, 8},  // the next count up
      {6, {4}, 4},        // Mesa's software rasteriser: only 4, the largest
      {2, {4}, 4},        {16, {8, 4}, 8},    {6, {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gl::pickSamples(c.asked, c.offered), c.used) << "asked " << c.asked;
}

TEST(RenderQualitySettings, PresetsAndSingleKnobsWithBadValuesKept) {
  auto quality = [](const char* toml) {
    Settings s;
    std::string error;
    EXPECT_TRUE(s.loadText(toml, "test", &error)) << error;
    return renderQualityFromSettings(s);
  };
  RenderQuality high = quality("");
  EXPECT_EQ(high.msaaSamples, 6);
  EXPECT_EQ(high.shadowResolution, 2048);
  EXPECT_EQ(high.shadows, ShadowType::Hard);
  EXPECT_EQ(high.resolutionScale, 1.0f);
  RenderQuality low = quality("[render]\nquality = \"low\"\n");
  EXPECT_EQ(low.msaaSamples, 0);
  EXPECT_EQ(low.shadows, ShadowType::None);
  EXPECT_EQ(low.resolutionScale, 0.5f);
  RenderQuality mixed = quality("[render]\nquality = \"low\"\nmsaa = 2\nshadows = \"hard\"\nshadow_resolution = 1024\n");
  EXPECT_EQ(mixed.msaaSamples, 2);
  EXPECT_EQ(mixed.shadows, ShadowType::Hard);
  EXPECT_EQ(mixed.shadowResolution, 1024);
  RenderQuality bad = quality("[render]\nscale = 7.0\nmsaa = -3\nshadows = \"soft\"\nshadow_resolution = 99999\n");
  EXPECT_EQ(bad.resolutionScale, 1.0f);
  EXPECT_EQ(bad.msaaSamples, 6);
  EXPECT_EQ(bad.shadows, ShadowType::Hard);
  EXPECT_EQ(bad.shadowResolution, 2048);
}

TEST(BackBufferSize, ScalesEachSideAndNeverReachesZero) {
  int w = 0, h = 0;
  backBufferSize(1080, 1920, 0.5f, &w, &h);
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  backBufferSize(1, 1, 0.25f, &w, &h);  // a window dragged down to one pixel
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  backBufferSize(0, 0, 1.0f, &w, &h);  // a minimised one
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

}  // namespace
}  // namespace cc
