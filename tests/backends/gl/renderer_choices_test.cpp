#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

TEST(SceneRows, OpaqueFullWidthBarsAtTheEdgesHideTheirRowsFromTheScene) {
  // A 540 x 960 back buffer; quads as the canvas writes them (two triangles a rectangle).
  auto quad = [](std::vector<UiVertex>& ui, glm::vec4 px, glm::vec4 color, glm::vec2 uv = glm::vec2(-1.0f),
                 glm::vec4 params = {0, 0, 1, 1}) {
    const glm::vec2 p[6] = {{px.x, px.y}, {px.z, px.y}, {px.z, px.w}, {px.x, px.y}, {px.z, px.w}, {px.x, px.w}};
    for (const glm::vec2& at : p) ui.push_back(UiVertex{.position = at, .uv = uv, .local = {}, .color = color, .params = params});
  };
  const glm::vec4 solid(0.86f, 0.9f, 0.96f, 1.0f);
  struct Case {
    const char* what;
    std::function<void(std::vector<UiVertex>&)> add;
    int bottom, top;
  };
  const Case cases[] = {
      {"no canvas", [](std::vector<UiVertex>&) {}, 0, 960},
      {"the ad banner along the bottom", [&](auto& ui) { quad(ui, {0, 0, 540, 81.3f}, solid); }, 81, 960},
      {"a bar on the banner, then a bar along the top",
       [&](auto& ui) {
         quad(ui, {0, 0, 540, 80}, solid);
         quad(ui, {-5, 78, 545, 100}, solid);
         quad(ui, {0, 900, 540, 960}, solid);
       },
       100, 900},
      {"see-through", [&](auto& ui) { quad(ui, {0, 0, 540, 81}, glm::vec4(0.1f, 0.1f, 0.1f, 0.96f)); }, 0, 960},
      {"a picture (its pixels may be see-through)",
       [&](auto& ui) { quad(ui, {0, 0, 540, 81}, solid, glm::vec2(0.5f)); }, 0, 960},
      {"dissolving", [&](auto& ui) { quad(ui, {0, 0, 540, 81}, solid, glm::vec2(-1.0f), {0, 0.3f, 1, 1}); }, 0, 960},
      {"not the whole width", [&](auto& ui) { quad(ui, {0, 0, 539, 81}, solid); }, 0, 960},
      {"away from the edge", [&](auto& ui) { quad(ui, {0, 10, 540, 81}, solid); }, 0, 960},
      {"a full-screen cover", [&](auto& ui) { quad(ui, {0, 0, 540, 960}, solid); }, 960, 960},
  };
  for (const Case& c : cases) {
    std::vector<UiVertex> ui;
    c.add(ui);
    int bottom = -1, top = -1;
    gl::sceneRows(ui, 540, 960, &bottom, &top);
    EXPECT_EQ(bottom, c.bottom) << c.what;
    EXPECT_EQ(top, c.top) << c.what;
  }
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
