/*
 * Checks where canvas controls land on the screen, in what order they are drawn and which of them
 * takes a press. The plain tests call the layout and scale functions directly with tables of
 * numbers. The fixture tests build a tree of objects in a live runtime, set the screen size, run a
 * frame where the layout has to catch up, and read the result back as pixel rectangles or hit
 * objects. Canvas units count from the canvas centre and screen pixels from the bottom left
 * corner, with y upward in both. The screen size is global state, so the fixture saves it and puts
 * it back.
 */
#include "engine/canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "platform/application.h"

namespace cc {
namespace {

using ::testing::ElementsAre;

// Each side is compared on its own, so a failure tells a shifted rectangle from a resized one. The
// text names the case, which matters in loops where every row fails on the same line.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3f) << what;
}

/// A runtime with a screen-space canvas on a screen of the test's size; the screen is put back after.
class CanvasTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so the screen is already saved and the runtime
  // already exists when the canvas is made.
  CanvasTest() { canvas = makeCanvas("Canvas"); }
  // Screen belongs to the whole process, not to the runtime: without this, a test that set a
  // landscape size would pass it on to the next one.
  ~CanvasTest() override { Screen::configure(savedWidth, savedHeight, savedScale); }

  // Canvases made here sit at the top of the tree, with no parent. Tests that need a second one,
  // for sorting or for the world, call this again.
  static Canvas* makeCanvas(const std::string& name) {
    GameObject* object = GameObject::Create(name);
    object->AddComponent<RectTransform>();
    return object->AddComponent<Canvas>();
  }
  // The layout is set after the object has its parent, since anchors are shares of the parent's
  // rectangle. A control made this way catches no presses by itself.
  static GameObject* control(const std::string& name, GameObject* parent, const RectLayout& layout) {
    GameObject* object = GameObject::Create(name, parent);
    object->AddComponent<RectTransform>()->SetLayout(layout);
    return object;
  }
  // The Button component is what makes the control catch presses in the hit tests; its rectangle
  // comes from the same path as a plain control's.
  static GameObject* button(const std::string& name, GameObject* parent, const RectLayout& layout) {
    GameObject* object = control(name, parent, layout);
    object->AddComponent<Button>();
    return object;
  }
  // One frame is enough for the layout to follow a new screen size, so most callers pass 1.
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(1.0 / 60);
  }

  // Initialised when the fixture is made, before a test body can call Screen::configure, so these
  // hold the size found on entry.
  const int savedWidth = Screen::width(), savedHeight = Screen::height();
  const float savedScale = Screen::deviceScale();
  Runtime rt;
  Canvas* canvas = nullptr;
};

// Both anchors are the same point, so the parent's size adds nothing and sizeDelta is the full
// size. The position is then the offset of the pivot from that point.
constexpr RectLayout pinned(glm::vec2 anchor, glm::vec2 size, glm::vec2 at, glm::vec2 pivot = {0.5f, 0.5f}) {
  return {.anchorMin = anchor, .anchorMax = anchor, .pivot = pivot, .sizeDelta = size, .anchoredPosition = at};
}

// ---- The layout formula -----------------------------------------------------------------------

TEST(LayoutInParent, AnchorsPivotSizeAndPositionPlaceTheRectangle) {
  // The parent is centred on the origin, as a 1080 × 1920 canvas is: x runs from -540 to 540 and y
  // from -960 to 960.
  const Rect parent{.x = -540, .y = -960, .width = 1080, .height = 1920};
  struct Case {
    const char* what;
    RectLayout layout;
    Rect expected;
  };
  // The top-left row worked through: the anchor (0, 1) is the point (-540, 960), and the offset
  // (60, -70) puts the pivot at (-480, 890). The pivot is on the left edge at half height, so x
  // stays -480 and y is 890 - 110 / 2 = 835.
  const Case cases[] = {
      {"pinned to the centre", pinned({0.5f, 0.5f}, {200, 100}, {0, 0}), {-100, -50, 200, 100}},
      {"pinned to the centre, moved", pinned({0.5f, 0.5f}, {200, 100}, {30, -40}), {-70, -90, 200, 100}},
      {"top-left corner, pivot on its left edge", pinned({0, 1}, {440, 110}, {60, -70}, {0, 0.5f}),
       {-480, 835, 440, 110}},
      {"top-right corner", pinned({1, 1}, {150, 150}, {-100, -100}), {365, 785, 150, 150}},
      {"bottom edge, pivot at the bottom", pinned({0.5f, 0}, {320, 380}, {-340, 150}, {0.5f, 0}),
       {-500, -810, 320, 380}},
      {"stretched over the parent", {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .sizeDelta = {0, 0}}, parent},
      {"stretched, inset 20 on every side", {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .sizeDelta = {-40, -40}},
       {-520, -940, 1040, 1880}},
      {"a strip along the bottom",
       {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .sizeDelta = {0, 130}},
       {-540, -960, 1080, 130}},
      {"stretched sideways, lifted", {.anchorMin = {0, 0.5f}, .anchorMax = {1, 0.5f}, .sizeDelta = {0, 1300},
                                      .anchoredPosition = {0, 60}},
       {-540, -590, 1080, 1300}},
      // Stretched anchors are placed by the pivot between them: a left pivot starts at the left anchor.
      {"stretched sideways, pivot left", {.anchorMin = {0.25f, 0.5f}, .anchorMax = {0.75f, 0.5f}, .pivot = {0, 0.5f},
                                          .sizeDelta = {0, 100}, .anchoredPosition = {10, 0}},
       {-260, -50, 540, 100}},
  };
  // Where the anchors differ, sizeDelta is added to the span between them: a span of 1080 with -40
  // gives 1040, which is 20 less on either side.
  for (const Case& c : cases) expectRect(LayoutInParent(parent, c.layout), c.expected, c.what);
}

// The factor is the smaller of the width and height ratios. For 1920 × 1080 these are 1920 / 1080
// = 1.78 and 1080 / 1920 = 0.5625, so the height decides; for 1080 × 2400 the width does, with 1.
TEST(CanvasScaleFactor, TheWholeReferenceFitsOnEveryScreen) {
  struct Case {
    glm::vec2 screen;
    float factor;
  };
  const Case cases[] = {
      {{1080, 1920}, 1.0f},  {{540, 960}, 0.5f},     {{1920, 1080}, 0.5625f},  // portrait, half, landscape
      {{1080, 2400}, 1.0f},  {{2160, 1920}, 1.0f},   {{1000, 1000}, 0.5208333f},
      {{1, 1}, 1.0f / 1920}, {{0, 100}, 1.0f},  // a degenerate screen falls back to 1
  };
  for (const Case& c : cases) {
    const float f = CanvasScaleFactor(c.screen, {1080, 1920});
    EXPECT_NEAR(f, c.factor, 1e-6f) << c.screen.x << "x" << c.screen.y;
    // The fit is checked only for real screens: a screen of width 0 gets the factor 1, and 1080
    // units cannot fit in it.
    if (c.screen.x > 0 && c.screen.y > 0) {
      EXPECT_LE(1080 * f, c.screen.x + 1e-3f);
      EXPECT_LE(1920 * f, c.screen.y + 1e-3f);
    }
  }
}

// ---- Screen rectangles ------------------------------------------------------------------------

TEST_F(CanvasTest, ControlsFollowTheirEdgesOnPortraitAndLandscapeScreens) {
  // The four controls cover the different ways to hang on: a corner, a stretched edge, the centre,
  // and a parent that is itself a control.
  GameObject* gear = button("Gear", &canvas->gameObject(), pinned({1, 1}, {150, 150}, {-100, -100}));
  GameObject* banner = control("Banner", &canvas->gameObject(),
                               {.anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .sizeDelta = {0, 130}});
  GameObject* popup = control("Popup", &canvas->gameObject(), pinned({0.5f, 0.5f}, {900, 1000}, {0, 0}));
  GameObject* label = control("Label", popup, pinned({0.5f, 1}, {800, 100}, {0, -100}));
  struct Case {
    glm::ivec2 screen;
    Rect gear, banner, popup, label;
  };
  // The gear on the landscape screen: its centre is 100 units in from the right edge, 1920 - 100 ×
  // 0.5625 = 1863.75 pixels, and half its width is 75 × 0.5625 = 42.1875, so it starts at
  // 1821.5625. The label hangs 100 units below the popup's top, not the screen's.
  const Case cases[] = {
      {{1080, 1920}, {905, 1745, 150, 150}, {0, 0, 1080, 130}, {90, 460, 900, 1000}, {140, 1310, 800, 100}},
      {{540, 960}, {452.5f, 872.5f, 75, 75}, {0, 0, 540, 65}, {45, 230, 450, 500}, {70, 655, 400, 50}},
      // Landscape: 0.5625 pixels a unit and a canvas 3413 units wide; the gear stays top right.
      {{1920, 1080},
       {1821.5625f, 981.5625f, 84.375f, 84.375f},
       {0, 0, 1920, 73.125f},
       {706.875f, 258.75f, 506.25f, 562.5f},
       {735, 736.875f, 450, 56.25f}},
  };
  for (const Case& c : cases) {
    // The device scale is the same in every row; the expected rectangles follow from the pixel
    // size alone.
    Screen::configure(c.screen.x, c.screen.y, 2.625f);
    frames(1);  // the input step brings the controls to their anchors
    const std::string at = std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y);
    expectRect(ScreenRect(*gear), c.gear, "gear on " + at);
    expectRect(ScreenRect(*banner), c.banner, "banner on " + at);
    expectRect(ScreenRect(*popup), c.popup, "popup on " + at);
    expectRect(ScreenRect(*label), c.label, "popup label on " + at);
    // The root canvas has no layout of its own here, yet its rectangle must cover the whole
    // screen, since all the anchors above are measured against it.
    expectRect(ScreenRect(canvas->gameObject()), {0, 0, static_cast<float>(c.screen.x), static_cast<float>(c.screen.y)},
               "canvas on " + at);
  }
}

// Moves by code are made on the transform, not on the layout, so the layout has to take them over
// as a new offset. If it went back to the stored -340, the first resize would undo the tween.
TEST_F(CanvasTest, AMoveByCodeSurvivesAResizeAndScaleShrinksTowardThePivot) {
  Screen::configure(1080, 1920, 2.625f);
  GameObject* card = button("Card", &canvas->gameObject(), pinned({0.5f, 0}, {320, 380}, {-340, 150}, {0.5f, 0}));
  card->transform.localPosition.x += 40;  // a tween nudges it
  // The pivot stands at 540 - 340 + 40 = 240 pixels, 150 up. At half scale the card is 160 wide,
  // so it starts at 240 - 80 = 160, and its bottom stays at 150 because the pivot is on that edge.
  card->transform.localScale = glm::vec3(0.5f);
  expectRect(ScreenRect(*card), {160, 150, 160, 190}, "half size, standing on its bottom edge");
  // Code that gives a control made where it stands a rectangle (a floating copy of a label)
  // keeps it there.
  GameObject* copy = GameObject::Create("Copy", card);
  // The position is set before the rectangle is asked for; the order is the point of this step, as
  // the new rectangle has to adopt the place it finds.
  copy->transform.localPosition = {10, 20, 0};
  RectTransform::Of(*copy);
  frames(1);
  // Compared exactly: the frame must leave the position alone, not work it out again with a
  // rounding error.
  EXPECT_EQ(copy->transform.localPosition, glm::vec3(10, 20, 0));
  Screen::configure(1920, 1080, 2.625f);
  frames(1);
  // The 40 units of the nudge are now part of the offset, -340 + 40 = -300, which is what lets the
  // move be scaled to the new screen.
  EXPECT_NEAR(card->GetComponent<RectTransform>()->anchoredPosition().x, -300, 1e-3f);
  EXPECT_NEAR(card->GetComponent<RectTransform>()->anchoredPosition().y, 150, 1e-3f);
  // Its pivot 300 units left of the landscape screen's bottom centre: 960 - 300 × 0.5625 pixels.
  expectRect(ScreenRect(*card), {746.25f, 84.375f, 90, 106.875f}, "after the resize");
}

TEST_F(CanvasTest, ALandscapeScreenPutsControlsAtTheirLandscapePlacesAndBack) {
  // With a landscape reference set, the canvas has two arrangements to choose from; the screen
  // size picks one at each layout.
  canvas->landscapeReference = kLandscapeReference;
  // A card at the bottom in portrait, in a column at the right in landscape; a label on it follows
  // the card; a gear with one place stays at it.
  GameObject* card = button("Card", &canvas->gameObject(), pinned({0.5f, 0}, {320, 380}, {-340, 250}, {0.5f, 0}));
  // The landscape place is kept beside the portrait one and replaces neither its anchors nor its
  // offset. The price below has none, so it goes on hanging from the card by its own layout.
  card->GetComponent<RectTransform>()->SetLandscapeLayout(pinned({1, 0.5f}, {320, 380}, {-420, 400}));
  GameObject* price = control("Price", card, pinned({0.5f, 0.5f}, {280, 64}, {0, -140}));
  GameObject* gear = button("Gear", &canvas->gameObject(), pinned({1, 1}, {150, 150}, {-100, -100}));
  struct Case {
    glm::ivec2 screen;
    bool landscape;
    Rect card, price, gear;
  };
  // The arrangement with the larger scale wins. On 1280 × 720 portrait gives 720 / 1920 = 0.375
  // and landscape 0.48, so it turns; on 1100 × 1000 portrait gives 0.52 and landscape 1100 / 2400
  // = 0.46, so it does not. The first row comes again at the end to show that the way back leaves
  // nothing behind.
  const Case cases[] = {
      {{540, 960}, false, {20, 125, 160, 190}, {30, 134, 140, 32}, {452.5f, 872.5f, 75, 75}},
      // 0.48 pixels a unit: the card's centre 420 units in from the right edge, 400 above the middle.
      {{1280, 720}, true, {1001.6f, 460.8f, 153.6f, 182.4f}, {1011.2f, 469.44f, 134.4f, 30.72f}, {1196, 636, 72, 72}},
      // Barely wider than tall: the portrait arrangement draws larger, so it stays.
      {{1100, 1000}, false, {289.5833f, 130.2083f, 166.6667f, 197.9167f}, {300, 139.5833f, 145.8333f, 33.3333f},
       {1008.8542f, 908.8542f, 78.125f, 78.125f}},
      {{540, 960}, false, {20, 125, 160, 190}, {30, 134, 140, 32}, {452.5f, 872.5f, 75, 75}},
  };
  for (const Case& c : cases) {
    Screen::configure(c.screen.x, c.screen.y, 2.625f);
    frames(1);
    const std::string at = std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y);
    EXPECT_EQ(canvas->landscape(), c.landscape) << at;
    expectRect(ScreenRect(*card), c.card, "card on " + at);
    expectRect(ScreenRect(*price), c.price, "its price on " + at);
    expectRect(ScreenRect(*gear), c.gear, "gear on " + at);
  }
  // A layout set while in landscape is the portrait place, taken on the way back.
  Screen::configure(1280, 720, 2.625f);
  // Back to landscape first, since the loop ended in portrait and the next call has to be made
  // while the other arrangement is in force.
  frames(1);
  card->GetComponent<RectTransform>()->SetLayout(pinned({0.5f, 0}, {320, 380}, {0, 250}, {0.5f, 0}));
  frames(1);
  expectRect(ScreenRect(*card), {1001.6f, 460.8f, 153.6f, 182.4f}, "still at its landscape place");
  Screen::configure(540, 960, 2.625f);
  // The new offset is 0, so the pivot is at the middle, 270 pixels, and the 160 wide card starts
  // at 190.
  frames(1);
  expectRect(ScreenRect(*card), {190, 125, 160, 190}, "the new portrait place");
}

// The scale given with a landscape layout is applied and taken back by the layout; a scale set by
// code on a control without one must not be touched either way.
TEST_F(CanvasTest, ALandscapeScaleDrawsAPanelSmallerThereOnlyAndLeavesOtherScalesAlone) {
  canvas->landscapeReference = kLandscapeReference;
  GameObject* panel = control("Panel", &canvas->gameObject(), pinned({0.5f, 0.5f}, {900, 1440}, {0, 0}));
  // The 0.5 is a scale of the whole panel, so its children shrink and draw closer with it; the
  // size stays 900 × 1440 units.
  panel->GetComponent<RectTransform>()->SetLandscapeLayout(pinned({0.5f, 0.5f}, {900, 1440}, {0, 90}), 0.5f);
  GameObject* row = control("Row", panel, pinned({0.5f, 0.5f}, {600, 100}, {0, 400}));
  // A card pulsing at its own scale keeps it through the change of arrangement.
  GameObject* card = button("Card", &canvas->gameObject(), pinned({0.5f, 0}, {320, 380}, {0, 250}, {0.5f, 0}));
  // No scale is passed here, which is what leaves the 1.2 below in the hands of the code that set
  // it.
  card->GetComponent<RectTransform>()->SetLandscapeLayout(pinned({1, 0.5f}, {320, 380}, {-420, 0}));
  card->transform.localScale = glm::vec3(1.2f);

  Screen::configure(1280, 720, 2.625f);
  frames(1);
  // 0.48 pixels a unit: the panel's centre 90 units above the middle, and the panel halved, so
  // its row stands 200 units above that.
  expectRect(ScreenRect(*panel), {640 - 108, 360 + 43.2f - 172.8f, 216, 345.6f}, "the panel in landscape");
  // The row is 400 units above the panel's centre, halved to 200, and 200 × 0.48 = 96 pixels; its
  // height is 100 × 0.5 × 0.48 = 24, so it starts 12 below its centre.
  expectRect(ScreenRect(*row), {640 - 72, 360 + 43.2f + 96 - 12, 144, 24}, "its row in landscape");
  EXPECT_EQ(card->transform.localScale, glm::vec3(1.2f));
  Screen::configure(540, 960, 2.625f);
  frames(1);
  // Portrait has to bring the scale back to 1, or the panel would stay small after the first turn
  // of the screen.
  EXPECT_EQ(panel->transform.localScale, glm::vec3(1.0f));
  expectRect(ScreenRect(*row), {270 - 150, 480 + 200 - 25, 300, 50}, "its row in portrait");
  EXPECT_EQ(card->transform.localScale, glm::vec3(1.2f));
}

// In landscape the slot is 1080 units at the landscape scale: on 1280 × 720 that is 1080 × 0.48 =
// 518.4 pixels out of 1280. A square screen counts as portrait and gives its whole width.
TEST(BannerSlotWidth, TheWholeWidthInPortraitTheMiddleInLandscape) {
  EXPECT_FLOAT_EQ(BannerSlotWidth({540, 960}), 540);
  EXPECT_FLOAT_EQ(BannerSlotWidth({1000, 1000}), 1000);
  EXPECT_FLOAT_EQ(BannerSlotWidth({1280, 720}), 1080 * 0.48f);
  EXPECT_FLOAT_EQ(BannerSlotWidth({1920, 1080}), 1080 * 0.72f);
}

// At 0.5625 pixels a unit, 1706.6667 units are 960 pixels, so the second point is the screen's
// bottom left corner. Going there and back must return the same units, within rounding.
TEST_F(CanvasTest, PointsConvertBothWaysAndObjectsOffCanvasHaveNoRect) {
  Screen::configure(1920, 1080, 2.625f);
  for (glm::vec2 units : {glm::vec2(0, 0), glm::vec2(-1706.6667f, -960), glm::vec2(100, 250)}) {
    const glm::vec2 pixel = CanvasToScreenPoint(*canvas, units);
    const glm::vec2 back = ScreenToCanvasPoint(*canvas, pixel);
    EXPECT_NEAR(back.x, units.x, 1e-3f);
    EXPECT_NEAR(back.y, units.y, 1e-3f);
  }
  EXPECT_NEAR(CanvasToScreenPoint(*canvas, {0, 0}).x, 960, 1e-3f) << "canvas units count from the centre";
  EXPECT_NEAR(CanvasToScreenPoint(*canvas, {-1706.6667f, -960}).x, 0, 1e-2f);
  // An empty rectangle is the answer for an object without a canvas, so callers need no check
  // beforehand.
  expectRect(ScreenRect(*GameObject::Create("Loose")), {}, "not on a canvas");
}

// A world canvas has no use for the screen scale: its corners go through its own transform and
// then the camera's projection.
TEST_F(CanvasTest, AWorldSpaceCanvasReachesTheScreenThroughTheCamera) {
  GameObject* eye = GameObject::Create("Camera");
  eye->transform.localPosition = {0, 0, -2};
  Camera* camera = eye->AddComponent<Camera>();
  Canvas* sign = makeCanvas("Sign");
  sign->renderMode = Canvas::RenderMode::WorldSpace;
  // At this scale the 200 unit wide label is 0.2 metres across, which gives the world points -0.1
  // and 0.1 projected below.
  sign->gameObject().transform.localScale = glm::vec3(0.001f);  // a millimetre a unit
  sign->gameObject().GetComponent<RectTransform>()->sizeDelta = {400, 200};
  GameObject* label = control("Counter", &sign->gameObject(), pinned({0.5f, 0.5f}, {200, 100}, {0, 0}));
  const glm::vec3 left = camera->WorldToScreenPoint({-0.1f, 0, 0}), right = camera->WorldToScreenPoint({0.1f, 0, 0});
  const Rect r = ScreenRect(*label);
  EXPECT_NEAR(r.x, left.x, 1e-2f);
  EXPECT_NEAR(r.x + r.width, right.x, 1e-2f);
  // The sign and the camera are at the same height, so the label's centre falls on the middle row
  // of the screen.
  EXPECT_NEAR(r.center().y, Screen::height() / 2.0f, 1e-2f);
  // Without an enabled camera there is no projection to use, and the rectangle comes back empty
  // rather than at its last place.
  camera->SetEnabled(false);
  expectRect(ScreenRect(*label), {}, "no camera to see it through");
}

// ---- Draw order and hit testing ---------------------------------------------------------------

TEST_F(CanvasTest, TheWalkIsDepthFirstInSiblingOrderAndSkipsHiddenSubtrees) {
  GameObject* root = &canvas->gameObject();
  GameObject* a = control("A", root, pinned({0.5f, 0.5f}, {10, 10}, {0, 0}));
  control("A1", a, pinned({0.5f, 0.5f}, {10, 10}, {0, 0}));
  GameObject* hidden = control("Hidden", root, pinned({0.5f, 0.5f}, {10, 10}, {0, 0}));
  control("UnderHidden", hidden, pinned({0.5f, 0.5f}, {10, 10}, {0, 0}));
  // Switched off after its child was added: the child is still active itself and must be left out
  // because of its parent.
  hidden->SetActive(false);
  control("B", root, pinned({0.5f, 0.5f}, {10, 10}, {0, 0}));
  Canvas* over = makeCanvas("Over");
  over->sortingOrder = 1;
  // Made last but with the lowest order, so the result shows that the sorting order outranks the
  // order of creation.
  Canvas* made = makeCanvas("MadeLaterBelow");
  made->sortingOrder = -1;

  // Name and depth are noted together: A1 at depth 2 before B at depth 1 shows that a control's
  // children come before its next sibling.
  std::vector<std::string> order;
  for (Canvas* c : Canvas::InDrawOrder())
    ForEachInDrawOrder(*c, [&](const UiElement& e) {
      order.push_back(e.object->name + ":" + std::to_string(e.depth));
    });
  EXPECT_THAT(order, ElementsAre("MadeLaterBelow:0", "Canvas:0", "A:1", "A1:2", "B:1", "Over:0"));
}

// Points are in pixels and take a 1080 × 1920 screen for granted, where a unit is a pixel and the
// centre is (540, 960). The test sets no size, so it runs on the one in force when the fixture
// starts.
TEST_F(CanvasTest, TheTopmostShownCatcherTakesThePoint) {
  GameObject* root = &canvas->gameObject();
  GameObject* below = button("Below", root, pinned({0.5f, 0.5f}, {400, 400}, {0, 0}));
  GameObject* above = button("Above", root, pinned({0.5f, 0.5f}, {200, 200}, {0, 0}));
  GameObject* label = control("Label", root, pinned({0.5f, 0.5f}, {1080, 1920}, {0, 0}));
  label->AddComponent<Text>()->text = "over everything, but a label";
  // The edge point is at x = 690: inside Below, which spans 340 to 740, and outside Above, which
  // ends at 640.
  const glm::vec2 middle(540, 960), edge(540 + 150, 960);

  EXPECT_EQ(UiHitTest(middle), above) << "drawn later, so on top";
  EXPECT_EQ(UiHitTest(edge), below) << "only the bigger one reaches there";
  EXPECT_EQ(UiHitTest({10, 10}), nullptr) << "nothing that catches";
  above->GetComponent<Button>()->interactable = false;
  EXPECT_EQ(UiHitTest(middle), above) << "a locked button still takes the press";
  above->SetActive(false);
  EXPECT_EQ(UiHitTest(middle), below) << "a hidden one never does";

  GameObject* panel = control("Panel", root, pinned({0.5f, 0.5f}, {100, 100}, {0, 0}));
  // Any control can be made to catch presses by this flag, without a Button. It still catches
  // inside its own rectangle alone, so the edge point goes to Below.
  panel->GetComponent<RectTransform>()->raycastTarget = true;
  EXPECT_EQ(UiHitTest(middle), panel);
  EXPECT_EQ(UiHitTest(edge), below);
  GameObject* popup = control("Popup", root, pinned({0.5f, 0.5f}, {100, 100}, {0, 300}));
  // The popup spans 1210 to 1310 in height, so the middle point at 960 is outside it; the backdrop
  // makes it take that press all the same.
  popup->GetComponent<RectTransform>()->backdrop = true;
  GameObject* ok = button("Ok", popup, pinned({0.5f, 0.5f}, {50, 50}, {0, 0}));
  EXPECT_EQ(UiHitTest({10, 10}), popup) << "a modal popup takes presses anywhere";
  EXPECT_EQ(UiHitTest(middle), popup);
  EXPECT_EQ(UiHitTest({540, 1260}), ok) << "its own controls are drawn over it";
}

TEST_F(CanvasTest, WhatLiesInAScrollViewIsPressedOnlyInsideItsWindow) {
  GameObject* view = control("View", &canvas->gameObject(), pinned({0.5f, 0.5f}, {400, 400}, {0, 0}));
  GameObject* content = control("Content", view, pinned({0.5f, 0.5f}, {2000, 400}, {0, 0}));
  // The link to the content is what ties it to the window: from here on, the view's rectangle
  // limits where the content's controls can be hit.
  view->AddComponent<ScrollRect>()->content = content->GetComponent<RectTransform>();
  GameObject* inside = button("Inside", content, pinned({0.5f, 0.5f}, {100, 100}, {0, 0}));
  // Its centre is 400 units right of the middle, at x = 940, while the window ends at 740. The
  // button is active and drawn in order, so the window alone keeps the press from it.
  GameObject* outside = button("Outside", content, pinned({0.5f, 0.5f}, {100, 100}, {400, 0}));
  EXPECT_EQ(UiHitTest({540, 960}), inside);
  EXPECT_EQ(UiHitTest({940, 960}), nullptr) << "scrolled out of the window";
  // After the move the two buttons span 90 to 190 and 490 to 590, so x = 700 lies inside the
  // window with no button under it.
  content->transform.localPosition.x = -400;
  EXPECT_EQ(UiHitTest({540, 960}), outside);
  EXPECT_EQ(UiHitTest({700, 960}), view) << "the view itself takes presses between its items";
}

// The pivot is 410 units from the content's left edge, so the left edge is at the window's centre
// when x is 410, and the right edge when x is 410 - 3520 = -3110. ScrollBy keeps x between these
// two.
TEST_F(CanvasTest, ADragNeverTakesTheContentOffTheWindowsCentre) {
  GameObject* view = control("View", &canvas->gameObject(), pinned({0.5f, 0.5f}, {1080, 1300}, {0, 60}));
  GameObject* content = control("Content", view, pinned({0.5f, 0.5f}, {3520, 1300}, {0, 0}, {410.0f / 3520, 0.5f}));
  ScrollRect* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content->GetComponent<RectTransform>();
  scroll->vertical = false;
  scroll->ScrollBy({-300, 50});
  EXPECT_EQ(content->transform.localPosition, glm::vec3(-300, 0, 0)) << "sideways only";
  // From -300 this would reach 4700, and it stops at 410. The next drag starts from that stop, not
  // from the point that was asked for.
  scroll->ScrollBy({5000, 0});
  EXPECT_FLOAT_EQ(content->transform.localPosition.x, 410) << "the left edge at the centre";
  scroll->ScrollBy({-10000, 0});
  EXPECT_FLOAT_EQ(content->transform.localPosition.x, 410 - 3520) << "the right edge at the centre";
}

}  // namespace
}  // namespace cc
