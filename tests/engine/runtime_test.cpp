/*
 * Pins down what a runtime does within a frame and between frames: the order of stages, scaled and
 * real time, frame timing, scene loads, timed destruction, work posted from other threads and
 * seeded random draws. Most tests set something up, step frames and compare a journal of noted
 * calls, or counters, with what is expected. Destroy and LoadScene take effect at the end of a
 * frame, so checks stand on both sides of one. Facades such as Time and Random are given no
 * runtime and work on the current one.
 */
#include "engine/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "engine/facades.h"
#include "engine/scene.h"
#include "engine_fixture.h"

namespace cc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// The wait comes before the note, so the first line appears in the frame after the one that
// started the routine.
Routine noteEveryFrame(Journal* journal) {
  while (true) {
    co_await WaitFrame{};
    journal->push_back("routine");
  }
}

// Started during Start, this one notes its first line in that same frame, as the end of the frame
// is still ahead.
Routine noteEveryEndOfFrame(Journal* journal) {
  while (true) {
    co_await WaitEndOfFrame{};
    journal->push_back("end of frame");
  }
}

// Notes the calls it gets as "label.Call"; with `routines`, starts one routine of each kind.
class Stages : public Component {
  CC_COMPONENT(Stages)
 public:
  // The journal is held by reference and OnDestroy still writes to it, so it has to outlive the
  // component.
  Stages(Journal& journal, std::string label, bool routines = false)
      : journal_(journal), label_(std::move(label)), routines_(routines) {}
  void Awake() override { note("Awake"); }
  void Start() override {
    note("Start");
    if (!routines_) return;
    StartCoroutine(noteEveryFrame(&journal_));
    StartCoroutine(noteEveryEndOfFrame(&journal_));
  }
  void Update() override { note("Update"); }
  void OnDestroy() override { note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { note(paused ? "paused" : "resumed"); }

 private:
  void note(const char* call) { journal_.push_back(label_ + "." + call); }
  Journal& journal_;
  std::string label_;
  bool routines_;
};

using RuntimeTest = EngineFixture;

// ---- Frame order -------------------------------------------------------------------------------

TEST_F(RuntimeTest, EachFrameRunsItsStagesInOrderAndEndsWithDestructionThenTheSceneLoad) {
  rt.registerScene(0, "start", [&] {
    GameObject::Create("stages")->AddComponent<Stages>(journal, "stages", true);
    GameObject::Create("victim")->AddComponent<Stages>(journal, "victim");
  });
  rt.registerScene(1, "velmora", [&] { journal.push_back("velmora built"); });
  rt.addFixedStep([&](float) { journal.push_back("fixed"); });
  rt.addRenderHook([&] { journal.push_back("render"); });
  // loadNow builds the scene at once, without a frame; the take() after it drops the Awake lines
  // this produced.
  ASSERT_TRUE(rt.loadNow(0));
  take();

  // One fixed step to a frame of 0.02 s.
  rt.dispatchToMain([&] { journal.push_back("input"); });
  rt.frame(0.02);
  // Posted work runs after the fixed step and before Start. "routine" is missing because
  // noteEveryFrame was started in this very frame.
  EXPECT_THAT(take(), ElementsAre("fixed", "input", "stages.Start", "victim.Start", "stages.Update",
                                  "victim.Update", "render", "end of frame"));

  rt.dispatchToMain([&] { journal.push_back("input"); });
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("fixed", "input", "stages.Update", "victim.Update", "routine", "render",
                                  "end of frame"));

  // Both requests come early in the frame, yet the victim still gets its Update and the load
  // waits. The victim goes first, then the rest of the old scene, and the new scene is built last.
  rt.dispatchToMain([&] {
    journal.push_back("input");
    Destroy(GameObject::Find("victim"));
    SceneManager::LoadScene("velmora");
  });
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("fixed", "input", "stages.Update", "victim.Update", "routine", "render",
                                  "end of frame", "victim.OnDestroy", "stages.OnDestroy", "velmora built"));
  EXPECT_EQ(rt.sceneIndex(), 1);
}

struct StepCase {
  const char* name;
  float timeScale;
  int fixedSteps;  // in one second of real time at 60 frames per second
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class TimeScale : public RuntimeTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TimeScale, ScalesGameTimeAndPhysicsButNotRealTime) {
  int steps = 0;
  // The time scale changes how many steps run, not how long a step is.
  rt.addFixedStep([&](float dt) {
    EXPECT_EQ(dt, Runtime::kFixedStep);
    ++steps;
  });
  Time::SetTimeScale(GetParam().timeScale);
  frames(60);
  EXPECT_EQ(steps, GetParam().fixedSteps);
  EXPECT_NEAR(Time::time(), GetParam().timeScale, 1e-9);
  EXPECT_FLOAT_EQ(Time::deltaTime(), GetParam().timeScale / 60);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-9);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60);
  EXPECT_EQ(Time::frameCount(), 60u);
}

// 60 frames make one real second, and 50 steps at normal speed mean 0.02 s to a step. At scale 2
// the second holds 2 s of game time and 100 steps, at 0.5 it holds 25, and while paused none.
INSTANTIATE_TEST_SUITE_P(Engine, TimeScale,
                         ::testing::Values(StepCase{"Normal", 1, 50}, StepCase{"Double", 2, 100},
                                           StepCase{"Half", 0.5f, 25}, StepCase{"Paused", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeTest, TheProfileNamesTheLastFrameAndTheDrawCallsItsRendererReported) {
  EXPECT_EQ(FrameProfile::last().drawCalls, 0) << "nothing drawn before the first frame";
  // Reports ten times the frame number, so 10 and 20 show that the profile belongs to the frame
  // just finished and does not add up over frames.
  rt.addRenderHook([this] { rt.setDrawCalls(static_cast<int>(rt.frameCount()) * 10); });
  rt.frame(1.0 / 60);
  EXPECT_EQ(FrameProfile::last().drawCalls, 10);
  rt.frame(1.0 / 60);
  const FrameProfile& p = FrameProfile::last();
  EXPECT_EQ(p.drawCalls, 20);
  EXPECT_TRUE(p.measured) << "the first look switched the timing on";
  // Measured times differ from run to run, so nothing more than their sign is checked.
  for (double ms : {p.physics, p.navigation, p.components, p.render}) EXPECT_GE(ms, 0.0);
}

TEST_F(RuntimeTest, FramesAreTimedOnlyOnceSomethingLooksAtTheProfile) {
  rt.frame(1.0 / 60);
  // This look still finds an untimed frame, but it is also what switches the timing on for the
  // next one. The order of looks and frames is therefore the point of the test.
  EXPECT_FALSE(FrameProfile::last().measured) << "nobody looked while the frame ran";
  rt.frame(1.0 / 60);
  EXPECT_TRUE(FrameProfile::last().measured);
}

// A negative scale is raised to 0; time does not run backwards.
TEST_F(RuntimeTest, NegativeTimeScaleMeansPaused) {
  Time::SetTimeScale(-3);
  EXPECT_EQ(Time::timeScale(), 0.0f);
}

TEST_F(RuntimeTest, ApplicationPauseReachesActiveComponentsOnly) {
  GameObject::Create("shown")->AddComponent<Stages>(journal, "shown");
  GameObject* hidden = GameObject::Create("hidden");
  hidden->AddComponent<Stages>(journal, "hidden");
  // Hidden after its component was added, so the component exists and is skipped because it is
  // inactive.
  hidden->SetActive(false);
  take();
  rt.setApplicationPaused(true);
  rt.setApplicationPaused(false);
  EXPECT_THAT(take(), ElementsAre("shown.paused", "shown.resumed"));
}

// ---- Scenes ------------------------------------------------------------------------------------

class Scenes : public RuntimeTest {
 protected:
  // The scene holds three objects: title, its child logo, and panel. The panel is hidden before
  // its component is added, and the load test below expects no OnDestroy line from it even though
  // the object goes.
  void SetUp() override {
    rt.registerScene(0, "start", [&] {
      GameObject* title = GameObject::Create("title");
      title->AddComponent<Stages>(journal, "title");
      GameObject::Create("logo", title)->AddComponent<Stages>(journal, "logo");
      GameObject* panel = GameObject::Create("panel");
      panel->SetActive(false);
      panel->AddComponent<Stages>(journal, "panel");
    });
    rt.registerScene(1, "velmora", [&] { GameObject::Create("house")->AddComponent<Stages>(journal, "house"); });
    ASSERT_TRUE(rt.loadNow(0));
  }
};

TEST_F(Scenes, LoadingDestroysEveryObjectOfTheOldSceneAtTheEndOfTheFrameAndBuildsTheNew) {
  // A Ref does not keep its object alive; it turns false once the object is gone, which is how the
  // checks below see the destruction.
  Ref<GameObject> title = rt.findObject("title", true);
  Ref<GameObject> panel = rt.findObject("panel", true);
  GameObject::Create("stray")->AddComponent<Stages>(journal, "stray");
  // Gets the first-frame lines, Start among them, out of the way before the frame under test.
  frames(1);
  take();

  SceneManager::LoadScene("velmora");
  EXPECT_EQ(SceneManager::activeSceneIndex(), 0) << "the load waits for the end of the frame";
  EXPECT_TRUE(title);
  frames(1);
  // The old scene gets a full Update before it goes, and a parent is told before its child.
  // "stray" was made outside the scene's builder and goes as well. The new house gets its Awake in
  // this frame, but Start and Update wait for the next.
  EXPECT_THAT(take(), ElementsAre("title.Update", "logo.Update", "stray.Update", "title.OnDestroy",
                                  "logo.OnDestroy", "stray.OnDestroy", "house.Awake"));
  EXPECT_FALSE(title);
  EXPECT_FALSE(panel);
  EXPECT_EQ(rt.objectCount(), 1u);
  EXPECT_EQ(rt.sceneIndex(), 1);
  EXPECT_EQ(rt.sceneName(), "velmora");

  frames(1);
  EXPECT_THAT(take(), ElementsAre("house.Start", "house.Update"));
}

// Asking for the scene that is already active is not skipped: the old title is gone, and the count
// is 3 again and not 6.
TEST_F(Scenes, ReloadingTheSameSceneBuildsItAfresh) {
  Ref<GameObject> before = rt.findObject("title", true);
  SceneManager::LoadScene(0);
  frames(1);
  EXPECT_FALSE(before);
  ASSERT_NE(rt.findObject("title", true), nullptr);
  EXPECT_EQ(rt.objectCount(), 3u);
}

TEST_F(Scenes, UnknownScenesAreRefusedWithAnErrorAndChangeNothing) {
  int errors = 0;
  // The comparison adds 1 for an error and 0 otherwise. Three refused calls must give three
  // errors, whether asked by index, by name or for an immediate load.
  int listener = log::addListener([&](LogLevel level, std::string_view) { errors += level == LogLevel::Error; });
  EXPECT_FALSE(rt.requestLoad(7));
  EXPECT_FALSE(rt.requestLoad("nowhere"));
  EXPECT_FALSE(rt.loadNow(-1));
  frames(1);
  // Removed before the name lookups below, so whatever those log is not counted.
  log::removeListener(listener);
  EXPECT_EQ(errors, 3);
  EXPECT_EQ(rt.sceneIndex(), 0);
  EXPECT_EQ(rt.objectCount(), 3u);
  EXPECT_EQ(rt.sceneIndexOf("velmora"), 1);
  EXPECT_EQ(rt.sceneIndexOf("nowhere"), -1);
}

// ---- Timed destruction -------------------------------------------------------------------------

struct DelayCase {
  const char* name;
  float delay;
  float timeScale;
  int goneAfterFrame;  // 0: still there after ten seconds
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayedDestroy : public RuntimeTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedDestroy, GoesAfterItsDelayInScaledTime) {
  const DelayCase& c = GetParam();
  rt.setTimeScale(c.timeScale);
  GameObject* object = GameObject::Create("cube");
  object->AddComponent<Stages>(journal, "cube");
  Ref<GameObject> ref = object;
  Destroy(object, c.delay);
  int frame = 0;
  // Counts frames until the Ref turns false, with a limit of 600 so that the paused case ends too.
  while (ref && frame < 600) {
    frames(1);
    ++frame;
  }
  // An object still there is reported as 0, matching the meaning of 0 in the table.
  EXPECT_EQ(ref ? 0 : frame, c.goneAfterFrame);
  int destroyed = 0;
  // The whole journal is searched for one line, so a second OnDestroy would show as 2.
  for (const std::string& line : journal) destroyed += line == "cube.OnDestroy";
  EXPECT_EQ(destroyed, ref ? 0 : 1);
}

// Delays run in game time: 0.5 s is 30 frames at normal speed, 15 at double and 60 at half, and it
// does not pass while paused. No delay means the end of the first frame.
INSTANTIATE_TEST_SUITE_P(Engine, DelayedDestroy,
                         ::testing::Values(DelayCase{"NoDelay", 0, 1, 1}, DelayCase{"HalfASecond", 0.5f, 1, 30},
                                           DelayCase{"TenthOfASecond", 0.1f, 1, 6},
                                           DelayCase{"AtDoubleSpeed", 0.5f, 2, 15},
                                           DelayCase{"AtHalfSpeed", 0.5f, 0.5f, 60},
                                           DelayCase{"WhilePaused", 0.5f, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// 15 frames serve 0.25 s of the delay and the paused 600 serve none. After 14 more, 29 frames in
// all, the cube is still there; the 30th completes 0.5 s and removes it.
TEST_F(RuntimeTest, PausedDelayedDestroyGoesOnWhenTimeRunsAgain) {
  Ref<GameObject> cube = GameObject::Create("cube");
  Destroy(cube, 0.5f);
  frames(15);
  rt.setTimeScale(0);
  frames(600);
  ASSERT_TRUE(cube);
  EXPECT_FALSE(cube->destroying()) << "a timed destruction is not under way until it is due";
  rt.setTimeScale(1);
  frames(14);
  EXPECT_TRUE(cube);
  frames(1);
  EXPECT_FALSE(cube);
}

TEST_F(RuntimeTest, DestroyNowOverridesAPendingDelayAndDestroysOnce) {
  GameObject* object = GameObject::Create("cube");
  object->AddComponent<Stages>(journal, "cube");
  Destroy(object, 0.2f);
  Destroy(object);
  // The first delay of 0.2 s would be due at frame 12, so 30 frames are enough for a second
  // OnDestroy to show up.
  frames(30);
  // Already on its way out before its first frame, it gets none.
  EXPECT_THAT(take(), ElementsAre("cube.Awake", "cube.OnDestroy"));
  // An empty Ref is accepted, and the frame after it runs as usual.
  Destroy(Ref<GameObject>());
  frames(1);
}

// ---- Work from other threads -------------------------------------------------------------------

TEST_F(RuntimeTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadAtTheNextFrame) {
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<int> order;
  int offMain = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      rt.dispatchToMain([&, i] {
        // `order` needs no lock, although the work was posted by the worker: the callbacks run on
        // the thread that calls frames(). `i` is captured by value because the loop variable is
        // gone by then.
        order.push_back(i);
        offMain += std::this_thread::get_id() != mainThread;
        EXPECT_EQ(Time::frameCount(), 1u);
      });
  });
  // Joined before the frame, so the three posts are in the queue when it starts.
  worker.join();
  EXPECT_THAT(order, IsEmpty());
  frames(1);
  EXPECT_THAT(order, ElementsAre(0, 1, 2));
  EXPECT_EQ(offMain, 0);
}

// Work posted while posted work is running is not picked up in the same frame. The inner call
// therefore runs in frame 2, and work that keeps posting itself cannot hold up a frame.
TEST_F(RuntimeTest, WorkPostedByPostedWorkWaitsForTheFrameAfter) {
  uint64_t ranAt = 0;
  rt.dispatchToMain([&] { rt.dispatchToMain([&] { ranAt = Time::frameCount(); }); });
  frames(1);
  EXPECT_EQ(ranAt, 0u);
  frames(1);
  EXPECT_EQ(ranAt, 2u);
}

TEST_F(RuntimeTest, PostingWhileFramesRunLosesNothingAndKeepsTheOrder) {
  constexpr int kPosts = 20000;
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) rt.dispatchToMain([&, i] { seen.push_back(i); });
  });
  // Frames run while the worker is still posting. The limit on frames ends the loop if a post is
  // lost, and the size check below then fails instead of the test hanging.
  for (int frame = 0; frame < 1000000 && seen.size() < kPosts; ++frame) frames(1);
  worker.join();
  // One more frame after the join would run anything still queued, so a post that ran twice would
  // make the size too large.
  frames(1);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kPosts));
  for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

// ---- Randomness --------------------------------------------------------------------------------

std::vector<double> draws() {
  std::vector<double> out;
  for (int i = 0; i < 50; ++i) {
    out.push_back(Random::Range(0, 1000));
    out.push_back(Random::Range(-5.0f, 5.0f));
    out.push_back(Random::value());
  }
  return out;
}

TEST_F(RuntimeTest, SameSeedReplaysTheSameDraws) {
  rt.seed(42);
  std::vector<double> first = draws();
  rt.seed(42);
  EXPECT_EQ(draws(), first);
  rt.seed(43);
  EXPECT_NE(draws(), first);
  // From here the draws come from `other`: had they still come from `rt`, last seeded with 43,
  // they would not repeat the first list.
  Runtime other;
  other.seed(42);
  EXPECT_EQ(draws(), first) << "a seed replays the run in a fresh runtime too";
}

struct IntRangeCase {
  int min, max;
  std::vector<int> values;  // every value the draws must give, and nothing else
};

void PrintTo(const IntRangeCase& c, std::ostream* os) { *os << "[" << c.min << ", " << c.max << ")"; }

class IntRange : public RuntimeTest, public ::testing::WithParamInterface<IntRangeCase> {};

// Collects the distinct results and sorts them, so a value that is missing and a value out of
// range both fail the comparison. The fixed seed makes the outcome the same on each run.
TEST_P(IntRange, DrawsEveryValueFromMinUpToButExcludingMax) {
  rt.seed(7);
  std::vector<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(GetParam().min, GetParam().max);
    if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, GetParam().values);
}

// An empty range (5, 5) and a reversed one (7, 3) both give min. The last case puts max at the
// largest 32-bit int, where adding 1 to it would overflow.
INSTANTIATE_TEST_SUITE_P(Engine, IntRange,
                         ::testing::Values(IntRangeCase{0, 3, {0, 1, 2}}, IntRangeCase{-2, 2, {-2, -1, 0, 1}},
                                           IntRangeCase{5, 6, {5}}, IntRangeCase{5, 5, {5}},
                                           IntRangeCase{7, 3, {7}},
                                           IntRangeCase{2147483646, 2147483647, {2147483646}}));

struct FloatRangeCase {
  float min, max;
};

void PrintTo(const FloatRangeCase& c, std::ostream* os) { *os << "[" << c.min << ", " << c.max << "]"; }

class FloatRange : public RuntimeTest, public ::testing::WithParamInterface<FloatRangeCase> {};

TEST_P(FloatRange, StaysWithinBothEndsAndSpreadsOverTheRange) {
  rt.seed(7);
  const float lo = GetParam().min, hi = GetParam().max;
  // Starting each extreme at the opposite end lets the first draw replace both.
  float least = hi, most = lo;
  for (int i = 0; i < 5000; ++i) {
    float v = Random::Range(lo, hi);
    ASSERT_GE(v, lo);
    ASSERT_LE(v, hi);
    least = std::min(least, v);
    most = std::max(most, v);
  }
  // The draws must come within 1% of both ends: for 100 to 1000 the least has to be at most 109
  // and the most at least 991. For 2.5 to 2.5 the margin is zero and the one possible value meets
  // it.
  EXPECT_LE(least, lo + (hi - lo) * 0.01f);
  EXPECT_GE(most, hi - (hi - lo) * 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Engine, FloatRange,
                         ::testing::Values(FloatRangeCase{0, 1}, FloatRangeCase{-1, 1}, FloatRangeCase{2.5f, 2.5f},
                                           FloatRangeCase{100, 1000}));

TEST_F(RuntimeTest, ValueStaysWithinZeroAndOne) {
  rt.seed(11);
  for (int i = 0; i < 5000; ++i) {
    float v = Random::value();
    ASSERT_GE(v, 0.0f);
    // The upper end is allowed, so code that scales this value to an index has to cope with
    // exactly 1.
    ASSERT_LE(v, 1.0f);
  }
}

}  // namespace
}  // namespace cc
