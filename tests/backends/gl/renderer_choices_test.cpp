/*
 * Checks decisions of the GL renderer that can be made on plain data, so no window or GL context
 * is created here. Tables of cases feed the functions for sample counts, visible scene rows,
 * shadow map crops and canvas runs, and the last tests cover quality settings and back buffer
 * size. Canvas input is built by small lambdas that append six vertices per rectangle. The order
 * of those calls matters, since it is the paint order, and a quad is identified by the index of
 * its first vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>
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
  // The offered counts run from largest to smallest. Asking for 16 when 8 is the most gives 8, and
  // an empty list gives 0 whatever was asked.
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
    // px holds left, bottom, right and top in pixels, with y growing upwards. The two triangles
    // share the diagonal from the lower left to the upper right corner.
    const glm::vec2 p[6] = {{px.x, px.y}, {px.z, px.y}, {px.z, px.w}, {px.x, px.y}, {px.z, px.w}, {px.x, px.w}};
    for (const glm::vec2& at : p) ui.push_back(UiVertex{.position = at, .uv = uv, .local = {}, .color = color, .params = params});
  };
  const glm::vec4 solid(0.86f, 0.9f, 0.96f, 1.0f);
  struct Case {
    const char* what;
    std::function<void(std::vector<UiVertex>&)> add;
    // The scene still needs the rows from bottom up to, but not including, top; 0 and 960 mean
    // that nothing is hidden.
    int bottom, top;
  };
  // A bar ending at 81.3 hides rows only up to 81, because row 81 is partly uncovered and the
  // scene shows through there. The full-screen cover gives 960 and 960, an empty range.
  const Case cases[] = {
      {"no canvas", [](std::vector<UiVertex>&) {}, 0, 960},
      {"the ad banner along the bottom", [&](auto& ui) { quad(ui, {0, 0, 540, 81.3f}, solid); }, 81, 960},
      {"a bar on the banner, then a bar along the top",
       [&](auto& ui) {
         quad(ui, {0, 0, 540, 80}, solid);
         // This bar starts at 78, below the 80 already covered, so the two join and the hidden
         // part grows to 100. Reaching past both sides, from -5 to 545, still counts as full
         // width.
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
    // No case expects -1, so a result that sceneRows failed to write would show up.
    int bottom = -1, top = -1;
    gl::sceneRows(ui, 540, 960, &bottom, &top);
    EXPECT_EQ(bottom, c.bottom) << c.what;
    EXPECT_EQ(top, c.top) << c.what;
  }
}

TEST(ShadowCrop, CastersFallOnTheSameTexelsOfASmallerMapHoldingThemAll) {
  // A sun looking straight down on a 4 m square; a 2048 map has 512 texels a metre.
  const glm::mat4 sun = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, 0.5f, 8.0f) *
                        glm::lookAt(glm::vec3(0, 4, 0), glm::vec3(0), glm::vec3(0, 0, -1));
  const glm::vec3 low(-0.015f), high(0.015f);  // a 3 cm cube
  auto at = [](glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); };
  // At the centre: 1.5 cm either way grown by a quarter of the diagonal (1.3 cm) is 14.3 texels,
  // and a texel of rounding.
  const gl::TexelRect cube = gl::casterTexels(low, high, at({0, 0, 0}), sun, 2048);
  // The half extent is about 2.8 cm, or 14.3 texels, around the centre texel 1024. That gives
  // 1009.7 to 1038.3, rounded outwards to 1009 and 1039, and one more texel either way makes 1008
  // and 1040.
  EXPECT_EQ(cube, (gl::TexelRect{1008, 1008, 1040, 1040}));
  EXPECT_TRUE(gl::casterTexels(low, high, at({5, 0, 0}), sun, 2048).empty()) << "off the map";
  // At 1.99 m the centre falls on texel 1024 + 1.99 * 512 = 2042.9, so the 14.3 texels of margin
  // would run to about 2057 without the clamp.
  const gl::TexelRect edge = gl::casterTexels(low, high, at({1.99f, 0, 0}), sun, 2048);
  EXPECT_EQ(edge.x1, 2048) << "clamped to the map";
  // Joining with an empty rectangle changes nothing, so an empty one can serve as the start value
  // when rectangles are accumulated.
  EXPECT_EQ(cube.joined({}), cube);

  struct Case {
    const char* what;
    gl::TexelRect cast;
    // least is the smallest side the caller will accept, and side is the side expected back.
    int least, side;
  };
  // The expected sides match the longer side of the cast rounded up to a multiple of 64, and never
  // less than 64. The yard is 1502 - 749 = 753 by 1374 - 808 = 566 texels, which gives 768; asking
  // for at least 1024 overrides that.
  const Case cases[] = {
      {"one cube", cube, 0, 64},
      {"the yard", {749, 808, 1502, 1374}, 0, 768},
      {"kept larger a while", {749, 808, 1502, 1374}, 1024, 1024},
      {"against the map's edge", {1900, 0, 2048, 300}, 0, 320},
      {"the whole map", {0, 0, 2048, 2048}, 0, 2048},
      {"nothing casts", {}, 0, 64},
  };
  for (const Case& c : cases) {
    const gl::ShadowCrop crop = gl::shadowCrop(c.cast, 2048, c.least);
    EXPECT_EQ(crop.side, c.side) << c.what;
    EXPECT_GE(crop.x, 0) << c.what;
    EXPECT_GE(crop.y, 0) << c.what;
    // The case against the edge tests this: its cast ends at 2048 and the side is 320, so the crop
    // has to slide left to 1728 or less and cannot start at 1900.
    EXPECT_LE(crop.x + crop.side, 2048) << c.what;
    EXPECT_LE(crop.y + crop.side, 2048) << c.what;
    // An empty cast has no area to contain, so only the size and the map bounds are checked for
    // it.
    if (!c.cast.empty()) {
      EXPECT_LE(crop.x, c.cast.x0) << c.what;
      EXPECT_LE(crop.y, c.cast.y0) << c.what;
      EXPECT_GE(crop.x + crop.side, c.cast.x1) << c.what;
      EXPECT_GE(crop.y + crop.side, c.cast.y1) << c.what;
    }
    // A point lands on the crop's texel grid exactly where it lands on the whole map's, less the
    // crop's corner.
    for (glm::vec3 p : {glm::vec3(0.3f, 0, -0.2f), glm::vec3(-0.71f, 0.05f, 0.4f)}) {
      // The projection is orthographic, so w stays 1 and no divide is needed before mapping -1..1
      // to texels. The points may lie outside the crop; the mapping is linear and has to agree
      // there too.
      const glm::vec4 whole = sun * glm::vec4(p, 1.0f), part = crop.fromMap * whole;
      const glm::vec2 wholeTexel = (glm::vec2(whole) * 0.5f + 0.5f) * 2048.0f;
      const glm::vec2 partTexel = (glm::vec2(part) * 0.5f + 0.5f) * static_cast<float>(crop.side);
      EXPECT_NEAR(partTexel.x, wholeTexel.x - static_cast<float>(crop.x), 1e-3f) << c.what;
      EXPECT_NEAR(partTexel.y, wholeTexel.y - static_cast<float>(crop.y), 1e-3f) << c.what;
      // Depth must come through unchanged, since the crop only moves and scales x and y.
      EXPECT_FLOAT_EQ(part.z, whole.z) << c.what;
    }
  }
}

TEST(CanvasRuns, PicturesAndGlyphsGoApartWhereNothingBetweenThemOverlaps) {
  auto quad = [](std::vector<UiVertex>& ui, glm::vec4 px, UiMode mode, float alpha = 1.0f, float dissolve = 0.0f) {
    // Same corner order as in the SceneRows test. With six vertices a quad, the quads of a list
    // start at 0, 6, 12 and so on, and those are the numbers expected below.
    const glm::vec2 p[6] = {{px.x, px.y}, {px.z, px.y}, {px.z, px.w}, {px.x, px.y}, {px.z, px.w}, {px.x, px.w}};
    // The mode travels as a float in params.x and the dissolve amount in params.y.
    for (const glm::vec2& at : p)
      ui.push_back(UiVertex{.position = at, .uv = glm::vec2(0.5f), .local = {}, .color = glm::vec4(1, 1, 1, alpha),
                            .params = {static_cast<float>(mode), dissolve, 1, 1}});
  };
  auto batch = [](size_t first, size_t count) {
    // The grouping is tested without textures, so both pointers stay null and a batch is just a
    // range of vertices.
    return UiBatch{.picture = nullptr, .glyphs = nullptr, .first = static_cast<uint32_t>(first),
                   .count = static_cast<uint32_t>(count)};
  };
  using P = gl::CanvasPath;
  struct Run {
    P path;
    std::vector<uint32_t> quads;
  };
  auto runsOf = [](const std::vector<UiVertex>& ui, const std::vector<UiBatch>& batches) {
    std::vector<gl::CanvasRun> runs;
    gl::canvasRuns(ui, batches, &runs);
    std::vector<Run> out;
    // Only path and quads are copied. Blocks that look at costly, batch or the number of runs call
    // canvasRuns directly.
    for (const gl::CanvasRun& r : runs) out.push_back({r.path, r.quads});
    return out;
  };
  auto same = [](const std::vector<Run>& a, const std::vector<Run>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].path != b[i].path || a[i].quads != b[i].quads) return false;
    return true;
  };
  {
    // Three buttons, each a picture with its label on it, then a see-through veil.
    std::vector<UiVertex> ui;
    // The buttons are 90 wide and 100 apart, so no later picture touches an earlier label. Moving
    // all the pictures ahead of all the labels therefore changes nothing on screen.
    for (int i = 0; i < 3; ++i) {
      const float x = 100.0f * static_cast<float>(i);
      quad(ui, {x, 0, x + 90, 50}, UiMode::Picture);
      quad(ui, {x + 10, 10, x + 80, 40}, UiMode::Glyph);
    }
    // At alpha 0 the veil at vertex 36 paints nothing and is dropped. If it were kept, its overlap
    // with every label would force a third run.
    quad(ui, {0, 0, 540, 960}, UiMode::Picture, 0.0f);
    const std::vector<Run> want = {{P::Pictures, {0, 12, 24}}, {P::Glyphs, {6, 18, 30}}};
    EXPECT_TRUE(same(runsOf(ui, {batch(0, ui.size())}), want))
        << "the pictures first, the labels over them; the veil left out";
  }
  {
    // A label, then a panel over it, then a label beside: the panel must stay over the first.
    std::vector<UiVertex> ui;
    quad(ui, {0, 0, 100, 20}, UiMode::Glyph);
    quad(ui, {0, 0, 200, 200}, UiMode::Picture);
    quad(ui, {300, 0, 400, 20}, UiMode::Glyph);
    quad(ui, {50, 0, 150, 20}, UiMode::Glyph);
    // The label at 12 begins at x = 300, clear of the panel that ends at 200, so it can join the
    // first glyph run. The label at 18 covers x 50 to 150, over the panel, and has to wait for a
    // run after it.
    const std::vector<Run> want = {{P::Glyphs, {0, 12}}, {P::Pictures, {6}}, {P::Glyphs, {18}}};
    EXPECT_TRUE(same(runsOf(ui, {batch(0, ui.size())}), want));
  }
  {
    // Batches (other textures) and dissolving pictures never share a run.
    std::vector<UiVertex> ui;
    quad(ui, {0, 0, 10, 10}, UiMode::Picture);
    quad(ui, {20, 0, 30, 10}, UiMode::Picture, 1.0f, 0.5f);
    quad(ui, {40, 0, 50, 10}, UiMode::Picture);
    // The first batch holds quads 0 and 6, the second holds quad 12. Quads 0 and 12 are both plain
    // pictures and do not overlap, yet the batch border keeps them apart.
    const std::vector<UiBatch> batches = {batch(0, 12), batch(12, 6)};
    std::vector<gl::CanvasRun> runs;
    gl::canvasRuns(ui, batches, &runs);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].quads, std::vector<uint32_t>{0});
    EXPECT_TRUE(runs[1].costly);
    EXPECT_EQ(runs[2].batch, 1u);
  }
  {
    // The ad banner, a solid opaque bar, paints over what lies wholly under it; what reaches out
    // of it, or is drawn after it, or lies under a see-through bar, stays.
    std::vector<UiVertex> ui;
    // The texture coordinates of -1 make this a solid fill, which the quad lambda above cannot
    // produce because it fixes them at 0.5.
    auto bar = [&ui](glm::vec4 px, float alpha) {
      const glm::vec2 p[6] = {{px.x, px.y}, {px.z, px.y}, {px.z, px.w}, {px.x, px.y}, {px.z, px.w}, {px.x, px.w}};
      for (const glm::vec2& at : p)
        ui.push_back(UiVertex{.position = at, .uv = glm::vec2(-1.0f), .local = {}, .color = glm::vec4(0.9f, 0.9f, 0.9f, alpha),
                              .params = {0, 0, 1, 1}});
    };
    quad(ui, {4, 4, 536, 77}, UiMode::Picture);     // 0: under the banner
    quad(ui, {10, 10, 90, 40}, UiMode::Glyph);      // 6: under the banner
    quad(ui, {100, 60, 200, 120}, UiMode::Picture);  // 12: reaches above it
    bar({0, 0, 540, 81}, 1.0f);                      // 18: the banner
    quad(ui, {200, 20, 300, 60}, UiMode::Glyph);    // 24: its label, drawn after it
    bar({0, 900, 540, 960}, 0.9f);                   // 30: see-through
    quad(ui, {0, 910, 90, 950}, UiMode::Picture);    // 36: after it
    std::vector<uint32_t> kept;
    for (const Run& r : runsOf(ui, {batch(0, ui.size())})) kept.insert(kept.end(), r.quads.begin(), r.quads.end());
    // Grouping by path may reorder quads between runs. Only which quads survive matters here, so
    // the indices are sorted first.
    std::sort(kept.begin(), kept.end());
    // Quads 0 and 6 lie wholly inside the banner's 0..540 by 0..81 and are dropped. Quad 12
    // reaches up to 120, so it stays although the banner covers part of it.
    EXPECT_EQ(kept, (std::vector<uint32_t>{12, 18, 24, 30, 36}));
  }
  {
    // Pictures and glyphs stacked many times over: past the limit of runs the rest keeps its
    // order in runs taking both paths.
    std::vector<UiVertex> ui;
    // All forty quads cover the same square and alternate in kind, so keeping their order with one
    // path per run would take forty runs.
    for (int i = 0; i < 40; ++i) quad(ui, {0, 0, 100, 100}, i % 2 ? UiMode::Glyph : UiMode::Picture);
    std::vector<gl::CanvasRun> runs;
    gl::canvasRuns(ui, {batch(0, ui.size())}, &runs);
    EXPECT_LE(runs.size(), gl::kMostCanvasRuns);
    std::vector<uint32_t> order;
    for (const gl::CanvasRun& r : runs) order.insert(order.end(), r.quads.begin(), r.quads.end());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i * 6) << "overlapping quads keep their order";
    EXPECT_EQ(runs.back().path, P::Both);
  }
}

TEST(RenderQualitySettings, PresetsAndSingleKnobsWithBadValuesKept) {
  auto quality = [](const char* toml) {
    Settings s;
    std::string error;
    // Loading must succeed even for the out-of-range values below, so turning them down is left to
    // renderQualityFromSettings.
    EXPECT_TRUE(s.loadText(toml, "test", &error)) << error;
    return renderQualityFromSettings(s);
  };
  // Empty settings show the defaults, the same values that the bad settings at the end have to
  // fall back to.
  RenderQuality high = quality("");
  EXPECT_EQ(high.msaaSamples, 6);
  EXPECT_EQ(high.shadowResolution, 2048);
  EXPECT_EQ(high.shadows, ShadowType::Hard);
  EXPECT_EQ(high.resolutionScale, 1.0f);
  RenderQuality low = quality("[render]\nquality = \"low\"\n");
  EXPECT_EQ(low.msaaSamples, 0);
  EXPECT_EQ(low.shadows, ShadowType::None);
  EXPECT_EQ(low.resolutionScale, 0.5f);
  // Single settings win over the preset whose name comes with them: low alone gives 0 samples and
  // no shadows, but here both are replaced.
  RenderQuality mixed = quality("[render]\nquality = \"low\"\nmsaa = 2\nshadows = \"hard\"\nshadow_resolution = 1024\n");
  EXPECT_EQ(mixed.msaaSamples, 2);
  EXPECT_EQ(mixed.shadows, ShadowType::Hard);
  EXPECT_EQ(mixed.shadowResolution, 1024);
  // This text is valid TOML, but each value is out of range or an unknown word. Each one is
  // ignored on its own and none is clamped: scale stays at 1.0 and does not become some upper
  // limit.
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
  // A quarter of one pixel would come out as 0, so each side is held at 1 or more.
  backBufferSize(1, 1, 0.25f, &w, &h);  // a window dragged down to one pixel
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  backBufferSize(0, 0, 1.0f, &w, &h);  // a minimised one
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

}  // namespace
}  // namespace cc
