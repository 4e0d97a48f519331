/*
 * Steps simulated frames to check the swipe detector, the status bar and the fade overlay, first
 * in small hand-built scenes and then two of these widgets inside the loaded game scene. Each
 * fixture creates the objects and wires their references; a test then posts input or calls a
 * method, runs frames, and reads the public fields. Input needs a frame after it before its effect
 * can be read. The expected timings count 60 frames to the second. Screen size, time scale and
 * language are shared state, so tests that change them put them back.
 */
#include <string>
#include <vector>

#include "game/fade_screen.h"
#include "game/game_manager.h"
#include "game/map_swipe.h"
#include "game/status_bar.h"
#include "game/swipe_control.h"
#include "game_fixture.h"
#include "platform/application.h"
#include "services/localization.h"
#include "core/log.h"

namespace cc {
namespace {

/// Log lines written while it lives.
class LogLines {
 public:
  // The listener captures `this`, so the object must stay where it was built and must exist before
  // the code whose lines it should catch.
  LogLines() {
    id_ = log::addListener([this](LogLevel level, std::string_view text) {
      lines.push_back(std::string(log::levelName(level)) + ": " + std::string(text));
    });
  }
  // Unregistering here keeps the log from calling into an object that is gone.
  ~LogLines() { log::removeListener(id_); }
  std::vector<std::string> lines;

 private:
  int id_;
};

// --- SwipeControl

class SwipeTest : public EngineFixture {
 protected:
  void SetUp() override {
    Screen::configure(1080, 1920, 2.625f);  // a threshold of 108 pixels
    swipe = GameObject::Create("Swipe")->AddComponent<SwipeControl>();
    // Runs one frame so the detector has started before the first press arrives.
    frames(1);
  }
  /// Presses at `from`, drags to `from + by` over a few frames, and keeps holding.
  void drag(glm::vec2 from, glm::vec2 by) {
    // The press gets a frame of its own, so the detector takes `from` as its start before the
    // pointer has moved.
    Input::PointerDown(from);
    frames(1);
    // The four points lie on one straight line, so the ratio of x to y is the same whichever step
    // first passes the threshold. A drag of {300, 40} is about 76 pixels long after step one and
    // 151 after step two, where it is classified.
    for (int step = 1; step <= 4; ++step) {
      Input::PointerMove(from + by * (static_cast<float>(step) / 4));
      frames(1);
    }
  }
  SwipeControl* swipe = nullptr;
};

// One row of the swipe table: a drag in pixels with positive y pointing up, and the direction it
// must give. `name` becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct SwipeCase {
  const char* name;
  glm::vec2 drag;
  SwipeDirection expected;
};

class SwipeTable : public SwipeTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTable, ADragPastATenthOfTheScreenGivesOneDirection) {
  LogLines log;
  drag({500, 900}, GetParam().drag);
  EXPECT_EQ(swipe->swipeDir, GetParam().expected);
  // Being classified and having a direction are separate things. The drag {150, 150} is about 212
  // pixels long, so it sets `isCallOnce` and writes a log line, yet its direction is None.
  const bool classified = glm::length(GetParam().drag) >= 108;
  EXPECT_EQ(swipe->isCallOnce, classified);
  if (classified) {
    // Exactly one line is expected although the finger is still down and later steps are past the
    // threshold too.
    EXPECT_EQ(log.lines, std::vector<std::string>{std::string("info: ") + swipeDirectionName(GetParam().expected)});
  } else {
    EXPECT_TRUE(log.lines.empty());
  }
}

// The rows cover both signs of each axis, the tie between the axes, and the two sides of the
// limit: 107 pixels is too short, 108 counts.
INSTANTIATE_TEST_SUITE_P(
    Drags, SwipeTable,
    ::testing::Values(SwipeCase{"right", {300, 40}, SwipeDirection::Right},
                      SwipeCase{"left", {-300, -40}, SwipeDirection::Left},
                      SwipeCase{"up", {40, 300}, SwipeDirection::Up},
                      SwipeCase{"down", {-40, -300}, SwipeDirection::Down},
                      SwipeCase{"straight_up", {0, 200}, SwipeDirection::Up},
                      SwipeCase{"straight_down", {0, -200}, SwipeDirection::Down},
                      SwipeCase{"exact_diagonal", {150, 150}, SwipeDirection::None},
                      SwipeCase{"exact_diagonal_down_left", {-150, -150}, SwipeDirection::None},
                      SwipeCase{"below_threshold", {107, 0}, SwipeDirection::None},
                      SwipeCase{"at_threshold", {108, 0}, SwipeDirection::Right}),
    [](const ::testing::TestParamInfo<SwipeCase>& info) { return info.param.name; });

TEST_F(SwipeTest, OnePressFindsOneDirectionAndTheReleaseClearsIt) {
  drag({500, 900}, {300, 0});
  ASSERT_EQ(swipe->swipeDir, SwipeDirection::Right);
  // Dragging on back the other way does not change the press's direction.
  Input::PointerMove({100, 900});
  frames(2);
  EXPECT_EQ(swipe->swipeDir, SwipeDirection::Right);
  // `diff` stays live after the direction is fixed: it is measured from the press at x = 500, so
  // 100 - 500 = -400 while the direction remains Right.
  EXPECT_FLOAT_EQ(swipe->diff.x, -400);

  Input::PointerUp(Input::mousePosition());
  frames(1);
  EXPECT_EQ(swipe->swipeDir, SwipeDirection::None);
  EXPECT_FALSE(swipe->isCallOnce);
  EXPECT_EQ(swipe->startPos, glm::vec2(0.0f));
  EXPECT_EQ(swipe->diff, glm::vec2(0.0f));

  // A second press must be able to find another direction, which shows that the release really
  // cleared the once-only flag.
  drag({500, 900}, {-300, 0});
  EXPECT_EQ(swipe->swipeDir, SwipeDirection::Left);
}

TEST_F(SwipeTest, TheThresholdFollowsTheScreenWidth) {
  // The width changes after the detector has started, so a threshold computed once at start would
  // fail here. A tenth of 540 is 54: the drag of 60 passes it but would fall short of the 108 used
  // before.
  Screen::configure(540, 960, 1.0f);
  drag({200, 400}, {60, 0});
  EXPECT_EQ(swipe->swipeDir, SwipeDirection::Right);
  Screen::configure(1080, 1920, 2.625f);
}

TEST_F(SwipeTest, TheInstanceIsTheDetectorStartedLast) {
  EXPECT_EQ(SwipeControl::instance.get(), swipe);
  GameObject* second = GameObject::Create("Second");
  SwipeControl* later = second->AddComponent<SwipeControl>();
  frames(1);
  EXPECT_EQ(SwipeControl::instance.get(), later);
  Destroy(second);
  frames(1);
  // Destroying the newest detector leaves the instance empty; it does not fall back to the first
  // one, which still exists.
  EXPECT_FALSE(SwipeControl::instance);
}

// --- StatusBar

class StatusBarTest : public EngineFixture {
 protected:
  // Builds a bar with its fill, icon and two texts. The references are all assigned before the
  // first frame runs, and the fill starts empty so that any later amount comes from the bar.
  void SetUp() override {
    std::string why;
    selectLanguage(catalogueDirectory(), "English", &why);
    GameObject* root = GameObject::Create("Bar");
    GameObject* fillObject = GameObject::Create("Fill", root);
    fill = fillObject->AddComponent<Image>();
    fill->fillAmount = 0;
    icon = GameObject::Create("Icon", root);
    bar = root->AddComponent<StatusBar>();
    bar->barProgress = fillObject;
    bar->icon = icon;
    bar->text = GameObject::Create("Text", root)->AddComponent<Text>();
    bar->LevelText = GameObject::Create("LevelText", root)->AddComponent<Text>();
    frames(1);
  }
  std::string text() const { return bar->text->text; }
  StatusBar* bar = nullptr;
  Image* fill = nullptr;
  GameObject* icon = nullptr;
};

TEST_F(StatusBarTest, AddSetsTheValueAndEasesTheFillLinearlyOverAFifthOfASecond) {
  bar->SetMaxValue(20);
  EXPECT_EQ(text(), "0/20");
  bar->Add(10);
  EXPECT_EQ(text(), "10/20");
  // Ten of 20 aims at 0.5. The ease takes 12 frames (0.2 s), so after six of them a linear one
  // stands at exactly half of that, 0.25.
  frames(6);
  EXPECT_NEAR(fill->fillAmount, 0.25f, 1e-3f);
  frames(6);
  EXPECT_NEAR(fill->fillAmount, 0.5f, 1e-3f);
  // It sets, it does not add.
  bar->Add(4);
  EXPECT_EQ(text(), "4/20");
  frames(12);
  EXPECT_NEAR(fill->fillAmount, 0.2f, 1e-3f);
}

TEST_F(StatusBarTest, AddPastTheMaximumShowsTheMaximumAndAFullBar) {
  bar->SetMaxValue(25);
  bar->Add(30);
  EXPECT_EQ(text(), "25/25");
  EXPECT_FLOAT_EQ(bar->currentValue, 25);
  // The tween aims at 1.2 and so is past full before its end; the image stops at full.
  frames(11);
  EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
  frames(10);
  EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
}

TEST_F(StatusBarTest, ResetEmptiesTheBarAtOnceAndKeepsTheOldText) {
  bar->SetMaxValue(25);
  bar->Add(12);
  frames(15);
  bar->Reset();
  EXPECT_FLOAT_EQ(fill->fillAmount, 0);
  EXPECT_FLOAT_EQ(bar->currentValue, 0);
  EXPECT_EQ(text(), "12/25");
  // These extra frames would reveal a tween that was still running and refilled the bar after the
  // reset.
  frames(15);
  EXPECT_FLOAT_EQ(fill->fillAmount, 0);
}

TEST_F(StatusBarTest, EveryAddPunchesTheIconAndLeavesItsScale) {
  bar->SetMaxValue(10);
  bar->Add(1);
  frames(1);
  EXPECT_GT(icon->transform.localScale.x, 1.0f);
  frames(5);
  // Compared exactly: the punch must end on the original scale itself, not merely close to it,
  // within six frames.
  EXPECT_EQ(icon->transform.localScale, glm::vec3(1.0f));
}

TEST_F(StatusBarTest, ValuesPrintLikeTheDefaultTextOfAFloat) {
  EXPECT_EQ(StatusBar::FormatValue(12), "12");
  EXPECT_EQ(StatusBar::FormatValue(0), "0");
  EXPECT_EQ(StatusBar::FormatValue(12.5f), "12.5");
  EXPECT_EQ(StatusBar::FormatValue(-3), "-3");
}

TEST_F(StatusBarTest, AnEmptyMaximumLeavesTheBarEmpty) {
  bar->Add(0);  // 0/0: the aim is not a number
  frames(15);
  // This comparison also fails for a NaN, so it proves that the undefined quotient never reached
  // the image.
  EXPECT_FLOAT_EQ(fill->fillAmount, 0);
  EXPECT_EQ(text(), "0/0");
}

TEST_F(StatusBarTest, TheLevelCaptionIsInThePlayersLanguage) {
  bar->SetLevel(3);
  EXPECT_EQ(bar->LevelText->text, "Level 3");
  std::string why;
  ASSERT_TRUE(selectLanguage(catalogueDirectory(), "German", &why)) << why;
  bar->SetLevel(12);
  EXPECT_EQ(bar->LevelText->text, "Stufe 12");
  // The chosen language outlives this bar, so English is selected again.
  selectLanguage(catalogueDirectory(), "English", &why);
}

// --- FadeScreen

class FadeScreenTest : public EngineFixture {
 protected:
  // Adds the image before the fade component, which looks for it on its first frame. No frame is
  // run here, so a test can still change fields; a target set before that frame is overwritten by
  // the image's alpha.
  FadeScreen* overlay(float alpha) {
    GameObject* object = GameObject::Create("Overlay");
    image = object->AddComponent<Image>();
    image->color = {0, 0, 0, alpha};
    FadeScreen* fade = object->AddComponent<FadeScreen>();
    fade->FadeRate = 6;
    return fade;
  }
  Image* image = nullptr;
};

TEST_F(FadeScreenTest, TheFirstFrameKeepsTheImagesAlphaAsTheTarget) {
  FadeScreen* fade = overlay(0.4f);
  fade->targetAlpha = 1;  // a scene value is overruled by the image
  frames(3);
  EXPECT_FLOAT_EQ(fade->targetAlpha, 0.4f);
  EXPECT_FLOAT_EQ(image->color.a, 0.4f);
}

TEST_F(FadeScreenTest, TheAlphaEasesByTheRateTimesTheFrameTime) {
  FadeScreen* fade = overlay(0);
  frames(1);
  fade->FadeIn();
  frames(1);
  EXPECT_NEAR(image->color.a, 0.1f, 1e-5f);  // 6 per second × 1/60 s of the way
  frames(1);
  EXPECT_NEAR(image->color.a, 0.19f, 1e-5f);
  // Each frame leaves nine tenths of the remaining distance, so after 300 frames nothing
  // measurable is left.
  frames(300);
  EXPECT_NEAR(image->color.a, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(image->color.r, 0);
  fade->FadeOut();
  frames(300);
  EXPECT_NEAR(image->color.a, 0.0f, 1e-4f);
}

TEST_F(FadeScreenTest, StartFadeDarkensForEightTenthsOfASecondThenClears) {
  FadeScreen* fade = overlay(0);
  frames(1);
  fade->StartFade();
  EXPECT_FLOAT_EQ(fade->targetAlpha, 1);
  // The dark phase lasts 48 frames: at 47 the target is still 1, and one frame later it is 0. By
  // then 0.9 to the power 47, about 0.007, is left of the way, hence the bound of 0.99.
  frames(47);
  EXPECT_FLOAT_EQ(fade->targetAlpha, 1);
  const float darkest = image->color.a;
  EXPECT_GT(darkest, 0.99f);
  frames(1);
  EXPECT_FLOAT_EQ(fade->targetAlpha, 0);
  frames(60);
  EXPECT_LT(image->color.a, 0.01f);
}

TEST_F(FadeScreenTest, AScaledPauseHoldsTheFade) {
  FadeScreen* fade = overlay(0);
  frames(1);
  fade->FadeIn();
  Time::SetTimeScale(0);
  // With a time scale of 0 the frame time is 0, so frames still run but each step is 0.
  frames(30);
  EXPECT_FLOAT_EQ(image->color.a, 0);
  Time::SetTimeScale(1);
}

TEST_F(FadeScreenTest, WithoutAnImageItLogsAnErrorAndStaysInert) {
  LogLines log;
  GameObject* object = GameObject::Create("Curtain");
  FadeScreen* fade = object->AddComponent<FadeScreen>();
  frames(1);
  // The first "error" is the level name that LogLines puts in front; the second belongs to the
  // message.
  EXPECT_EQ(log.lines, std::vector<std::string>{"error: Error: No image on Curtain"});
  fade->StartFade();
  // Sixty frames outlast the 0.8 s dark phase, so both halves of StartFade run without an image.
  frames(60);
  // An image added later is not picked up: the component looked once.
  Image* late = object->AddComponent<Image>();
  late->color.a = 0;
  fade->FadeIn();
  frames(30);
  EXPECT_FLOAT_EQ(late->color.a, 0);
  EXPECT_EQ(log.lines.size(), 1u);
}

// --- In the game scene

using ScreenWidgetsInGameTest = GameFixture;

TEST_F(ScreenWidgetsInGameTest, TheLevelBarFollowsTheHouse) {
  std::string why;
  selectLanguage(catalogueDirectory(), "English", &why);
  // The store has to be filled before load(), because the scene takes its starting level from it.
  store().setInt("version", 4);
  store().setInt("balloon_index", 4);
  load();
  frames(1);
  StatusBar* bar = find<StatusBar>("LevelProgress");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->LevelText->text, "Level 4");
  EXPECT_EQ(bar->text->text, "0/25");
  GameManager::Instance->AddHouseUnit();
  GameManager::Instance->AddHouseUnit();
  // Half a second outlasts the 0.2 s ease, so the fill has settled at 2/25 = 0.08.
  seconds(0.5);
  EXPECT_EQ(bar->text->text, "2/25");
  EXPECT_NEAR(bar->barProgress->GetComponent<Image>()->fillAmount, 2.0f / 25, 1e-4f);
}

TEST_F(ScreenWidgetsInGameTest, ASwipeOnTheOpenMapPagesItOneWorld) {
  Screen::configure(1080, 1920, 2.625f);
  load();
  seconds(1);
  GameObject* map = rt.findObject("WorldsUI", true);
  ASSERT_NE(map, nullptr);
  map->SetActive(true);
  frames(1);
  MapSwipe* paging = map->GetComponent<MapSwipe>();
  GameObject* content = rt.findObject("Content", true);
  const float start = content->transform.position().x;
  // A whole swipe of `dx` pixels along x, with a frame between the events so that each is seen,
  // and then time for the page to glide into place.
  auto swipe = [&](float dx) {
    Input::PointerDown({540, 900});
    frames(1);
    Input::PointerMove({540 + dx, 900});
    frames(1);
    Input::PointerUp(Input::mousePosition());
    seconds(1.5);
  };
  // While the finger is down the map follows it but no page turns; on release a swipe to the
  // left brings the next world.
  Input::PointerDown({540, 900});
  frames(1);
  Input::PointerMove({140, 900});
  seconds(0.5);
  // The 400 pixel drag is far beyond the threshold, yet the page may not turn while the finger is
  // down.
  EXPECT_EQ(paging->shownWorld, 0);
  Input::PointerUp(Input::mousePosition());
  seconds(1.5);
  EXPECT_EQ(paging->shownWorld, 1);
  const float one = content->transform.position().x;
  EXPECT_LT(one, start);
  swipe(-400);
  swipe(-400);  // there is no fourth world to page to
  EXPECT_EQ(paging->shownWorld, 2);
  swipe(400);
  EXPECT_EQ(paging->shownWorld, 1);
  // Paging back must land on the same position as before, so repeated swipes do not drift.
  EXPECT_NEAR(content->transform.position().x, one, 1e-3f);
  swipe(0.0f);  // a tap pages nothing
  EXPECT_EQ(paging->shownWorld, 1);
  Input::PointerDown({540, 900});
  frames(1);
  Input::PointerMove({560, 1400});  // up: no world lies that way
  frames(1);
  Input::PointerUp(Input::mousePosition());
  seconds(1.5);
  EXPECT_EQ(paging->shownWorld, 1);
  // The map opened from its button stops game time: the page turns at once.
  Time::SetTimeScale(0);
  Input::PointerDown({540, 900});
  frames(1);
  Input::PointerMove({940, 900});
  frames(1);
  Input::PointerUp(Input::mousePosition());
  // A single frame is enough here, unlike the 1.5 s above: with time stopped a timed glide would
  // never arrive.
  frames(1);
  EXPECT_EQ(paging->shownWorld, 0);
  EXPECT_NEAR(content->transform.position().x, start, 1e-3f);
  Time::SetTimeScale(1);
}

}  // namespace
}  // namespace cc
