/*
 * Steps scale punches and authored tweens frame by frame at 60 frames per second and checks the
 * values they leave behind. The engine tests act on the fixture's one object, advance it with
 * frames(), then read its transform or the value caught by the tween's apply callback. Durations
 * are turned into frame counts, so a test can stop one frame before an expected end and then step
 * across it. The easing tests call ApplyEase directly and need no runtime.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine_fixture.h"
#include "engine/runtime.h"

namespace cc {
namespace {

class TweenTest : public EngineFixture {
 protected:
  /// Frames of 1/60 s in `seconds`.
  static int framesIn(float seconds) { return static_cast<int>(std::lround(seconds * 60)); }

  // Member initialisers run after the EngineFixture base is built. GoogleTest makes a new fixture
  // per test, so no scale or tween carries over.
  GameObject* object = GameObject::Create("NextButton");
};

// ---- Punch -------------------------------------------------------------------------------------

struct PunchCase {
  const char* name;
  float duration;
  int vibrato;
  float elasticity;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the struct's raw bytes.
void PrintTo(const PunchCase& c, std::ostream* os) { *os << c.name; }

class PunchScale : public TweenTest, public ::testing::WithParamInterface<PunchCase> {};

TEST_P(PunchScale, SwingsAroundTheScaleOfItsFirstFrameAndEndsExactlyOnIt) {
  const PunchCase& c = GetParam();
  const glm::vec3 punch(0.2f, 0.1f, 0.0f);
  Tweens::PunchScale(*object, punch, c.duration, c.vibrato, c.elasticity);
  // Set after the call, before the tween's first frame: this is the scale it swings around.
  const glm::vec3 base(0.7f, 0.8f, 0.9f);
  object->transform.localScale = base;

  // A punch that did nothing would satisfy every bound in the loop, so real movement is checked
  // separately.
  bool moved = false;
  // Stops one frame short of the end: 0.3 s is 18 frames, so 17 run here.
  for (int i = 0; i < framesIn(c.duration) - 1; ++i) {
    frames(1);
    glm::vec3 s = object->transform.localScale;
    moved = moved || s != base;
    ASSERT_LE(s.x, base.x + punch.x + 1e-6f);
    // With elasticity 0.5, x may fall to 0.7 - 0.2 × 0.5 = 0.6; with elasticity 0 it may not go
    // below 0.7.
    ASSERT_GE(s.x, base.x - punch.x * c.elasticity - 1e-6f) << "a swing back goes at most elasticity × punch";
    ASSERT_EQ(s.z, base.z);
  }
  EXPECT_TRUE(moved);
  // One frame reaches the nominal end and one is spare for rounding in the summed frame times.
  frames(2);
  EXPECT_EQ(object->transform.localScale, base);
  EXPECT_TRUE(object->GetComponent<TweenRunner>()->punches.empty());
  // Nothing may still write to the scale once the punch has left the runner.
  frames(10);
  EXPECT_EQ(object->transform.localScale, base);
}

INSTANTIATE_TEST_SUITE_P(Engine, PunchScale,
                         ::testing::Values(PunchCase{"ButtonPress", 0.3f, 10, 1}, PunchCase{"OneSwing", 0.25f, 1, 0},
                                           PunchCase{"Soft", 0.5f, 5, 0.5f}, PunchCase{"Long", 1.5f, 4, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, SecondPunchDuringTheFirstStillEndsOnTheRestingScale) {
  const glm::vec3 rest(1.0f);
  // Presses come 4 frames apart while a punch lasts 18, so they overlap. A punch that took the
  // displaced scale as its base would end away from 1.
  for (int press = 0; press < 4; ++press) {
    Tweens::PunchScale(*object, glm::vec3(0.3f), 0.3f, 10, 1);
    frames(4);
    ASSERT_NE(object->transform.localScale, rest);
  }
  frames(30);
  EXPECT_EQ(object->transform.localScale, rest);
}

TEST_F(TweenTest, PunchHoldsStillWhileTimeIsPaused) {
  Tweens::PunchScale(*object, glm::vec3(0.3f), 0.3f, 10, 1);
  frames(3);
  const glm::vec3 held = object->transform.localScale;
  rt.setTimeScale(0);
  frames(60);
  EXPECT_EQ(object->transform.localScale, held);
  rt.setTimeScale(1);
  // Three of 18 frames ran before the pause, so 20 more cover the remaining 15.
  frames(20);
  EXPECT_EQ(object->transform.localScale, glm::vec3(1.0f));
}

TEST_F(TweenTest, KillLeavesTheScaleWhereItIs) {
  Tweens::PunchScale(*object, glm::vec3(0.3f), 0.3f, 10, 1);
  frames(3);
  const glm::vec3 held = object->transform.localScale;
  ASSERT_NE(held, glm::vec3(1.0f));
  Tweens::Kill(*object);
  frames(30);
  EXPECT_EQ(object->transform.localScale, held);
}

// ---- Authored tweens ---------------------------------------------------------------------------

struct AuthoredCase {
  const char* name;
  float duration;
  Ease ease;
};

void PrintTo(const AuthoredCase& c, std::ostream* os) { *os << c.name; }

class Authored : public TweenTest, public ::testing::WithParamInterface<AuthoredCase> {
 protected:
  // The fields are set before the first frame, and no test in this suite starts the first play
  // itself: the tween begins on its own.
  void SetUp() override {
    tween = object->AddComponent<AuthoredTween>();
    tween->from = 0.25f;
    tween->to = 1.0f;
    tween->duration = GetParam().duration;
    tween->ease = GetParam().ease;
    tween->apply = [this](float v) { value = v; };
  }
  AuthoredTween* tween = nullptr;
  // Lies outside the 0.25 to 1 range, so it cannot be mistaken for an end value if apply has not
  // run.
  float value = -1;
};

// Pins the length to the frame: 0.1 s is 6 frames, so the tween still plays after 5 and has
// stopped after 6.
TEST_P(Authored, PlaysForwardThenBackwardEachInItsDuration) {
  const int n = framesIn(GetParam().duration);
  frames(n - 1);
  EXPECT_TRUE(tween->playing());
  EXPECT_NE(value, 1.0f);
  frames(1);
  EXPECT_FALSE(tween->playing()) << "forward takes " << n << " frames";
  EXPECT_EQ(value, 1.0f);

  tween->DOPlayBackwards();
  frames(n - 1);
  EXPECT_TRUE(tween->playing());
  EXPECT_NE(value, 0.25f);
  frames(1);
  EXPECT_FALSE(tween->playing()) << "backward takes " << n << " frames";
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(tween->progress(), 0.0f);
}

// Going back takes as long as the part already played: for 0.2 s, 6 frames forward and 6 back. All
// the durations give an even n, so n / 2 loses nothing.
TEST_P(Authored, PlaysBackwardFromWhereItStands) {
  const int n = framesIn(GetParam().duration);
  frames(n / 2);
  tween->DOPlayBackwards();
  frames(n / 2 - 1);
  EXPECT_TRUE(tween->playing());
  frames(1);
  EXPECT_FALSE(tween->playing());
  EXPECT_EQ(value, 0.25f);

  tween->DORestart();
  EXPECT_EQ(value, 0.25f);
  frames(n);
  EXPECT_EQ(value, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Engine, Authored,
                         ::testing::Values(AuthoredCase{"TenthLinear", 0.1f, Ease::Linear},
                                           AuthoredCase{"FifthInQuad", 0.2f, Ease::InQuad},
                                           AuthoredCase{"HalfOutQuad", 0.5f, Ease::OutQuad},
                                           AuthoredCase{"SecondInOutSine", 1.0f, Ease::InOutSine},
                                           AuthoredCase{"TwoSecondsOutBack", 2.0f, Ease::OutBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, AuthoredTweenWithoutAutoPlayWaitsToBeToldAndHoldsWhilePaused) {
  auto* tween = object->AddComponent<AuthoredTween>();
  tween->autoPlay = false;
  tween->duration = 0.5f;
  float value = -1;
  tween->apply = [&](float v) { value = v; };
  frames(10);
  EXPECT_EQ(value, -1.0f);
  tween->DOPlayForward();
  // 15 of 30 frames is halfway, which gives 0.5 with the component's default range and ease.
  frames(15);
  EXPECT_FLOAT_EQ(value, 0.5f);
  rt.setTimeScale(0);
  frames(60);
  EXPECT_FLOAT_EQ(value, 0.5f);
  EXPECT_TRUE(tween->playing());
}

struct EaseCase {
  Ease ease;
  float atHalf;
};

void PrintTo(const EaseCase& c, std::ostream* os) { *os << "ease " << static_cast<int>(c.ease); }

class Easing : public ::testing::TestWithParam<EaseCase> {};

TEST_P(Easing, RunsFromZeroToOneThroughItsCurveAndClampsOutside) {
  const Ease ease = GetParam().ease;
  EXPECT_EQ(ApplyEase(ease, 0), 0.0f);
  EXPECT_EQ(ApplyEase(ease, 1), 1.0f);
  EXPECT_EQ(ApplyEase(ease, -2), 0.0f);
  EXPECT_EQ(ApplyEase(ease, 3), 1.0f);
  EXPECT_NEAR(ApplyEase(ease, 0.5f), GetParam().atHalf, 1e-5f);
}

// The midpoints follow from the curves: 0.5 squared is 0.25 for InQuad, and 1 - 0.25 is 0.75 for
// OutQuad. OutBack is already beyond its end value halfway through.
INSTANTIATE_TEST_SUITE_P(Engine, Easing,
                         ::testing::Values(EaseCase{Ease::Linear, 0.5f}, EaseCase{Ease::InQuad, 0.25f},
                                           EaseCase{Ease::OutQuad, 0.75f}, EaseCase{Ease::InOutSine, 0.5f},
                                           EaseCase{Ease::OutBack, 1.0876975f}));

TEST(EasingOutBack, OvershootsTheEndBeforeSettling) {
  float most = 0;
  // Samples 0 to 1 in steps of 0.01; the peak must pass 1.05 although the curve ends on 1.
  for (int i = 0; i <= 100; ++i) most = std::max(most, ApplyEase(Ease::OutBack, static_cast<float>(i) / 100));
  EXPECT_GT(most, 1.05f);
}

}  // namespace
}  // namespace cc
