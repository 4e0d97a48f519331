/*
 * Pins down the frame in which a coroutine starts, resumes and ends, and what ends it early. A
 * test starts routines on a Host component, steps the runtime frame by frame, then compares
 * journal lines or counters with the expected frames. Tables of cases cover the kinds of wait, and
 * a second set crosses the ways an owner can go with what its routine waits for. The routines
 * write through raw pointers into journals and counters of the test, so no routine may resume once
 * those are out of scope.
 */
#include "engine/routine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "engine/facades.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace cc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


/// Owns routines and nothing else.
class Host : public Component {
  CC_COMPONENT(Host)
};

/// Runs `action` once, in its first Update.
class OnFirstUpdate : public Component {
  CC_COMPONENT(OnFirstUpdate)
 public:
  std::function<void(OnFirstUpdate&)> action;
  void Update() override {
    // The action is taken out before it runs, so later Updates find nothing to call. An action
    // that sets `action` again is not wiped afterwards and runs in the next Update.
    if (auto run = std::exchange(action, nullptr)) run(*this);
  }
};

// The frame count is read at the moment of the call, so the stamp tells when the line was reached;
// "@0" means before the first frame.
std::string at(const char* what) { return std::string(what) + " @" + std::to_string(Time::frameCount()); }

// The wait is taken by value because a coroutine copies its parameters into its own frame; a
// reference to a caller's temporary would dangle after the first suspension. `resumedAt` may be
// null when the caller needs just the delay.
template <class Wait>
Routine resumeOnce(Wait wait, uint64_t* resumedAt) {
  co_await wait;
  if (resumedAt) *resumedAt = Time::frameCount();
}

// Has no way out of its loop, so it ends when something stops it or its owner goes. The count goes
// up after the wait, so it holds the number of resumes.
template <class Wait>
Routine countForever(Wait wait, int* count) {
  while (true) {
    co_await wait;
    ++*count;
  }
}

Routine steps(Journal* journal) {
  journal->push_back(at("a"));
  co_await WaitFrame{};
  journal->push_back(at("b"));
  co_await WaitFrame{};
  journal->push_back(at("c"));
}

class RoutineTest : public EngineFixture {
 protected:
  // Base classes are built before members, so the fixture's runtime is there when these
  // initialisers create the object.
  GameObject* object = GameObject::Create("cat");
  Host* host = object->AddComponent<Host>();
};

TEST_F(RoutineTest, StartingRunsAtOnceToTheFirstWaitAndEachWaitFrameIsOneFrame) {
  RoutineRef ref = host->StartCoroutine(steps(&journal));
  // Read before any frame has run: the first part of the routine executes inside StartCoroutine
  // itself.
  EXPECT_THAT(take(), ElementsAre("a @0"));
  EXPECT_TRUE(ref.running());
  frames(1);
  EXPECT_THAT(take(), ElementsAre("b @1"));
  frames(1);
  EXPECT_THAT(take(), ElementsAre("c @2"));
  EXPECT_FALSE(ref.running());
  // A routine that runs off its end is dropped in that same frame, without waiting for a later
  // clean-up.
  EXPECT_EQ(rt.routineCount(), 0u);
}

// ---- Waits -------------------------------------------------------------------------------------

struct WaitCase {
  const char* name;
  float timeScale;
  bool askedInUpdate;  // asked for in the first frame's Update rather than before the first frame
  // A factory and not a ready Routine, since the coroutine has to be given the `resumedAt` of the
  // test that is running.
  std::function<Routine(uint64_t* resumedAt)> routine;
  uint64_t resumesAtFrame;  // 0: not within ten seconds
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the case would be printed as raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Waits : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Waits, ResumeOnTheirFrameAtSixtyFramesPerSecond) {
  const WaitCase& c = GetParam();
  rt.setTimeScale(c.timeScale);
  uint64_t resumedAt = 0;
  // Update first runs inside frame 1, so a wait asked for there starts one frame later than one
  // asked for before the first frame.
  if (c.askedInUpdate)
    object->AddComponent<OnFirstUpdate>()->action = [&](OnFirstUpdate& self) {
      self.StartCoroutine(c.routine(&resumedAt));
    };
  else
    host->StartCoroutine(c.routine(&resumedAt));
  // Stops at the resume or after 600 frames, ten seconds at 60 per second. Zero can stand for "not
  // resumed" because a resume within a frame reads a count of at least 1.
  for (int i = 0; i < 600 && resumedAt == 0; ++i) frames(1);
  EXPECT_EQ(resumedAt, c.resumesAtFrame);
}

// The lambda keeps its own copy of the wait, since the case table outlives the expression that
// built it.
template <class Wait>
std::function<Routine(uint64_t*)> once(Wait wait) {
  return [wait](uint64_t* resumedAt) { return resumeOnce(wait, resumedAt); };
}

// A frame is 1/60 s, so 0.5 s takes 30 frames; at double speed a frame counts for 1/30 s and it
// takes 15, at half speed 60, and while paused it does not end. Asking in the first Update adds a
// frame, giving 31. Real-time waits ignore the scale and stay at 30. Zero and negative waits still
// give up one frame, even while paused. WaitEndOfFrame asked for in Update is the exception to the
// added frame: it resumes within frame 1.
INSTANTIATE_TEST_SUITE_P(
    Engine, Waits,
    ::testing::Values(WaitCase{"Frame", 1, false, once(WaitFrame{}), 1},
                      WaitCase{"FrameAskedInUpdate", 1, true, once(WaitFrame{}), 2},
                      WaitCase{"ZeroSeconds", 1, false, once(WaitSeconds{0}), 1},
                      WaitCase{"ZeroSecondsAskedInUpdate", 1, true, once(WaitSeconds{0}), 2},
                      WaitCase{"ZeroSecondsWhilePaused", 0, false, once(WaitSeconds{0}), 1},
                      WaitCase{"NegativeSeconds", 1, true, once(WaitSeconds{-1}), 2},
                      WaitCase{"TenthOfASecond", 1, false, once(WaitSeconds{0.1f}), 6},
                      WaitCase{"FifthOfASecond", 1, false, once(WaitSeconds{0.2f}), 12},
                      WaitCase{"HalfASecond", 1, false, once(WaitSeconds{0.5f}), 30},
                      WaitCase{"HalfASecondAskedInUpdate", 1, true, once(WaitSeconds{0.5f}), 31},
                      WaitCase{"OneAndAHalfSeconds", 1, false, once(WaitSeconds{1.5f}), 90},
                      WaitCase{"HalfASecondAtDoubleSpeed", 2, false, once(WaitSeconds{0.5f}), 15},
                      WaitCase{"HalfASecondAtHalfSpeed", 0.5f, false, once(WaitSeconds{0.5f}), 60},
                      WaitCase{"HalfASecondWhilePaused", 0, false, once(WaitSeconds{0.5f}), 0},
                      WaitCase{"RealTenthOfASecond", 1, false, once(WaitRealSeconds{0.1f}), 6},
                      WaitCase{"RealHalfSecondWhilePaused", 0, false, once(WaitRealSeconds{0.5f}), 30},
                      WaitCase{"RealHalfSecondAtDoubleSpeed", 2, false, once(WaitRealSeconds{0.5f}), 30},
                      WaitCase{"RealZeroSecondsAskedInUpdate", 1, true, once(WaitRealSeconds{0}), 2},
                      WaitCase{"EndOfFrame", 1, false, once(WaitEndOfFrame{}), 1},
                      WaitCase{"EndOfFrameAskedInUpdate", 1, true, once(WaitEndOfFrame{}), 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoopCase {
  const char* name;
  std::function<Routine(int* count)> routine;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class Loops : public RoutineTest, public ::testing::WithParamInterface<LoopCase> {};

// Ten frames must give exactly ten resumes. A wait asked for again during a resume belongs to the
// next frame; if a zero wait finished on the spot, countForever would spin inside StartCoroutine
// and not return.
TEST_P(Loops, ResumeOncePerFrame) {
  int count = 0;
  host->StartCoroutine(GetParam().routine(&count));
  frames(10);
  EXPECT_EQ(count, 10);
}

template <class Wait>
std::function<Routine(int*)> forever(Wait wait) {
  return [wait](int* count) { return countForever(wait, count); };
}

INSTANTIATE_TEST_SUITE_P(Engine, Loops,
                         ::testing::Values(LoopCase{"Frame", forever(WaitFrame{})},
                                           LoopCase{"ZeroSeconds", forever(WaitSeconds{0})},
                                           LoopCase{"RealZeroSeconds", forever(WaitRealSeconds{0})},
                                           LoopCase{"EndOfFrame", forever(WaitEndOfFrame{})}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait keeps the time it has already served: 15 frames make 0.25 s, the 600 paused frames add
// nothing, and 15 more complete the 0.5 s, so it resumes at 15 + 600 + 15 = 630.
TEST_F(RoutineTest, PausedScaledWaitPicksUpWhereItStoppedWhenTimeRunsAgain) {
  uint64_t resumedAt = 0;
  host->StartCoroutine(resumeOnce(WaitSeconds{0.5f}, &resumedAt));
  frames(15);
  rt.setTimeScale(0);
  frames(600);
  EXPECT_EQ(resumedAt, 0u);
  rt.setTimeScale(1);
  frames(15);
  EXPECT_EQ(resumedAt, 630u);
}

Routine untilEndOfFrame(Journal* journal) {
  journal->push_back("routine started");
  co_await WaitEndOfFrame{};
  journal->push_back("end of frame");
}

// The routine is started from Update, ahead of drawing, yet its second line comes after "render"
// with a single frame run.
TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrameAfterUpdateAndDrawing) {
  rt.addRenderHook([&] { journal.push_back("render"); });
  object->AddComponent<OnFirstUpdate>()->action = [&](OnFirstUpdate& self) {
    journal.push_back("update");
    self.StartCoroutine(untilEndOfFrame(&journal));
  };
  frames(1);
  EXPECT_THAT(take(), ElementsAre("update", "routine started", "render", "end of frame"));
}

// ---- Waiting for another routine ----------------------------------------------------------------

Routine inner(Journal* journal, float seconds) {
  journal->push_back(at("inner start"));
  // With 0 seconds there is no suspension at all, so the routine is already over when
  // StartCoroutine returns. That is how the tests get a finished routine to wait for.
  if (seconds > 0) co_await WaitSeconds{seconds};
  journal->push_back(at("inner end"));
}

Routine outer(Host* host, Journal* journal, float innerSeconds) {
  journal->push_back(at("outer start"));
  // The inner routine is started before the wait on it begins, so its first part runs nested
  // inside this one.
  co_await host->StartCoroutine(inner(journal, innerSeconds));
  journal->push_back(at("outer after"));
}

Routine awaitOther(RoutineRef other, Journal* journal) {
  co_await other;
  journal->push_back(at("released"));
}

// 0.1 s is 6 frames. The waiter goes on in the very frame the inner routine ends, with no extra
// frame for the hand-over, and both are gone by then.
TEST_F(RoutineTest, WaitingForARoutineResumesInTheFrameItEnds) {
  RoutineRef ref = host->StartCoroutine(outer(host, &journal, 0.1f));
  frames(6);
  EXPECT_THAT(take(), ElementsAre("outer start @0", "inner start @0", "inner end @6", "outer after @6"));
  EXPECT_FALSE(ref.running());
  EXPECT_EQ(rt.routineCount(), 0u);
}

// No frame is run here: the whole chain finishes inside the one StartCoroutine call.
TEST_F(RoutineTest, WaitingForARoutineThatEndsAtOnceDoesNotWait) {
  host->StartCoroutine(outer(host, &journal, 0));
  EXPECT_THAT(take(), ElementsAre("outer start @0", "inner start @0", "inner end @0", "outer after @0"));
}

// The stop comes between frames 2 and 3. The waiter is not resumed from inside StopCoroutine,
// which is why the journal is empty right after it, but in frame 3. "inner end" is missing because
// the stopped routine does not run on.
TEST_F(RoutineTest, StoppingTheAwaitedRoutineReleasesItsWaiterOnTheNextFrame) {
  RoutineRef slow = host->StartCoroutine(inner(&journal, 10));
  host->StartCoroutine(awaitOther(slow, &journal));
  take();
  frames(2);
  host->StopCoroutine(slow);
  EXPECT_THAT(take(), IsEmpty());
  frames(1);
  EXPECT_THAT(take(), ElementsAre("released @3"));
}

// ---- A routine ends with its owner ---------------------------------------------------------------

struct OwnerEnd {
  const char* name;
  bool immediate;  // hiding stops routines at once; destruction waits for the end of the frame
  std::function<void(Runtime&, GameObject& parent, GameObject& object)> end;
  std::function<void(GameObject& parent, GameObject& object)> undo;  // what would wake it, if anything
};

// The factory gets the owner that will end and a survivor on another object, so a case can wait on
// something the owner's end does not stop.
struct OwnedWait {
  const char* name;
  std::function<Routine(Host& owner, Host& survivor, int* count)> routine;
};

void PrintTo(const OwnerEnd& c, std::ostream* os) { *os << c.name; }
void PrintTo(const OwnedWait& c, std::ostream* os) { *os << c.name; }

// The awaited routine belongs to the survivor and lasts 0.05 s, about three frames. When the owner
// is hidden or destroyed on its own, that routine still finishes, and its finish must not wake
// this one.
Routine countAfterSurvivorWaits(Host* survivor, int* count) {
  while (true) {
    co_await survivor->StartCoroutine(resumeOnce(WaitSeconds{0.05f}, nullptr));
    ++*count;
  }
}

class EndsWithOwner : public ::testing::TestWithParam<std::tuple<OwnerEnd, OwnedWait>> {};

TEST_P(EndsWithOwner, AndNeverResumesAfterwards) {
  const auto& [end, wait] = GetParam();
  Runtime rt;
  rt.registerScene(0, "start", [] {});
  rt.registerScene(1, "velmora", [] {});
  // A scene has to be loaded first, so that the case that requests scene 1 has one to leave.
  ASSERT_TRUE(rt.loadNow(0));
  GameObject* parent = GameObject::Create("parent");
  GameObject* object = GameObject::Create("cat", parent);
  Host* owner = object->AddComponent<Host>();
  Host* survivor = GameObject::Create("survivor")->AddComponent<Host>();
  int count = 0;
  RoutineRef ref = owner->StartCoroutine(wait.routine(*owner, *survivor, &count));
  // 12 frames make 0.2 s, longer than the longest wait in the table. Without a resume before the
  // end, the checks afterwards would prove nothing.
  for (int i = 0; i < 12; ++i) rt.frame(1.0 / 60);
  ASSERT_GT(count, 0);

  end.end(rt, *parent, *object);
  if (end.immediate) {
    EXPECT_FALSE(ref.running());
  }
  // Hiding must freeze the count from this moment. Destruction and a scene load take effect at the
  // end of the coming frame, in which the routine may still resume, so for them the count is taken
  // again after that frame.
  int atEnd = count;
  rt.frame(1.0 / 60);
  if (end.immediate) {
    EXPECT_EQ(count, atEnd);
    // Showing the object again must not revive a routine that hiding has ended.
    if (end.undo) end.undo(*parent, *object);
  }
  EXPECT_FALSE(ref.running());
  int afterEnd = count;
  for (int i = 0; i < 120; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(count, afterEnd);
  // The two seconds just run also let a routine the survivor still had finish, so nothing at all
  // may be left.
  EXPECT_EQ(rt.routineCount(), 0u);
}

// Five ends crossed with five waits give 25 tests, named like "ObjectHiddenWhileSeconds".
INSTANTIATE_TEST_SUITE_P(
    Engine, EndsWithOwner,
    ::testing::Combine(
        ::testing::Values(
            OwnerEnd{"ObjectDestroyed", false, [](Runtime&, GameObject&, GameObject& o) { Destroy(&o); }, nullptr},
            OwnerEnd{"ParentDestroyed", false, [](Runtime&, GameObject& p, GameObject&) { Destroy(&p); }, nullptr},
            OwnerEnd{"SceneLoaded", false, [](Runtime& rt, GameObject&, GameObject&) { rt.requestLoad(1); },
                     nullptr},
            OwnerEnd{"ObjectHidden", true, [](Runtime&, GameObject&, GameObject& o) { o.SetActive(false); },
                     [](GameObject&, GameObject& o) { o.SetActive(true); }},
            OwnerEnd{"ParentHidden", true, [](Runtime&, GameObject& p, GameObject&) { p.SetActive(false); },
                     [](GameObject& p, GameObject&) { p.SetActive(true); }}),
        ::testing::Values(
            OwnedWait{"Frame", [](Host&, Host&, int* n) { return countForever(WaitFrame{}, n); }},
            OwnedWait{"Seconds", [](Host&, Host&, int* n) { return countForever(WaitSeconds{0.1f}, n); }},
            OwnedWait{"RealSeconds", [](Host&, Host&, int* n) { return countForever(WaitRealSeconds{0.1f}, n); }},
            OwnedWait{"EndOfFrame", [](Host&, Host&, int* n) { return countForever(WaitEndOfFrame{}, n); }},
            OwnedWait{"RoutineOfAnotherObject",
                      [](Host&, Host& survivor, int* n) { return countAfterSurvivorWaits(&survivor, n); }})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "While" + std::get<1>(info.param).name;
    });

Routine hidesItsOwnObject(Host* host, Journal* journal) {
  journal->push_back("a");
  co_await WaitFrame{};
  journal->push_back("b");
  // The routine is executing while its owner is hidden, so it cannot be cut off here. It carries
  // on to the next co_await, and its end takes effect there.
  host->gameObject().SetActive(false);
  journal->push_back("runs on to its next wait");
  co_await WaitFrame{};
  journal->push_back("never");
}

TEST_F(RoutineTest, HidingItsOwnObjectEndsTheRoutineAtItsNextWait) {
  RoutineRef ref = host->StartCoroutine(hidesItsOwnObject(host, &journal));
  frames(1);
  EXPECT_FALSE(ref.running());
  EXPECT_EQ(rt.routineCount(), 0u);
  // Activating the object again leaves the ended routine ended: "never" does not appear in the
  // frames that follow.
  object->SetActive(true);
  frames(3);
  EXPECT_THAT(take(), ElementsAre("a", "b", "runs on to its next wait"));
}

// Even the part before the first wait is skipped: steps() would otherwise have noted "a" during
// StartCoroutine. The returned ref is usable and reports that nothing is running.
TEST_F(RoutineTest, RoutineCannotStartOnAHiddenObject) {
  object->SetActive(false);
  RoutineRef ref = host->StartCoroutine(steps(&journal));
  EXPECT_FALSE(ref.running());
  frames(3);
  EXPECT_THAT(take(), IsEmpty());
  EXPECT_EQ(rt.routineCount(), 0u);
}

// ---- Stopping ----------------------------------------------------------------------------------

/// Says when the routine's frame is let go, with everything it held.
struct Guard {
  Journal* journal;
  const char* name;
  ~Guard() { journal->push_back(std::string(name) + " released"); }
};

Routine guardedCount(Journal* journal, const char* name, int* count) {
  // A local of a coroutine lives in its frame. The loop below has no exit, so the guard's line
  // appears when the suspended frame is destroyed from outside.
  Guard guard{journal, name};
  while (true) {
    co_await WaitFrame{};
    ++*count;
  }
}

// All three counters stand at 1 when the stop comes. Stopping `a` releases its frame at once,
// while `b` and `c` take two more frames and reach 3; `c` goes on because StopCoroutine was called
// on a component that does not own it.
TEST_F(RoutineTest, StopCoroutineStopsThatOneRoutineOfThisComponent) {
  Host* other = GameObject::Create("other")->AddComponent<Host>();
  int a = 0, b = 0, c = 0;
  RoutineRef refA = host->StartCoroutine(guardedCount(&journal, "a", &a));
  host->StartCoroutine(guardedCount(&journal, "b", &b));
  RoutineRef refC = other->StartCoroutine(guardedCount(&journal, "c", &c));
  frames(1);

  host->StopCoroutine(refA);
  host->StopCoroutine(refC);  // not this component's routine
  EXPECT_THAT(take(), ElementsAre("a released"));
  frames(2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 3);

  host->StopAllCoroutines();
  EXPECT_THAT(take(), ElementsAre("b released"));
  // The one left is the routine of `other`; stopping all is limited to the component it is called
  // on.
  EXPECT_EQ(rt.routineCount(), 1u);
}

// Both refs share a slot index, so the index alone cannot tell the routines apart: the old ref
// must read as ended and stopping it must not touch the new routine. The assertion on the index
// makes the test fail if slots stop being reused, as it would otherwise check nothing.
TEST_F(RoutineTest, StaleRoutineRefDoesNotStopTheRoutineThatReusedItsSlot) {
  RoutineRef finished = host->StartCoroutine(steps(&journal));
  frames(2);
  ASSERT_FALSE(finished.running());
  int count = 0;
  RoutineRef fresh = host->StartCoroutine(countForever(WaitFrame{}, &count));
  ASSERT_EQ(fresh.id.index, finished.id.index) << "the test needs the slot to be reused";
  EXPECT_FALSE(finished.running());
  host->StopCoroutine(finished);
  frames(2);
  EXPECT_TRUE(fresh.running());
  EXPECT_EQ(count, 2);
}

TEST_F(RoutineTest, WaitingRoutinesAreLetGoWhenTheRuntimeEnds) {
  // Declared outside the block because the guard writes to it while `scoped` is being destroyed.
  // `count` is already out of scope by then, which does no harm since releasing the routine does
  // not resume it.
  Journal released;
  {
    Runtime scoped;
    int count = 0;
    GameObject::Create("cat")->AddComponent<Host>()->StartCoroutine(guardedCount(&released, "loop", &count));
    scoped.frame(1.0 / 60);
  }
  EXPECT_THAT(released, ElementsAre("loop released"));
}

}  // namespace
}  // namespace cc
