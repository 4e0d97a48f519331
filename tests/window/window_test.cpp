// The game drawn in a real window (Xvfb and Mesa's software GL in CI): a scripted start is
// played in game time, and the picture is checked where known things must show — world points
// projected through the camera, canvas controls by their rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <vector>

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include "ads/admob_manager.h"
#include "app/desktop.h"
#include "app/game_app.h"
#include "app/test_ad_screen.h"
#include "app/screenshot.h"
#include "app/window_renderer.h"
#include "backends/gl/gl_frame.h"
#include "backends/gl/renderer.h"
#include "backends/sdl/sdl_window.h"
#include "engine/canvas.h"
#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "engine/input.h"
#include "engine/input_field.h"
#include "engine/rect.h"
#include "engine/ui.h"
#include "platform/application.h"
#include "platform/engine.h"
#include "scenes/art.h"
#include "scenes/scenes.h"
#include "core/paths.h"
#include "window_picture.h"

namespace cc {
namespace {

constexpr int kWidth = 540, kHeight = 960;

class WindowTest : public ::testing::Test, protected WindowPicture {
 protected:
  /// The window's size in pixels; a test of other shapes picks its own.
  virtual std::pair<int, int> windowSize() const { return {kWidth, kHeight}; }
  void SetUp() override {
    std::string error;
    const auto [w, h] = windowSize();
    ASSERT_TRUE(window_.open(w, h, &error)) << error;

    auto dir = makeFreshDirectory("catcrew-window");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    AppOptions options;
    options.dataDir = dir_;
    ASSERT_TRUE(app_.init(options, &error)) << error;
    app_.prefs().setInt("version", 4);
    app_.prefs().setInt("loading", 0);  // straight into the town, no boot splash
    picture_ = std::make_unique<WindowRenderer>(app_);
    ASSERT_TRUE(picture_->init(&error)) << error;
    int drawnW = 0, drawnH = 0;
    window_.drawableSize(&drawnW, &drawnH);
    picture_->resize(drawnW, drawnH);
    app_.boot();
    ASSERT_TRUE(app_.runtime().loadNow(kGameSceneIndex));
  }
  void TearDown() override {
    picture_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void seconds(double s) {
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) app_.runtime().frame(1.0 / 60);
  }
  /// Draws the scene as it stands and reads the window back (rows bottom first, as Screen counts).
  void snap() {
    picture_->draw();
    readFrame(window_);
  }
  /// Share of the pixels within `radius` of where the world point shows that `is` accepts.
  double shareAround(glm::vec3 world, int radius, const std::function<bool(Rgb)>& is) const {
    glm::vec3 s = Camera::main()->WorldToScreenPoint(world);
    EXPECT_GT(s.z, 0);
    const glm::vec4 box{s.x - static_cast<float>(radius), s.y - static_cast<float>(radius), s.x + static_cast<float>(radius),
                        s.y + static_cast<float>(radius)};
    return count(box, is) / std::pow(2.0 * radius + 1, 2);
  }
  /// The pixel box of a canvas control: its place, `half` canvas units either way.
  glm::vec4 controlBox(const char* name, glm::vec2 half) {
    GameObject* o = app_.runtime().findObject(name, true);
    EXPECT_NE(o, nullptr) << name;
    if (!o) return glm::vec4(0);
    glm::vec2 c = ScreenRect(*o).center();
    float s = canvasScale(width_, height_);
    return {c.x - half.x * s, c.y - half.y * s, c.x + half.x * s, c.y + half.y * s};
  }
  /// Pixels of the house's walls (warm white) in the house's part of the screen.
  int wallPixels() const {
    glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
    for (float x : {0.58f, 0.92f})
      for (float y : {0.0f, 0.3f})
        for (float z : {-0.17f, 0.17f}) {
          glm::vec3 s = Camera::main()->WorldToScreenPoint({x, y, z});
          box = {std::min(box.x, s.x), std::min(box.y, s.y), std::max(box.z, s.x), std::max(box.w, s.y)};
        }
    return count(box, isWall);
  }

  static bool isGrass(Rgb c) { return c.g > c.r + 10 && c.g > c.b + 25; }
  static bool isSand(Rgb c) { return c.r > 190 && c.g > 160 && c.b > 100 && c.b < 200 && c.r - c.g < 35 && c.r > c.b + 40; }
  static bool isCubeTint(Rgb c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return !isSand(c) && hi - lo > 45;
  }
  static bool isOrangeCoat(Rgb c) { return c.r > 150 && c.r - c.g > 35 && c.r - c.b > 80; }
  static bool isStone(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40 && c.g > 120; }
  static bool isWall(Rgb c) { return c.r > 225 && c.g > 205 && c.b > 175 && c.r - c.b < 60; }
  static bool isGreyCard(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 25 && c.g > 120 && c.g < 235; }
  static bool isGreenCard(Rgb c) { return c.g > c.r + 40 && c.g > c.b + 30; }
  static bool isInk(Rgb c) { return std::abs(c.r - 0x2D) + std::abs(c.g - 0x31) + std::abs(c.b - 0x42) < 70; }
  static bool isWhite(Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; }

  SdlWindow window_;  // first: the context outlives the app's renderer and assets
  GameApp app_;
  std::unique_ptr<WindowRenderer> picture_;
  std::filesystem::path dir_;
};

TEST_F(WindowTest, TheTownAndItsControlsShowWhereTheyStand) {
  seconds(6);  // the pile has fallen and the first cat walks
  snap();
  ASSERT_EQ(Screen::width(), kWidth) << "Screen reports the back buffer";

  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_GT(shareAround({0.75f, 0.01f, 0.0f}, 3, isStone), 0.6) << "the house's stone base";
  EXPECT_GT(shareAround({1.2f, 0.0f, -0.3f}, 4, isGrass), 0.8) << "grass beyond the yard";
  EXPECT_GT(shareAround({-0.2f, 0.0f, 0.45f}, 4, isSand), 0.8) << "the sandy yard";

  int cubesSeen = 0, cubes = 0;
  for (GameObject* cube : app_.runtime().objectsWithTag("cube"))
    if (cube->transform.position().y < 0.05f && cubes < 8) {
      ++cubes;
      cubesSeen += shareAround(cube->transform.position(), 1, isCubeTint) > 0.5 ? 1 : 0;
    }
  ASSERT_GT(cubes, 3) << "the pile has fallen";
  EXPECT_GE(cubesSeen * 4, cubes * 3) << "wooden blocks where the pile's cubes lie";

  const CatController* cat = nullptr;
  app_.runtime().forEachComponent([&](Component& c) {
    if (!cat) cat = dynamic_cast<CatController*>(&c);
  });
  ASSERT_NE(cat, nullptr);
  EXPECT_GT(shareAround(cat->transform().position() + glm::vec3(0, 0.035f, 0), 1, isOrangeCoat), 0.3)
      << "the first cat's orange tabby coat";

  // Nothing is affordable at the start: BT1's card is grey, its price written on it.
  const glm::vec4 card = controlBox("BT1", {90, 30});
  EXPECT_GT(count({card.x, card.y, card.x + 12, card.w}, isGreyCard), 100) << "the card's left edge";
  const glm::vec4 price = controlBox("UI_speed_price", {90, 30});
  EXPECT_GT(count(price, isWhite), 15) << "the price's letters";
  EXPECT_GT(count(price, isInk), 15) << "their outline";
  const glm::vec4 money = controlBox("UI_money", {120, 40});
  EXPECT_GT(count(money, isWhite), 20) << "the money";
  EXPECT_GT(count(controlBox("UI_cats_icon", {28, 28}), isOrangeCoat), 60) << "a cat's head says whose count is under it";
  EXPECT_GT(count(controlBox("UI_cats_num", {40, 25}), isWhite), 8) << "the count";

  // The test banner along the bottom, marked as such.
  ASSERT_TRUE(app_.ads().bannerVisible());
  const glm::vec4 banner{0, 2, static_cast<float>(width_ - 1), 30};
  EXPECT_GT(count(banner, [](Rgb c) { return c.b > 225 && c.r > 200 && c.r < 235; }), width_ * 10) << "the banner's face";
  EXPECT_GT(count({width_ / 2.0f - 60, 2, width_ / 2.0f + 60, 60}, isWhite), 20) << "\"Test ad\" on it";

  gm->money = 100000;
  gm->UpgradeCheck();
  seconds(0.5);
  snap();
  EXPECT_GT(count({card.x, card.y, card.x + 12, card.w}, isGreenCard), 100) << "affordable now: green";
}

TEST_F(WindowTest, LevelZeroDrawsAHalfSizeBackBufferWithoutShadowsScaledToTheWindow) {
  // A phone at 20 frames a second, starting from the stored level 1: the governor's first check
  // (5 s in) steps down to 0, which halves the screen and turns the sun's shadows off.
  app_.prefs().setInt("QualityIndex", 1);
  auto slowSeconds = [&](double s) {
    for (long i = 0, n = std::lround(s * 20); i < n; ++i) app_.runtime().frame(1.0 / 20);
  };
  slowSeconds(1);
  snap();
  const gl::RenderCounters& drawn = picture_->renderer().counters();
  EXPECT_TRUE(drawn.lastShadowPass) << "the engine's starting quality has shadows";
  EXPECT_EQ(drawn.lastWidth, kWidth);
  EXPECT_EQ(drawn.lastHeight, kHeight);

  slowSeconds(4.5);
  ASSERT_EQ(QualitySettings::GetQualityLevel(), 0);
  const uint64_t shadowPasses = drawn.shadowPasses, frames = drawn.frames;
  snap();
  snap();
  EXPECT_EQ(drawn.frames, frames + 2);
  EXPECT_EQ(drawn.shadowPasses, shadowPasses) << "no shadow pass at level 0";
  EXPECT_EQ(drawn.lastWidth, kWidth / 2);
  EXPECT_EQ(drawn.lastHeight, kHeight / 2);
  EXPECT_EQ(Screen::width(), kWidth / 2) << "Screen reports the back buffer";
  EXPECT_EQ(picture_->lastFrame().view.width, kWidth / 2);

  // The window keeps its size and the half-size picture fills it: grass where the camera puts it,
  // at twice the back buffer's pixels.
  ASSERT_EQ(width_, kWidth);
  ASSERT_EQ(height_, kHeight);
  const glm::vec3 grass = Camera::main()->WorldToScreenPoint({1.2f, 0.0f, -0.3f});
  const glm::vec4 box{2 * grass.x - 8, 2 * grass.y - 8, 2 * grass.x + 8, 2 * grass.y + 8};
  EXPECT_GT(count(box, isGrass), 17 * 17 * 8 / 10) << "grass beyond the yard, scaled up";
  EXPECT_GT(count({0, 0, static_cast<float>(width_ - 1), static_cast<float>(height_ - 1)},
                  [](Rgb c) { return c.r + c.g + c.b > 0; }),
            width_ * height_ * 99 / 100)
      << "nothing left undrawn";
}

TEST_F(WindowTest, TheSunsShadowFallsAlikeOnAMapCroppedToTheCastersAndOnTheWholeMap) {
  // The town a few seconds in: the pile has fallen and the cats walk. The shadow map is drawn only
  // as large as the casters need, on the whole map's texel grid, so the picture is the same as
  // when casters at the far corners of the sun's square make it the whole map.
  seconds(5);
  snap();
  gl::Renderer& renderer = picture_->renderer();
  const DrawList list = picture_->lastFrame();
  renderer.render(list, width_, height_);
  EXPECT_LT(renderer.counters().lastShadowSide, 2048) << "the casters stand in part of the map";
  readFrame(window_);
  const std::vector<uint8_t> cropped = pixels_;

  DrawList wide = list;
  auto caster = std::find_if(wide.opaque.begin(), wide.opaque.end(), [](const MeshBatch& b) { return b.castsShadow; });
  ASSERT_NE(caster, wide.opaque.end());
  // Deep under the ground, where the sun's square has its corners: they shade nothing seen.
  const glm::mat4 toWorld = glm::inverse(wide.view.sunViewProjection);
  for (glm::vec2 corner : {glm::vec2(-0.97f, -0.97f), glm::vec2(0.97f, 0.97f)}) {
    MeshInstance buried = caster->instances.front();
    const glm::vec4 at = toWorld * glm::vec4(corner, 0.9f, 1.0f);
    buried.model = glm::translate(glm::mat4(1.0f), glm::vec3(at) / at.w);
    caster->instances.push_back(buried);
  }
  renderer.render(wide, width_, height_);
  EXPECT_EQ(renderer.counters().lastShadowSide, 2048);
  readFrame(window_);
  size_t differ = 0;
  for (size_t i = 0; i < pixels_.size(); ++i) differ += pixels_[i] != cropped[i] ? 1 : 0;
  // The crop's matrix rounds differently in its last bits: a texel's edge may fall the other way
  // on a pixel or two, no more.
  EXPECT_LE(differ, 50u) << "the cropped map shades as the whole one";
  EXPECT_GT(count({0, 0, static_cast<float>(width_ - 1), static_cast<float>(height_ - 1)}, isSand), width_ * height_ / 10)
      << "the town is drawn";
}

TEST_F(WindowTest, TheHouseStandsTallerAfterDeliveries) {
  seconds(1);
  snap();
  const int before = wallPixels();
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  app_.setAutoplay(true);
  for (int i = 0; i < 600 && gm->house_units < 12; ++i) seconds(0.5);
  ASSERT_GE(gm->house_units, 12) << "the bot delivered";
  app_.setAutoplay(false);
  snap();
  const int after = wallPixels();
  EXPECT_GT(after, before + 150) << "walls risen from " << before << " to " << after << " pixels at "
                                 << gm->house_units << " units";
}

TEST_F(WindowTest, PopupsDrawOverADimmedTownAndTheMapShowsItsWorlds) {
  seconds(2);
  snap();
  const Rgb corner = at(20, height_ / 2);
  struct Panel {
    const char* show;  // the object made active
    const char* centre;  // where the panel's white must show
  };
  const Panel panels[] = {{"SettingsMenu", "SettingsMenu"}, {"RewardedContinue", "RewardedContinue"}};
  for (const Panel& p : panels) {
    GameObject* panel = app_.runtime().findObject(p.show, true);
    ASSERT_NE(panel, nullptr) << p.show;
    panel->SetActive(true);
    snap();
    const glm::vec4 middle = controlBox(p.centre, {20, 20});
    EXPECT_GT(count({middle.x - 150, middle.y, middle.x - 130, middle.w}, isWhite), 100) << p.show << "'s panel";
    const Rgb dimmed = at(20, height_ / 2);
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, corner.r + corner.g + corner.b - 60) << p.show << " dims the town";
    panel->SetActive(false);
  }
  GameObject* map = app_.runtime().findObject("WorldsUI", true);
  map->SetActive(true);
  seconds(0.1);
  snap();
  const glm::vec4 title = controlBox("Title", {150, 40});
  EXPECT_GT(count(title, isWhite), 30) << "WORLD 1 under the first picture";
  EXPECT_GT(count(controlBox("MapCloseButton", {40, 40}), [](Rgb c) { return c.r > c.g + 60; }), 200) << "the red close";
}

/// The player's mouse as SDL reports it to the window: events pushed on SDL's queue, which the
/// window's own loop (DesktopLoop, as the game runs it) pumps into the game, one 60th of a second
/// of game time per frame, each frame drawn.
class WindowMouseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    loop_ = std::make_unique<DesktopLoop>(app_, window_, *picture_);
    // Every frame is drawn, as in the game; at the cheapest quality, so that the software GL keeps up.
    QualitySettings::SetQualityLevel(0, true);
    WindowRenderer* picture = picture_.get();
    app_.runtime().addRenderHook([picture] { picture->draw(); });
  }
  void TearDown() override {
    loop_.reset();
    WindowTest::TearDown();
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(loop_->step(1.0 / 60), DesktopLoop::Step::Ran);
  }
  /// A screen pixel (from the bottom left, back-buffer pixels) in the window's own coordinates.
  static SDL_Point toWindow(glm::vec2 screen) {
    int w = 0, h = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
    return {static_cast<int>(screen.x / static_cast<float>(Screen::width()) * static_cast<float>(w)),
            static_cast<int>((1 - screen.y / static_cast<float>(Screen::height())) * static_cast<float>(h))};
  }
  static void push(Uint32 type, glm::vec2 screen) {
    const SDL_Point p = toWindow(screen);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
      e.motion.x = p.x;
      e.motion.y = p.y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = p.x;
      e.button.y = p.y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  /// A click: down and up on the same pixel, then two frames for the game to act on it.
  void click(glm::vec2 screen) {
    push(SDL_MOUSEBUTTONDOWN, screen);
    frames(1);
    push(SDL_MOUSEBUTTONUP, screen);
    frames(2);
  }
  glm::vec2 centreOf(const char* name) {
    GameObject* o = app_.runtime().findObject(name, true);
    EXPECT_NE(o, nullptr) << name;
    return o ? ScreenRect(*o).center() : glm::vec2(0);
  }

  std::unique_ptr<DesktopLoop> loop_;
};

/// The mouse in a portrait and a landscape window: each control is pressed where it is drawn.
class WindowMouseShapeTest : public WindowMouseTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  std::pair<int, int> windowSize() const override { return GetParam(); }
};

TEST_P(WindowMouseShapeTest, ClicksBuyTapACatAndDragTheMapHiddenOrLockedControlsIgnoreThem) {
  // No video ever loads, so the offers stay hidden until shown here.
  app_.ads().setFill(LocalAdsSdk::Format::Rewarded, false);
  frames(360);  // the pile has fallen and the first cat walks
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  Text* level = gm->bt1_level.get();
  ASSERT_NE(level, nullptr);

  // Nothing is affordable yet: BT1 cannot be pressed, and a click on it buys nothing.
  ASSERT_FALSE(gm->BT1->interactable);
  click(centreOf("BT1"));
  EXPECT_EQ(gm->speed, 1) << "a locked card ignores the click";
  EXPECT_EQ(level->text, "1");

  // The double-profit offer is hidden: a click on its place asks for no video; shown, it does.
  AdmobManager* ads = AdmobManager::Instance.get();
  ASSERT_NE(ads, nullptr);
  GameObject* offer = app_.runtime().findObject("DoubleProfitButton", true);
  ASSERT_FALSE(offer->activeSelf());
  ads->item = -1;
  const glm::vec2 offerAt = centreOf("DoubleProfitButton");
  click(offerAt);
  EXPECT_EQ(ads->item, -1) << "a hidden offer ignores the click";
  offer->SetActive(true);
  frames(1);
  click(offerAt);
  EXPECT_EQ(ads->item, 1) << "the shown offer asks for the double-profit video";
  offer->SetActive(false);

  // Money enough: BT1 turns affordable and a click buys a speed level.
  gm->money = 100000;
  gm->UpgradeCheck();
  frames(30);
  click(centreOf("BT1"));
  EXPECT_EQ(gm->speed, 2);
  EXPECT_EQ(level->text, "2") << "bt1_level rose";

  // A click on the first cat, where no control covers it, taps it.
  CatController* cat = nullptr;
  app_.runtime().forEachComponent([&](Component& c) {
    if (!cat) cat = dynamic_cast<CatController*>(&c);
  });
  ASSERT_NE(cat, nullptr);
  glm::vec2 catAt{0};
  for (int tries = 0; tries < 120; ++tries) {
    const glm::vec3 s = Camera::main()->WorldToScreenPoint(cat->transform().position() + glm::vec3(0, 0.03f, 0));
    catAt = {s.x, s.y};
    if (s.z > 0 && !UiHitTest(catAt) && cat->cooldown) break;
    frames(1);
  }
  ASSERT_TRUE(cat->cooldown);
  const float speedBefore = cat->catSpeed;
  push(SDL_MOUSEBUTTONDOWN, catAt);
  frames(1);
  EXPECT_FALSE(cat->cooldown) << "the cat was tapped";
  EXPECT_FLOAT_EQ(cat->catSpeed, speedBefore * 2) << "and runs";
  push(SDL_MOUSEBUTTONUP, catAt);
  frames(1);

  // The map button opens the map; a drag to the left across it scrolls it toward the next world.
  click(centreOf("PauseGame"));
  frames(30);
  GameObject* map = app_.runtime().findObject("WorldsUI", true);
  ASSERT_TRUE(map->activeInHierarchy()) << "the map opened";
  GameObject* content = app_.runtime().findObject("Content", true);
  const float before = content->transform.localPosition.x;
  const glm::vec2 from = centreOf("ScrollView");
  push(SDL_MOUSEBUTTONDOWN, from);
  frames(1);
  for (int step = 1; step <= 6; ++step) {
    push(SDL_MOUSEMOTION, from - glm::vec2(25.0f * static_cast<float>(step), 0));
    frames(1);
  }
  EXPECT_LT(content->transform.localPosition.x, before - 200) << "the content follows the drag";
  push(SDL_MOUSEBUTTONUP, from - glm::vec2(150, 0));
  frames(2);
  EXPECT_TRUE(map->activeInHierarchy()) << "a drag is not a click on the world it began on";

  // The map's close control closes it; the gear opens the settings and their close control
  // closes them again.
  click(centreOf("MapCloseButton"));
  frames(10);
  EXPECT_FALSE(map->activeInHierarchy()) << "the map closed";
  while (app_.ads().adOpen() && app_.ads().close()) frames(6);  // the interstitial of leaving the map
  GameObject* settings = app_.runtime().findObject("SettingsMenu", true);
  click(centreOf("SettingsButton"));
  frames(30);
  ASSERT_TRUE(settings->activeInHierarchy()) << "the gear opened the settings";
  click(centreOf("SettingsCloseButton"));
  frames(10);
  EXPECT_FALSE(settings->activeInHierarchy()) << "and their close control closed them";
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowMouseShapeTest, ::testing::Values(std::pair{540, 960}, std::pair{1280, 720}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_F(WindowMouseTest, ARewardedVideoCountsDownAndItsCloseControlEndsItUnpaid) {
  // As in the window: the video plays its countdown rather than completing at once.
  app_.ads().setAutoComplete(false);
  app_.ads().setVideoSeconds(1);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  for (int i = 0; i < 20 && !(AdmobManager::Instance && AdmobManager::Instance->HasVideo()); ++i) frames(30);
  ASSERT_TRUE(AdmobManager::Instance->HasVideo());

  // Watched to its end, it pays: double profit starts.
  gm->PlayRewardVideoDoubleProfit();
  frames(2);
  ASSERT_TRUE(app_.ads().adOpen());
  snap();
  // Checked in the window's pixels, clicked in the back buffer's (which may be smaller).
  EXPECT_GT(count(TestAdScreen::closeControl(width_, height_), [](Rgb c) { return c.r > 180 && c.g > 180 && c.b > 180; }),
            200)
      << "the close control's frame and its word";
  EXPECT_GT(count({width_ * 0.3f, height_ * 0.3f - 8, width_ * 0.5f, height_ * 0.3f + 8}, [](Rgb c) {
              return c.r > 200 && c.g > 150 && c.b < 120;
            }), 300) << "the countdown's bar, still full";
  frames(62);
  EXPECT_FALSE(app_.ads().adOpen()) << "the video closed at its end";
  frames(30);
  EXPECT_TRUE(gm->doubleProfit) << "and paid";

  // The next video, closed early with a click on its close control: no reward.
  gm->doubleProfit = false;
  for (int i = 0; i < 20 && !AdmobManager::Instance->HasVideo(); ++i) frames(30);
  ASSERT_TRUE(AdmobManager::Instance->HasVideo());
  gm->PlayRewardVideoDoubleProfit();
  frames(30);
  ASSERT_TRUE(app_.ads().adOpen());
  const glm::vec4 close = TestAdScreen::closeControl(Screen::width(), Screen::height());
  click({(close.x + close.z) / 2, (close.y + close.w) / 2});
  EXPECT_FALSE(app_.ads().adOpen()) << "the click closed it";
  frames(90);
  EXPECT_FALSE(gm->doubleProfit) << "closed early, it paid nothing";
}

TEST_F(WindowMouseTest, AnOpenAdTakesTheKeyboardFromTheFieldUnderIt) {
  app_.ads().setAutoComplete(false);
  app_.ads().setVideoSeconds(1);
  auto type = [](const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_strlcpy(e.text.text, typed, sizeof(e.text.text));
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  InputField* field = GameObject::Create("Note")->AddComponent<InputField>();
  Input::Focus(field);
  type("a");
  frames(1);
  ASSERT_EQ(field->text, "a");
  ASSERT_TRUE(SDL_IsTextInputActive());

  for (int i = 0; i < 20 && !(AdmobManager::Instance && AdmobManager::Instance->HasVideo()); ++i) frames(30);
  ASSERT_TRUE(AdmobManager::Instance->HasVideo());
  GameManager::Instance->PlayRewardVideoDoubleProfit();
  frames(2);
  ASSERT_TRUE(app_.ads().adOpen());
  EXPECT_EQ(Input::focusedField(), nullptr) << "the ad took the keyboard";
  EXPECT_FALSE(SDL_IsTextInputActive()) << "and the window stopped asking for text";
  type("b");
  frames(1);
  EXPECT_EQ(field->text, "a") << "typing over the ad reaches nothing under it";
  EXPECT_EQ(Input::inputString(), "");

  frames(70);
  ASSERT_FALSE(app_.ads().adOpen());
  type("c");
  frames(1);
  EXPECT_EQ(field->text, "a") << "the field has to be pressed again to take typing";
}

TEST_F(WindowTest, TheTitleShowsTheGamesNameACatAndABigPlayButton) {
  ASSERT_TRUE(app_.runtime().loadNow(kStartSceneIndex));
  seconds(0.5);
  snap();
  GameObject* cat = app_.runtime().findObject("TitleCat", true);
  ASSERT_NE(cat, nullptr);
  EXPECT_GT(shareAround(cat->transform.position() + glm::vec3(0, 0.045f, 0), 6, isOrangeCoat), 0.5)
      << "the orange tabby of the game's own cat mesh";
  const glm::vec4 play = controlBox("LoadGame", {200, 45});
  EXPECT_GT(count(play, isWhite), 400) << "PLAY in big letters";
  EXPECT_GT(count(controlBox("LoadGame", {280, 90}), isGreenCard), 8000) << "on a big green button";
  EXPECT_GT(count(controlBox("Title", {400, 70}), isWhite), 1500) << "the game's name";
}

TEST_F(WindowTest, TheSettingsAndDebugPanelsDrawTheirControls) {
  seconds(1);
  Button* gear = app_.runtime().findObject("SettingsButton", true)->GetComponent<Button>();
  ASSERT_TRUE(gear->Press());
  seconds(0.6);  // the switches' cross-fades
  snap();
  // Sound and vibration start on (green), full screen off (grey); the title in the panels' ink.
  EXPECT_GT(count(controlBox("soundBT", {60, 20}), isGreenCard), 150) << "the sound switch, on";
  EXPECT_GT(count(controlBox("fullScreenBT", {60, 20}), isGreyCard), 150) << "the full-screen switch, off";
  EXPECT_GT(count(controlBox("SettingsTitle", {200, 30}), [](Rgb c) { return c.b > c.r + 15 && c.r < 140; }), 40)
      << "SETTINGS";
  EXPECT_GT(count(controlBox("QualityValue", {60, 30}), [](Rgb c) { return c.r < 140; }), 20) << "AUTO";

  Button* opener = app_.runtime().findObject("OpenDebug", true)->GetComponent<Button>();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(opener->Press());
  seconds(1);  // a second of frames for the graph
  snap();      // draws, and the renderer's draw calls reach the profile with the next frame
  seconds(0.5);
  snap();
  EXPECT_GT(FrameProfile::last().drawCalls, 5) << "the renderer's counter";
  const glm::vec4 graph = controlBox("FrameGraph", {400, 100});
  EXPECT_GT(count(graph, [](Rgb c) { return c.g > c.r + 40 && c.g > c.b + 30; }) +
                count(graph, [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 120; }),
            300)
      << "the frame bars, green or gold";
  EXPECT_GT(count(controlBox("AddMoney", {150, 30}), isGreenCard), 1000) << "+$1,000";
  EXPECT_GT(count(controlBox("AskReset", {150, 30}), [](Rgb c) { return c.r > c.g + 60; }), 1000) << "reset, in red";
  EXPECT_FALSE(app_.runtime().findObject("SettingsMenu", true)->activeSelf());

  ASSERT_TRUE(app_.runtime().findObject("AskReset", true)->GetComponent<Button>()->Press());
  seconds(0.1);
  snap();
  EXPECT_GT(count(controlBox("ConfirmReset", {120, 30}), [](Rgb c) { return c.r > c.g + 60; }), 800) << "ERASE";
}

TEST_F(WindowTest, ATinyOrMinimisedWindowDrawsWithoutFailing) {
  seconds(0.5);
  for (auto [w, h] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{kWidth, kHeight}}) {
    picture_->resize(w, h);
    picture_->draw();
    std::vector<uint8_t> pixels;
    std::string error;
    EXPECT_TRUE(glReadFrame(1, 1, &pixels, &error)) << w << "x" << h << ": " << error;
    EXPECT_GE(Screen::width(), 1);
  }
}

TEST_F(WindowTest, TheAtlasLeavesTheCpuOnceDrawnAndIsPaintedAgainForANewSize) {
  seconds(6);
  snap();
  const TextureHandle atlas = art::picturesTexture();
  EXPECT_TRUE(atlas->rgba.empty()) << "uploaded, the pixels are let go";
  EXPECT_TRUE(picture_->renderer().holds(*atlas));
  const uint32_t painted = atlas->version;

  // A back buffer twice as large wants the atlas at its full size: painted again, then drawn.
  picture_->resize(kWidth * 2, kHeight * 2);
  picture_->draw();
  EXPECT_FALSE(atlas->rgba.empty()) << "painted again for the larger size";
  EXPECT_GT(atlas->version, painted);
  snap();
  EXPECT_TRUE(atlas->rgba.empty()) << "and let go once uploaded";
  picture_->resize(kWidth, kHeight);
  snap();
  snap();
  const glm::vec4 card = controlBox("BT1", {90, 30});
  EXPECT_GT(count({card.x, card.y, card.x + 12, card.w}, isGreyCard), 100) << "the cards draw from the painted atlas";
  const glm::vec4 price = controlBox("UI_speed_price", {90, 30});
  EXPECT_GT(count(price, isWhite), 15) << "and the glyphs";
}

TEST_F(WindowTest, TheMoneyCatsBonusIsReadWholeOrNotAtAll) {
  seconds(1);
  GameObject* cat = app_.runtime().findObject("MoneyCat", true);
  ASSERT_NE(cat, nullptr);
  GameObject* bag = app_.runtime().findObject("Moneybag", true);
  Text* bonus = app_.runtime().findObject("Value", true)->GetComponent<Text>();
  ASSERT_NE(bonus, nullptr);
  bonus->text = "270";
  const Camera* camera = Camera::main();
  // Along the cat's walk from beyond the right edge to its seat, which is near that edge.
  const glm::vec3 home = app_.runtime().findObject("MoneyCatHome", true)->transform.position();
  const glm::vec3 seat = app_.runtime().findObject("MoneyCatTarget", true)->transform.position();
  const glm::vec3 above = bag->transform.localPosition;
  auto bagX = [&](float t) { return camera->WorldToScreenPoint(home + (seat - home) * t + above).x; };
  ASSERT_GT(bagX(0), static_cast<float>(kWidth)) << "the cat walks in from beyond the edge";
  const float em = camera->WorldToScreenPoint(seat + above + glm::vec3(0, bonus->fontSize, 0)).y -
                   camera->WorldToScreenPoint(seat + above).y;
  ASSERT_GT(em, 5);
  float lo = 0, hi = 1;  // the point of the walk where the bag is a quarter of the label inside
  for (int i = 0; i < 30; ++i) ((bagX((lo + hi) / 2) > static_cast<float>(kWidth) - em * 0.5f) ? lo : hi) = (lo + hi) / 2;
  struct Case {
    float t;
    bool shown;
    const char* where;
  };
  cat->SetActive(true);
  for (const Case& c : {Case{0, false, "beyond the edge"}, Case{lo, true, "just in"}, Case{1, true, "seated"}}) {
    cat->GetComponent<NavMeshAgent>()->Warp(home + (seat - home) * c.t);
    seconds(2.0 / 60);
    EXPECT_EQ(bonus->color.a > 0.5f, c.shown) << c.where;
    if (!c.shown) continue;
    // "270" is about two ems wide: all of it lies inside the edge.
    const glm::vec3 drawn = camera->WorldToScreenPoint(bonus->transform().position());
    EXPECT_LE(drawn.x + em, static_cast<float>(kWidth)) << c.where << ": the label stands in from the edge";
    EXPECT_LT(std::abs(drawn.y - camera->WorldToScreenPoint(bag->transform.position()).y), 2) << c.where
                                                                                              << ": level with the bag";
  }
}

/// The same game in windows of other shapes: portrait, landscape and square.
class WindowShapeTest : public WindowTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  std::pair<int, int> windowSize() const override { return GetParam(); }
};

TEST_P(WindowShapeTest, EveryPanelKeepsItsControlsOnTheScreen) {
  seconds(2);
  // Each panel as the game shows it, its parents shown with it; the town first, with no panel.
  const char* panels[] = {nullptr, "SettingsMenu", "RewardedContinue", "WorldsUI", "WinPopUp",
                          "EndPopUp", "Paused", "debugPanel", "PanelRate"};
  for (const char* name : panels) {
    std::vector<GameObject*> shown;
    if (name) {
      GameObject* panel = app_.runtime().findObject(name, true);
      ASSERT_NE(panel, nullptr) << name;
      for (GameObject* o = panel; o; o = o->transform.parent())
        if (!o->activeSelf()) shown.push_back(o);
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) (*it)->SetActive(true);
    }
    seconds(0.6);  // the panels' show animations
    while (app_.ads().adOpen() && app_.ads().close()) seconds(0.1);  // the map's interstitial, closed
    snap();
    const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    GameObject* panel = name ? app_.runtime().findObject(name, true) : nullptr;
    auto inPanel = [panel](const GameObject* o) {
      for (; o && panel; o = o->transform.parent())
        if (o == panel) return true;
      return false;
    };
    // Screen rectangles count up from the bottom edge, where the banner lies.
    float bannerTop = 0;
    for (Canvas* canvas : Canvas::InDrawOrder())
      ForEachInDrawOrder(*canvas, [&](const UiElement& e) {
        if (e.object->name == "BannerBG" && e.object->activeInHierarchy())
          bannerTop = std::max(bannerTop, e.screenRect.max().y);
      });
    int controls = 0;
    for (Canvas* canvas : Canvas::InDrawOrder())
      ForEachInDrawOrder(*canvas, [&](const UiElement& e) {
        const Button* button = e.object->GetComponent<Button>();
        if (!button || !e.object->activeInHierarchy() || !e.rect) return;
        // What a scroll view holds may lie beyond its edges until scrolled to.
        if (e.clip.width < screen.width || e.clip.height < screen.height) return;
        const Rect& r = e.screenRect;
        if (r.width <= 0 || r.height <= 0) return;
        ++controls;
        EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= screen.width + 1 && r.y + r.height <= screen.height + 1)
            << e.object->name << " at [" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "] with "
            << (name ? name : "the town") << " shown, in a " << width_ << " x " << height_ << " window";
        // A panel's own controls stay clear of the banner, which would take their presses (a
        // catcher as wide as the screen, the pause veil, lies under it by design).
        if (inPanel(e.object) && r.width < screen.width - 1) {
          EXPECT_GE(r.y, bannerTop - 1) << e.object->name << " of " << name << " runs under the banner in a " << width_
                                        << " x " << height_ << " window";
        }
      });
    EXPECT_GT(controls, 0) << (name ? name : "the town");
    for (GameObject* o : shown) o->SetActive(false);
  }
}

TEST_P(WindowShapeTest, TheTownsControlsStandApartClearOfTheBannerAndLargeEnoughToPress) {
  seconds(2);
  GameManager* gm = GameManager::Instance.get();
  ASSERT_NE(gm, nullptr);
  // Every control the town can show, shown at once: the offers and both boost markers too.
  for (const char* offer : {"DoubleProfitButton", "DoubleSpeedButton", "CatTeamButton"})
    app_.runtime().findObject(offer, true)->SetActive(true);
  Instantiate(gm->DoubleProfitFlag);
  Instantiate(gm->DoubleSpeedFlag);
  gm->money = 100000;
  gm->UpgradeCheck();  // the cards at their full size
  seconds(0.6);
  snap();
  const bool wide = width_ > height_ && Canvas::InDrawOrder().front()->landscape();
  EXPECT_EQ(wide, width_ >= 960) << "a 16:9 or 4:3 window takes the landscape arrangement, portrait and square do not";

  // What the player sees of the town's screen: the canvas's own controls and the markers.
  struct Shown {
    std::string name;
    Rect r;
  };
  std::vector<Shown> shown;
  const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  for (Canvas* canvas : Canvas::InDrawOrder())
    ForEachInDrawOrder(*canvas, [&](const UiElement& e) {
      // Pictures and buttons: a label's box is wider than its words. The banner's own strip lies
      // under it, and the closed ribbon waits past the edge.
      const GameObject* parent = e.object->transform.parent();
      const bool top = e.depth == 1 || (e.depth == 2 && parent && parent->name == "Markers");
      const Rect& r = e.screenRect;
      if (!top || !e.rect || e.object->name == "BannerBG") return;
      if (!e.object->GetComponent<Image>() && !e.object->GetComponent<Button>()) return;
      if (r.width <= 0 || r.width >= screen.width || r.x >= screen.width || r.max().x <= 0) return;
      shown.push_back({e.object->name, r});
    });
  ASSERT_GE(shown.size(), 12u);

  // The banner as the window draws it: as wide as its slot, centred on the bottom edge.
  ASSERT_TRUE(app_.ads().bannerVisible());
  const float slot = BannerSlotWidth({screen.width, screen.height});
  auto isBannerFace = [](Rgb c) { return c.b > 225 && c.r > 200 && c.r < 235; };
  const int faceX = static_cast<int>((screen.width - slot) / 2) + 6;  // clear of its words
  int bannerTop = 2;
  while (bannerTop < height_ / 3 && isBannerFace(at(faceX, bannerTop))) ++bannerTop;
  bannerTop += 2;  // its top line
  EXPECT_GT(bannerTop, 30) << "the banner is drawn";
  const Rect banner{(screen.width - slot) / 2, 0, slot, static_cast<float>(bannerTop)};
  const Rect strip = ScreenRect(*app_.runtime().findObject("BannerBG", true));
  EXPECT_NEAR(strip.height, banner.height, 3) << "the banner's backdrop is as tall as the banner: no empty band";
  EXPECT_NEAR(strip.width, banner.width, 2) << "and as wide";
  if (wide) {
    EXPECT_LE(slot, screen.width * 0.6f) << "the landscape banner keeps to the middle";
    EXPECT_EQ(count({2, 2, banner.x - 4, 12}, isBannerFace), 0) << "beside it the town shows";
  }
  auto overlap = [](const Rect& a, const Rect& b) {
    return std::min(a.max().x, b.max().x) - std::max(a.x, b.x) > 1 && std::min(a.max().y, b.max().y) - std::max(a.y, b.y) > 1;
  };
  for (size_t i = 0; i < shown.size(); ++i) {
    const Rect& r = shown[i].r;
    EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.max().x <= screen.width + 1 && r.max().y <= screen.height + 1)
        << shown[i].name << " leaves the " << width_ << " x " << height_ << " window";
    EXPECT_FALSE(overlap(r, banner)) << shown[i].name << " lies under the banner";
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(overlap(r, shown[j].r)) << shown[i].name << " and " << shown[j].name << " overlap in a " << width_
                                           << " x " << height_ << " window";
  }

  // Large enough to read and press: a card a fifth of a portrait or square window's height, more
  // of a landscape one's (a quarter at 16:9, where the portrait layout drew it at a fifth), and
  // the offers and the map button a tenth of a 16:9 window's height.
  const float cardScale = gm->BT1->transform().localScale.y;  // its pressed or locked look aside
  ASSERT_GT(cardScale, 0.5f);
  Rect bt1 = ScreenRect(gm->BT1->gameObject());
  bt1.height /= cardScale;
  const Rect offer = ScreenRect(*app_.runtime().findObject("DoubleProfitButton", true));
  const Rect map = ScreenRect(*app_.runtime().findObject("PauseGame", true));
  const bool sixteenNine = width_ * 9 >= height_ * 16;
  EXPECT_GE(bt1.height, screen.height * (sixteenNine ? 0.25f : wide ? 0.21f : 0.19f)) << "BT1";
  if (sixteenNine) {
    EXPECT_GE(offer.height, screen.height * 0.1f) << "the offers";
    EXPECT_GE(map.height, screen.height * 0.1f) << "the map button";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShapeTest,
                         ::testing::Values(std::pair{540, 960}, std::pair{960, 540}, std::pair{800, 800},
                                           std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace cc
