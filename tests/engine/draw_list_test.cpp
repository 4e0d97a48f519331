/*
 * Checks what DrawListBuilder makes of a loaded game: batches of mesh instances and a flat list of
 * canvas vertices. The fixture tests change an object, build the list and look for the result in
 * it. Canvas vertices carry no names, so a test finds its own by place, colour, drawing mode or
 * the part of the atlas they read. Each build writes over the same list, so numbers to be compared
 * are copied out before the next one. The plain tests need no game and call the canvas scale,
 * glyph atlas, UTF-8 reader and mesh detail functions directly.
 */
#include "engine/draw_list.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "../game/game_fixture.h"
#include "engine/camera.h"
#include "engine/canvas.h"
#include "engine/glyph_atlas.h"
#include "engine/rect.h"
#include "engine/ui.h"
#include "game/game_manager.h"
#include "platform/application.h"
#include "scenes/art.h"

namespace cc {
namespace {

// Half the 1080 × 1920 reference, so one canvas unit is half a pixel throughout the fixture tests.
constexpr int kWidth = 540, kHeight = 960;

// A loaded game with a builder and a list of its own. The builder is kept from build to build, so
// a test can also see what a second build leaves undone.
class DrawListTest : public GameFixture {
 protected:
  // The order counts: the old screen is saved before the new one is set, the screen and the stored
  // values are in place before load() starts the game, and a second of play passes before anything
  // is described.
  void SetUp() override {
    GameFixture::SetUp();
    savedWidth_ = Screen::width();
    savedHeight_ = Screen::height();
    savedScale_ = Screen::deviceScale();
    Screen::configure(kWidth, kHeight, 1.5f);
    store().setInt("version", 4);
    store().setInt("loading", 0);
    load();
    seconds(1);
    builder.setDefaultFonts(art::textFaces());
  }
  void TearDown() override { Screen::configure(savedWidth_, savedHeight_, savedScale_); }

  // Returns the one shared list, so a reference kept from an earlier call shows the newest build.
  // The quality is the only thing a caller can vary; the frame size is fixed.
  const DrawList& build(RenderQuality q = RenderQuality::high()) {
    builder.build(rt, q, kWidth, kHeight, list);
    return list;
  }
  // The flag lets the search find inactive objects too. Tests rely on it when they switch an
  // object off and look it up again by name to switch it on.
  GameObject* object(const char* name) { return rt.findObject(name, true); }

  /// The canvas vertices of this frame that lie inside the pixel box.
  size_t verticesIn(glm::vec4 box, UiMode mode) const {
    return static_cast<size_t>(std::count_if(list.ui.begin(), list.ui.end(), [&](const UiVertex& v) {
      // The mode travels in the vertex as a float; adding a half before the cut to int rounds it
      // to the nearest mode.
      return static_cast<int>(v.params.x + 0.5f) == static_cast<int>(mode) && v.position.x >= box.x &&
             v.position.x <= box.z && v.position.y >= box.y && v.position.y <= box.w;
    }));
  }
  /// The pixel box round a control's screen rectangle's centre, `half` canvas units either way.
  static glm::vec4 around(const GameObject* o, glm::vec2 half) {
    // At this frame size the scale is 0.5, so a half size of {200, 60} units reaches 100 pixels
    // sideways and 30 up and down.
    glm::vec2 c = ScreenRect(*o).center();
    float s = canvasScale(kWidth, kHeight);
    return {c.x - half.x * s, c.y - half.y * s, c.x + half.x * s, c.y + half.y * s};
  }

  DrawListBuilder builder;
  DrawList list;

 private:
  int savedWidth_ = 0, savedHeight_ = 0;
  float savedScale_ = 1;
};

// Two checks at once: an id seen twice would mean a mesh split over two batches, and strictly
// rising ids keep the order of drawing the same from frame to frame.
TEST_F(DrawListTest, MeshesAreBatchedOncePerMeshAndPassInMeshOrder) {
  for (int i = 0; i < 5; ++i) Instantiate(GameManager::Instance->cube, glm::vec3(0.05f * static_cast<float>(i), 0.02f, 0), glm::quat(1, 0, 0, 0));
  frames(1);
  build();
  ASSERT_FALSE(list.opaque.empty());
  std::set<uint64_t> seen;
  for (size_t i = 0; i < list.opaque.size(); ++i) {
    EXPECT_TRUE(seen.insert(list.opaque[i].mesh->id).second) << list.opaque[i].mesh->name << " batched twice";
    if (i > 0) {
      EXPECT_LT(list.opaque[i - 1].mesh->id, list.opaque[i].mesh->id);
    }
  }
  auto cubes = std::find_if(list.opaque.begin(), list.opaque.end(), [](const MeshBatch& b) { return b.mesh->name == "cube"; });
  ASSERT_NE(cubes, list.opaque.end());
  // Compared with the tag, not with 5, so cubes that were in the scene before are counted on both
  // sides.
  EXPECT_EQ(cubes->instances.size(), rt.objectsWithTag("cube").size());
}

TEST_F(DrawListTest, DrawCallsDoNotGrowWithTheCubesOrCats) {
  auto* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  // One cube and one cat exist before the first count, so their batches are already there and the
  // later thousands can add instances but no new meshes.
  Instantiate(gm->cube, glm::vec3(0, 0.02f, 0), glm::quat(1, 0, 0, 0));
  Instantiate(gm->catPrefab, glm::vec3(-0.5f, 0, 0), glm::quat(1, 0, 0, 0));
  frames(1);
  const int before = build().drawCalls();
  // Read before the next build, which replaces the list it is counted from.
  const size_t instances = list.instanceCount();
  // A grid of 100 by 100, a millimetre apart: cube 250 stands at x = 0.05 and z = 0.002.
  for (int i = 0; i < 10000; ++i) Instantiate(gm->cube, glm::vec3(0.001f * static_cast<float>(i % 100), 0.02f, 0.001f * static_cast<float>(i / 100)), glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 40; ++i) Instantiate(gm->catPrefab, glm::vec3(-0.5f, 0, 0), glm::quat(1, 0, 0, 0));
  // Described at once: the frame is about what there is to draw, not how it settles.
  const int after = build().drawCalls();
  EXPECT_EQ(after, before);
  // Guards against an easy pass: equal draw calls would mean nothing if the new objects had been
  // left out. Catching 10000 cubes and 40 cats makes 10040.
  EXPECT_GE(list.instanceCount(), instances + 10040);
  EXPECT_LE(after, 60);
}

TEST_F(DrawListTest, ShadowCastersCountOnlyWithShadowsOn) {
  // The calls are stored as numbers because the second build overwrites the first. The list left
  // at the end is the one without shadows, and it must still report how many batches would cast
  // one.
  const int withShadows = build(RenderQuality::high()).drawCalls();
  const int without = build(RenderQuality::low()).drawCalls();
  EXPECT_EQ(withShadows - without, list.shadowCasters());
  EXPECT_LT(list.shadowCasters(), static_cast<int>(list.opaque.size())) << "the ground only receives";
}

TEST_F(DrawListTest, LabelsAndButtonsDrawInsideTheirPlaces) {
  build();
  // The money label's glyphs stand round its place; BT1's card round BT1.
  GameObject* money = object("UI_money");
  // A glyph is a quad of two triangles, six vertices, so more than six means at least two
  // characters were drawn there.
  EXPECT_GT(verticesIn(around(money, {200, 60}), UiMode::Glyph), 6u);
  GameObject* bt1 = object("BT1");
  const Rect r = ScreenRect(*bt1);
  // Nine slices of six vertices make 54. The box is a pixel wider on each side so that vertices on
  // the border are not lost to rounding.
  EXPECT_GE(verticesIn({r.x - 1, r.y - 1, r.x + r.width + 1, r.y + r.height + 1}, UiMode::Picture), 54u)
      << "the nine slices of the card";
  // An inactive panel draws nothing.
  object("SettingsMenu")->SetActive(false);
  // The size is taken as a number while the panel is off, before the build below refills the list.
  const size_t shown = build().ui.size();
  object("SettingsMenu")->SetActive(true);
  EXPECT_GT(build().ui.size(), shown);
}

// Greying is done by the saturation each vertex carries in params.w, so the test needs no colours:
// 1 is full colour and lower values are greyer.
TEST_F(DrawListTest, AControlThatCannotBePressedLooksGrey) {
  Button* bt1 = object("BT1")->GetComponent<Button>();
  // The least saturated picture corner inside BT1's rectangle.
  auto saturationAt = [&] {
    build();
    const Rect r = ScreenRect(*object("BT1"));
    // Starts above any value expected. If no picture vertex lies inside the rectangle, 2 comes
    // back and both checks fail instead of passing on nothing.
    float least = 2;
    for (const UiVertex& v : list.ui)
      if (static_cast<int>(v.params.x + 0.5f) == 0 && r.Contains(v.position)) least = std::min(least, v.params.w);
    return least;
  };
  bt1->interactable = false;
  EXPECT_LT(saturationAt(), 0.5f);
  bt1->interactable = true;
  EXPECT_FLOAT_EQ(saturationAt(), 1.0f);
}

TEST_F(DrawListTest, TheLevelBarStandsInTheWorldUnderTheHouseCounterAndFillsFromItsLeft) {
  Image* back = object("LevelProgress")->GetComponent<Image>();
  Image* fill = object("BarProgress")->GetComponent<Image>();
  back->color = {0.2f, 0.3f, 0.4f, 1};  // tints no other picture has, to find their vertices
  fill->color = {0.1f, 0.9f, 0.2f, 1};
  fill->fillAmount = 0.5f;
  build();
  auto extent = [&](glm::vec4 color) {
    // The box starts inside out, so a colour that is found nowhere leaves x greater than z, which
    // the two asserts below catch before any share is worked out.
    glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const UiVertex& v : list.ui)
      if (v.color == color) box = {std::min(box.x, v.position.x), std::min(box.y, v.position.y),
                                   std::max(box.z, v.position.x), std::max(box.w, v.position.y)};
    return box;
  };
  const glm::vec4 track = extent(back->color), filled = extent(fill->color);
  ASSERT_LT(track.x, track.z) << "the bar's track is drawn";
  ASSERT_LT(filled.x, filled.z) << "its fill is drawn";
  EXPECT_NEAR(filled.x, track.x, 1.0f) << "the fill starts at the track's left end";
  // Measured against the drawn track, not in pixels, so the check holds wherever the camera puts
  // the bar.
  EXPECT_NEAR((filled.z - filled.x) / (track.z - track.x), 0.5f, 0.02f);
  // Under the counter, on the screen, a bar wider than tall.
  const glm::vec3 counter = Camera::main()->WorldToScreenPoint(object("UI_houseCounter")->transform.position());
  EXPECT_LT(track.w, counter.y);
  EXPECT_LT(track.x, counter.x);
  EXPECT_GT(track.z, counter.x);
  EXPECT_GT(track.z - track.x, 3 * (track.w - track.y));
}

TEST_F(DrawListTest, FillsCutBarsAndRingsAndTheDissolveFollowsTheMaterial) {
  Image* bar = object("LoadingBar")->GetComponent<Image>();
  // The bar's canvas has to be active, or none of its pictures would reach the list.
  object("LoadingCanvas")->SetActive(true);
  // The upgrade cards lie behind the bar's place and share its plain white tint.
  for (const char* card : {"BT1", "BT2", "BT3"}) object(card)->SetActive(false);
  bar->fillAmount = 0.5f;
  build();
  float left = 1e9f, right = -1e9f;
  // 400 by 40 units either way are 200 by 20 pixels. This keeps out pictures elsewhere that share
  // the bar's tint.
  const glm::vec4 box = around(&bar->gameObject(), {400, 40});
  for (const UiVertex& v : list.ui)
    if (v.position.y >= box.y && v.position.y <= box.w && v.position.x >= box.x && v.position.x <= box.z &&
        v.color == bar->color && static_cast<int>(v.params.x + 0.5f) == 0) {
      left = std::min(left, v.position.x);
      right = std::max(right, v.position.x);
    }
  // The drawn width is compared with the full rectangle: a bar at 0.5 is cut to half its width,
  // not drawn whole with a mask.
  EXPECT_NEAR((right - left) / ScreenRect(bar->gameObject()).width, 0.5f, 0.01f);

  Image* ring = object("circle")->GetComponent<Image>();
  object("RewardedContinue")->SetActive(true);
  // For a ring the amount is handed on in params.z and the geometry is not cut, so the test looks
  // for the number itself. The value must arrive unchanged for the exact comparison to hold.
  ring->fillAmount = 0.25f;
  Image* piece = object("Piece_w0_base")->GetComponent<Image>();
  object("WorldsUI")->SetActive(true);
  // The dissolve amount is read from the material's _FadeAmount and must turn up in params.y of
  // the piece's vertices.
  piece->material = withFloat(piece->material, "_FadeAmount", 0.4f);
  build();
  bool radial = false, dissolving = false;
  for (const UiVertex& v : list.ui) {
    radial |= static_cast<int>(v.params.x + 0.5f) == static_cast<int>(UiMode::RadialPicture) && v.params.z == 0.25f;
    dissolving |= v.params.y == 0.4f;
  }
  EXPECT_TRUE(radial);
  EXPECT_TRUE(dissolving);
}

// Runs one slider through values inside and outside 0 to 1 and reads the places of its three
// pictures back from the vertices.
TEST_F(DrawListTest, SlidersDrawTrackFillAndHandleAtTheirValue) {
  GameObject* holder = object("bt2_level_slider");
  ASSERT_NE(holder, nullptr);
  Slider* slider = holder->GetComponent<Slider>();
  const Rect r = ScreenRect(*holder);
  // Which of the slider's pictures a vertex samples, by the part of the atlas it reads.
  auto from = [](const UiVertex& v, const char* sprite) {
    // The rectangle holds a corner and a size, so the far edges are x + z and y + w. The small
    // margin lets vertices on the edge of the sprite count as inside.
    const glm::vec4 uv = art::sprite(sprite)->uvRect;
    return static_cast<int>(v.params.x + 0.5f) == static_cast<int>(UiMode::Picture) && v.uv.x >= uv.x - 1e-5f &&
           v.uv.x <= uv.x + uv.z + 1e-5f && v.uv.y >= uv.y - 1e-5f && v.uv.y <= uv.y + uv.w + 1e-5f;
  };
  struct Drawn {
    // The extremes start far out on the wrong side, so a picture that is not drawn gives a value
    // no check accepts.
    float trackLeft = 1e9f, trackRight = -1e9f, fillRight = -1e9f, handleCentre = 0;
    int fill = 0, handle = 0;
  };
  auto draw = [&](float value) {
    slider->value = value;
    build();
    Drawn d;
    for (const UiVertex& v : list.ui) {
      // This slider's neighbourhood (the other card's bar stands well to the side).
      if (std::abs(v.position.y - r.center().y) > r.height || std::abs(v.position.x - r.center().x) > r.width)
        continue;
      if (from(v, "slider_track")) {
        d.trackLeft = std::min(d.trackLeft, v.position.x);
        d.trackRight = std::max(d.trackRight, v.position.x);
      } else if (from(v, "slider_fill")) {
        ++d.fill;
        d.fillRight = std::max(d.fillRight, v.position.x);
      } else if (from(v, "slider_handle")) {
        ++d.handle;
        // The average of six vertices. A quad's two triangles have three vertices on either side,
        // so this is the handle's centre, and it is right only for exactly one quad, which the
        // count of 6 confirms.
        d.handleCentre += v.position.x / 6;
      }
    }
    return d;
  };
  // The handle's centre travels the track inset by half the handle's width.
  const float half = std::min(r.height * slider->handleScale, r.width) / 2;
  // With a track of 200 from x = 100 and a handle 20 wide, half is 10 and a share of 0.25 gives
  // 100 + 10 + 180 × 0.25 = 155. The handle thus stays on the track at both ends.
  auto centreAt = [&](float share) { return r.x + half + (r.width - 2 * half) * share; };
  struct Case {
    float value, shown;  // the value set, the share of the travel it shows as
  };
  // The value 3 is shown as a full slider, the same as 1. The fill ends at the handle's centre, so
  // both are checked against one formula.
  for (Case c : {Case{0.5f, 0.5f}, Case{1.0f, 1.0f}, Case{3.0f, 1.0f}, Case{0.25f, 0.25f}}) {
    const Drawn d = draw(c.value);
    EXPECT_NEAR(d.trackLeft, r.x, 0.5f) << c.value;
    EXPECT_NEAR(d.trackRight, r.x + r.width, 0.5f) << c.value;
    EXPECT_GT(d.fill, 0) << c.value;
    EXPECT_NEAR(d.fillRight, centreAt(c.shown), 0.5f) << c.value;
    EXPECT_EQ(d.handle, 6) << c.value;
    EXPECT_NEAR(d.handleCentre, centreAt(c.shown), 0.5f) << c.value;
  }
  // NaN belongs with the empty values: it compares false with every number, so a limit made of
  // comparisons alone need not catch it, and it would spoil each position worked out from it.
  for (float empty : {0.0f, -2.0f, std::nanf("")}) {
    const Drawn d = draw(empty);
    EXPECT_EQ(d.fill, 0) << empty << " shows no fill";
    EXPECT_NEAR(d.handleCentre, centreAt(0), 0.5f) << empty << ": the handle at the left end, on the track";
  }
}

TEST_F(DrawListTest, AScrollViewCutsWhatStandsPartlyOutsideIt) {
  object("WorldsUI")->SetActive(true);
  GameObject* view = object("ScrollView");
  GameObject* content = object("Content");
  // Half a world along: the first world's picture stands half outside the view on the left.
  view->GetComponent<ScrollRect>()->SetHorizontalNormalizedPosition(0.17f);
  // Both rectangles are taken after the scroll, since the entry's place depends on it.
  const Rect v = ScreenRect(*view);
  const Rect first = ScreenRect(*object("WorldButton0"));
  // The entry must straddle the left edge. If it stood wholly inside or outside, the checks below
  // would pass without any cutting.
  ASSERT_LT(first.x, v.x);
  ASSERT_GT(first.x + first.width, v.x);
  // Counts the vertices level with the view but beside it. Other pictures may stand there too, so
  // the count without the content is the base to compare with.
  auto outside = [&] {
    build();
    return std::count_if(list.ui.begin(), list.ui.end(), [&](const UiVertex& u) {
      return u.position.y > v.y && u.position.y < v.y + v.height &&
             (u.position.x < v.x - 0.01f || u.position.x > v.x + v.width + 0.01f);
    });
  };
  content->SetActive(false);
  const auto without = outside();
  content->SetActive(true);
  EXPECT_EQ(outside(), without) << "nothing of the content shows beside the view";
  // The list is the one from the last build, with the content on. A cut quad gets new vertices
  // exactly on the edge, and more than six of them mean more than one piece was cut there.
  const auto onEdge = std::count_if(list.ui.begin(), list.ui.end(), [&](const UiVertex& u) {
    return std::abs(u.position.x - v.x) < 0.01f && u.position.y > first.y && u.position.y < first.y + first.height;
  });
  EXPECT_GT(onEdge, 6) << "the first world's entry is cut at the view's left edge, not dropped";
}

TEST_F(DrawListTest, WalkingCatsSwingTheirLegsAndSittingCatsSit) {
  // Uses a cat that is already there if the game has one, and makes one otherwise, so the test
  // does not depend on how the scene starts.
  GameObject* cat = rt.objectsWithTag("cat").empty() ? nullptr : rt.objectsWithTag("cat").front();
  if (!cat) {
    auto* gm = GameManager::Instance.get();
    cat = Instantiate(gm->catPrefab, glm::vec3(-0.5f, 0, 0), glm::quat(1, 0, 0, 0));
  }
  Animator* animator = cat->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  // Instances carry no link to their object, so the cat is found by its matrix, which is copied
  // unchanged into the batch. If none matches, the -1 makes the checks below fail.
  auto poseOfCat = [&] {
    build();
    const MeshRenderer* look = cat->GetComponentInChildren<MeshRenderer>(true);
    for (const MeshBatch& b : list.opaque)
      if (b.mesh == look->mesh || b.mesh == look->mesh->coarser)  // a small cat wears the coarser look
        for (const MeshInstance& i : b.instances)
          if (i.model == look->transform().localToWorld()) return i.pose;
    return glm::vec4(-1);
  };
  // A fade of 0 switches the state at once, and no frame runs before the build, so the pose
  // depends on the state and not on time passed.
  animator->CrossFade("walk", 0);
  const glm::vec4 walk = poseOfCat();
  animator->CrossFade("run", 0);
  const glm::vec4 run = poseOfCat();
  animator->CrossFade("sit", 0);
  const glm::vec4 sit = poseOfCat();
  // The swing in y and z grows from walk to run. Sitting is marked by w = 1 and takes the swing
  // away altogether.
  EXPECT_GT(walk.y, 0);
  EXPECT_GT(run.y, walk.y);
  EXPECT_GT(run.z, walk.z);
  EXPECT_EQ(sit.w, 1);
  EXPECT_EQ(sit.y, 0);
}

TEST_F(DrawListTest, TheHouseIsBuiltWhenDrawnAndShowsTheUnitsDeliveredByThen) {
  GameManager* gm = GameManager::Instance.get();
  GameObject* house = object("House");
  ASSERT_TRUE(gm && house);
  const MeshRenderer* look = house->GetComponent<MeshRenderer>();
  ASSERT_TRUE(look && look->mesh);
  // A reference to the live mesh: the later checks see it change, which is why its first size and
  // version are copied below.
  const Mesh& mesh = *look->mesh;
  build();
  const size_t bare = mesh.vertices.size();
  const uint32_t version = mesh.version;
  EXPECT_GT(bare, 0u);
  EXPECT_FALSE(mesh.buildPending());

  // Two stages pass undrawn: only the last is built, once, when the frame is described.
  gm->house_units = gm->house_full / 3;
  frames(1);
  gm->house_units = gm->house_full - 1;
  frames(1);
  EXPECT_TRUE(mesh.buildPending());
  EXPECT_EQ(mesh.vertices.size(), bare) << "built before anyone drew it";
  build();
  EXPECT_FALSE(mesh.buildPending());
  // One step for two stages: the stage that was passed undrawn cost no build. A renderer that
  // remembers the version knows from this that its copy is old.
  EXPECT_EQ(mesh.version, version + 1) << "the renderer uploads it again";
  Mesh nearlyDone;
  // The same house built directly, without the game or the delay, gives the vertex count to expect
  // for the last stage.
  art::buildHouse(nearlyDone, gm->house_units, gm->house_full);
  EXPECT_EQ(mesh.vertices.size(), nearlyDone.vertices.size());
  EXPECT_GT(mesh.vertices.size(), bare);
  build();
  EXPECT_EQ(mesh.version, version + 1) << "an unchanged house is not built again";
}

// Portrait and landscape scales are both worked out and the larger is taken. On 1024 × 768
// portrait gives 768 / 1920 = 0.4 and landscape the smaller of 1024 / 2400 = 0.427 and 768 / 1500
// = 0.512, so the result is 0.427.
TEST(CanvasScale, MatchesWidthOrHeightWhicheverKeepsEveryControlOnScreen) {
  EXPECT_FLOAT_EQ(canvasScale(540, 960), 0.5f);
  // Landscape screens take the landscape arrangement (2400 × 1500) where it draws larger.
  EXPECT_FLOAT_EQ(canvasScale(1920, 1080), 1080.0f / 1500);  // 16:9: its height decides
  EXPECT_FLOAT_EQ(canvasScale(1280, 720), 0.48f);
  EXPECT_FLOAT_EQ(canvasScale(1024, 768), 1024.0f / 2400);   // 4:3: its width
  EXPECT_FLOAT_EQ(canvasScale(1100, 1000), 1000.0f / 1920);  // barely wider than tall: portrait draws larger
  EXPECT_FLOAT_EQ(canvasScale(1000, 1000), 1000.0f / 1920);  // square: portrait
  EXPECT_FLOAT_EQ(canvasScale(1080, 3000), 1.0f);            // tall: the width decides
  EXPECT_EQ(canvasToPixels({0, 0}, 540, 960), glm::vec2(270, 480));
  // The bottom right corner of the reference: 270 + 540 × 0.5 = 540 and 480 - 960 × 0.5 = 0.
  EXPECT_EQ(canvasToPixels({540, -960}, 540, 960), glm::vec2(540, 0));
}

TEST(GlyphAtlas, DigitsShareOneAdvanceAndMissingGlyphsShowAsAQuestionMark) {
  auto atlas = GlyphAtlas::build(art::textFaces());
  // Stops here without a usable face, since the checks below would then compare null with null.
  ASSERT_NE(atlas->glyph(U'A'), nullptr) << "no usable face installed";
  // With one advance for all digits, a counter keeps its width while its number changes.
  EXPECT_EQ(atlas->measure("111"), atlas->measure("888"));
  // Both calls return the same glyph, not just one that looks alike: a character without a picture
  // of its own is answered with the question mark's.
  EXPECT_EQ(atlas->glyph(U'\U0001F408'), atlas->glyph(U'?'));
  EXPECT_NE(atlas->glyph(U'Ж'), atlas->glyph(U'?')) << "Cyrillic for the Russian level caption";
}

TEST(GlyphAtlas, AnUnusableFaceGivesAnEmptyAtlasNotACrash) {
  auto junk = std::make_shared<Font>();
  // A hundred equal bytes are no font, and the second entry is a null handle. Neither may stop the
  // build, which still returns an atlas that can be asked.
  junk->data.assign(100, 0x7F);
  auto atlas = GlyphAtlas::build({junk, nullptr});
  // Null and not a question mark, because an empty atlas has no question mark to fall back on.
  EXPECT_EQ(atlas->glyph(U'A'), nullptr);
  EXPECT_EQ(atlas->measure("abc"), 0.0f);
}

TEST(GlyphAtlas, BrokenUtf8ReadsAsReplacementCharacters) {
  struct Case {
    std::string text;
    std::vector<char32_t> codepoints;
  };
  // In the fourth row E2 announces more bytes, but 28 is not a continuation. E2 alone is replaced,
  // 28 is read again as a bracket, and the stray A1 is replaced in turn. No good character after a
  // bad byte is swallowed.
  const Case cases[] = {
      {"A\xC3\xA9", {U'A', U'é'}},
      {"\xD0\x96", {U'Ж'}},
      {"\xC3", {U'\uFFFD'}},             // cut short at the end
      {"\xE2\x28\xA1", {U'\uFFFD', U'(', U'\uFFFD'}},  // a bad continuation byte
      {"\xFF", {U'\uFFFD'}},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    // The reader moves the position on by what it used. It must move by at least one byte even on
    // broken input, or this loop would not end.
    for (size_t at = 0; at < c.text.size();) got.push_back(nextCodepoint(c.text, &at));
    EXPECT_EQ(got, c.codepoints) << c.text;
  }
}

// The point (3, -2, -10) gives the same 50 as the one straight ahead, so an object does not change
// its detail as the view slides past it.
TEST(MeshDetail, PixelsPerMetreFollowDepthNotPlaceAcrossTheView) {
  // Looking down -z with a 90° field of view: a metre at depth d spans height / (2 d) pixels.
  const glm::mat4 view(1.0f);
  const glm::mat4 lens = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
  // A flat projection has no depth effect: its 4 metres of height fill 1000 pixels, which is 250 a
  // metre at any distance.
  const glm::mat4 flat = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 100.0f);
  // At the eye or behind it the formula has no meaningful result, so 0 is given, which detailFor
  // in the next test takes as no answer.
  const struct {
    glm::mat4 projection;
    glm::vec3 at;
    float pixels;
  } cases[] = {
      {lens, {0, 0, -10}, 50},  {lens, {3, -2, -10}, 50}, {lens, {0, 0, -1}, 500},
      {lens, {0, 0, 0}, 0},     {lens, {0, 0, 5}, 0},     {flat, {1, 1, -30}, 250},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(pixelsPerMetre(view, c.projection, c.at, 1000), c.pixels, 1e-3f) << c.at.x << " " << c.at.y << " " << c.at.z;
}

TEST(MeshDetail, CoarserMeshesTakeOverBelowTheirThresholds) {
  // A cat's chain: full above 56 pixels of its 8 cm, a small one down to 20, a tiny one below.
  auto tiny = std::make_shared<Mesh>();
  // Each mesh names the next coarser one and the size below which that one takes over. The limit
  // is in pixels across detailSpan, here 0.08 metres, not in pixels a metre.
  auto small = std::make_shared<Mesh>();
  small->coarser = tiny;
  small->detailSpan = 0.08f;
  small->coarserBelow = 20;
  auto full = std::make_shared<Mesh>();
  full->coarser = small;
  full->detailSpan = 0.08f;
  full->coarserBelow = 56;
  const MeshHandle fullHandle = full, plain = std::make_shared<Mesh>();
  const struct {
    float pixelsPerMetre;
    const Mesh* drawn;
  } cases[] = {
      {1000, full.get()}, {700, full.get()}, {699, small.get()}, {250, small.get()},
      {249, tiny.get()},  {1, tiny.get()},   {0, full.get()},    {-5, full.get()},
  };
  // At 700 pixels a metre the cat spans 700 × 0.08 = 56, which is not below the limit, so the full
  // mesh stays; 699 gives 55.92 and the small one. At 249 the span is 19.92 and the choice goes on
  // down the chain. Zero and less keep the full mesh.
  for (const auto& c : cases) EXPECT_EQ(detailFor(fullHandle, c.pixelsPerMetre).get(), c.drawn) << c.pixelsPerMetre;
  EXPECT_EQ(detailFor(plain, 1).get(), plain.get()) << "a mesh without a coarser one is drawn as it is";
}

TEST_F(DrawListTest, SmallCatsAreDrawnFromFewerTrianglesAndOneBatch) {
  auto* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  for (int i = 0; i < 12; ++i)
    Instantiate(gm->catPrefab, glm::vec3(-0.5f + 0.05f * static_cast<float>(i), 0, 0), glm::quat(1, 0, 0, 0));
  // Lets the new cats take part in a frame before they are counted; the same scene is then
  // described at two sizes with no frame between.
  frames(1);
  // The cats' batches at a frame size: triangles a cat and how many cats.
  auto cats = [&](int width, int height) {
    // Calls the builder directly because build() has a fixed frame size. The screen itself is left
    // alone, so the size passed here decides the detail.
    builder.build(rt, RenderQuality::high(), width, height, list);
    std::vector<std::pair<size_t, size_t>> out;
    for (const MeshBatch& b : list.opaque)
      if (b.mesh->name.rfind("cat_look_", 0) == 0) out.emplace_back(b.mesh->indices.size() / 3, b.instances.size());
    return out;
  };
  // The lambda returns copies of its counts, so the first result outlives the second build. Twice
  // the height means twice the pixels a metre for the same cats.
  const auto large = cats(1080, 1920), small = cats(kWidth, kHeight);
  // One entry means that all the cats share a single mesh and batch at this size. It also makes
  // reading the first element below valid.
  ASSERT_EQ(large.size(), 1u);
  ASSERT_EQ(small.size(), 1u);
  // The smaller frame must save triangles, not cats: the same number is drawn, each from a coarser
  // mesh.
  EXPECT_EQ(small[0].second, large[0].second);
  EXPECT_GE(large[0].second, 12u);
  EXPECT_LT(small[0].first, large[0].first);
}

}  // namespace
}  // namespace cc
