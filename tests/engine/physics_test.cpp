/*
 * Drives the physics world through the runtime and checks what a game would see of it: poses,
 * speeds, sleep, contact and tap calls, ray hits and camera projections. A test builds objects
 * with colliders, lets game time pass in frames, then reads their transforms and bodies or asks
 * the world for a ray hit. Recorder components append the calls they get to one journal owned by
 * the fixture, so the order across objects can be compared as a list of strings. Physics advances
 * in steps of 0.02 s, so the length of the frames decides how many steps a test gets.
 */
#include "engine/physics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/facades.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "platform/application.h"

namespace cc {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Edge length of the test cubes in metres. A cube at rest on ground at y = 0 therefore has its
// centre at kCube / 2 = 0.015, and one stacked on it at kCube * 1.5 = 0.045.
constexpr float kCube = 0.03f;

/// Writes the contact and tap calls it gets as "label.Call:other", and runs a hook on each.
class Recorder : public Component {
  CC_COMPONENT(Recorder)
 public:
  // The journal is held by reference and shared between recorders, so it has to outlive them all.
  Recorder(std::vector<std::string>& journal, std::string label)
      : journal_(journal), label_(std::move(label)) {}
  // Runs after the call has been written down, so the journal shows the stay even when the hook
  // destroys or disables the other side. Left empty, nothing runs.
  std::function<void(Recorder&, Collider&)> onStay;
  Collision lastCollision;

  void OnTriggerEnter(Collider& other) override { note("Enter", other.gameObject().name); }
  void OnTriggerStay(Collider& other) override {
    note("Stay", other.gameObject().name);
    if (onStay) onStay(*this, other);
  }
  void OnTriggerExit(Collider& other) override { note("Exit", other.gameObject().name); }
  // Keeps a copy for later checks, and the next collision overwrites it. An empty object reference
  // is written as "?" instead of being followed.
  void OnCollisionEnter(const Collision& collision) override {
    lastCollision = collision;
    note("Collision", collision.gameObject ? collision.gameObject->name : "?");
  }
  void OnTap() override { note("Tap", ""); }

 private:
  // With label "house", call "Enter" and other "cat" the entry is "house.Enter:cat". An empty
  // other drops the colon too, which is how a tap becomes "cat.Tap".
  void note(const char* call, const std::string& other) {
    journal_.push_back(label_ + "." + call + (other.empty() ? "" : ":" + other));
  }
  std::vector<std::string>& journal_;
  std::string label_;
};

class PhysicsTest : public ::testing::Test {
 protected:
  // A frame of 1/60 s is shorter than a step of 0.02 s, so some frames run no step at all: 6
  // frames are 0.1 s, or about five steps. Tests that need a step in a given frame call
  // rt.frame(0.02) instead.
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(1.0 / 60);
  }
  /// Runs frames until `done` holds, at most `seconds` of game time; false if it never did.
  bool runUntil(const std::function<bool()>& done, double seconds) {
    // The condition is asked before each frame and once more after the last, so one that comes
    // true in the final frame still counts. For 3 seconds that is up to 180 frames and 181 calls,
    // and a condition that keeps notes of its own sees them all.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  // Hands over the entries since the last take and leaves the journal empty, so a later check sees
  // new calls alone. Tests also call it just to throw away the calls of their setup.
  std::vector<std::string> take() { return std::exchange(journal, {}); }

  /// A box at a world position. No rigidbody: static.
  GameObject* box(const std::string& name, glm::vec3 position, glm::vec3 size, GameObject* parent = nullptr) {
    // With a parent, the position is an offset from that parent: a paw at x 0.05 under a cat at x
    // -1 stands at x -0.95.
    GameObject* object = GameObject::Create(name, parent);
    object->transform.localPosition = position;
    object->AddComponent<BoxCollider>()->size = size;
    return object;
  }
  /// The ground: a static slab whose top is at y = 0.
  GameObject* ground() { return box("ground", {0, -0.5f, 0}, {4, 1, 4}); }
  // Dynamic and under gravity unless the test changes its Rigidbody, so a cube placed in the air
  // falls as soon as steps run.
  GameObject* cube(const std::string& name, glm::vec3 position) {
    GameObject* object = box(name, position, glm::vec3(kCube));
    object->AddComponent<Rigidbody>();
    return object;
  }
  /// A kinematic box the test moves by hand, as a cat is moved by its agent.
  GameObject* cat(const std::string& name, glm::vec3 position) {
    // The box is 0.08 high, so a cat at y 0.04 stands exactly on the ground, and one at y 0.05 has
    // its underside 1 cm above it.
    GameObject* object = box(name, position, {0.06f, 0.08f, 0.12f});
    object->AddComponent<Rigidbody>()->isKinematic = true;
    return object;
  }
  // May be called more than once for the same object. Both recorders then write to the same
  // journal, told apart by their labels.
  Recorder* record(GameObject* object, std::string label) {
    return object->AddComponent<Recorder>(journal, std::move(label));
  }
  // Dereferences the lookup directly, so the object must have a Rigidbody. One made by box() alone
  // does not.
  static Rigidbody& body(GameObject* object) { return *object->GetComponent<Rigidbody>(); }

  std::vector<std::string> journal;  // outlives the runtime, whose teardown may still write
  Runtime rt;
  // Initialised from rt, so it has to be declared after it.
  PhysicsWorld& physics = rt.system<PhysicsWorld>();
};

// ---- Bodies ------------------------------------------------------------------------------------

using Bodies = PhysicsTest;

TEST_F(Bodies, AFallingCubeLandsOnTheGroundAndFallsAsleepThere) {
  ground();
  GameObject* c = cube("cube", {0, 0.5f, 0});
  rt.frame(0.2);  // ten steps of free fall
  EXPECT_NEAR(body(c).velocity().y, -9.81f * 0.2f, 1e-3f);
  // Falling for 0.2 s covers roughly 0.2 m, which puts the cube near y 0.3. That is under the
  // bound but still well above the ground, so no contact has changed the speed checked above.
  EXPECT_LT(c->transform.localPosition.y, 0.35f) << "physics owns the dynamic body's transform";

  ASSERT_TRUE(runUntil([&] { return body(c).IsSleeping(); }, 3.0)) << "asleep within 3 s of the drop";
  EXPECT_NEAR(c->transform.position().y, kCube / 2, 5e-4f) << "resting on the ground, not sunk into it";
  EXPECT_NEAR(glm::length(body(c).velocity()), 0.0f, 1e-4f);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared: it is 1 just when the cube is not turned at all.
  EXPECT_NEAR(std::abs(glm::dot(c->transform.rotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-4f)
      << "landed flat";
}

// A cube at rest sleeps soon, so that a landed pile stops costing full steps; a cat standing
// still keeps being told where it stands for half a second.
TEST_F(Bodies, ACubeAtRestSleepsWithinAFifthOfASecondAKinematicBodyAfterHalfASecond) {
  ground();
  GameObject* c = cube("cube", {0, kCube / 2, 0});
  GameObject* k = cat("cat", {1, 0.04f, 0});
  // The checks fall after 5, 10, 22 and 27 steps. A fifth of a second is 10 steps and half a
  // second is 25, so the cube's change shows between the first two checks and the cat's between
  // the last two.
  rt.frame(0.1);
  EXPECT_FALSE(body(c).IsSleeping()) << "five steps still are not enough";
  EXPECT_FALSE(body(k).IsSleeping());
  rt.frame(0.1);
  EXPECT_TRUE(body(c).IsSleeping());
  EXPECT_FALSE(body(k).IsSleeping());
  rt.frame(0.24);
  EXPECT_FALSE(body(k).IsSleeping()) << "22 steps still";
  rt.frame(0.1);
  EXPECT_TRUE(body(k).IsSleeping());
}

TEST_F(Bodies, ACubeAtRestTurnedKinematicTriggerStaysAndLetsTheNextOneThrough) {
  ground();
  GameObject* first = cube("first", {0, 0.1f, 0});
  ASSERT_TRUE(runUntil([&] { return body(first).IsSleeping(); }, 3.0));
  const glm::vec3 rest = first->transform.position();
  body(first).isKinematic = true;
  first->GetComponent<BoxCollider>()->isTrigger = true;

  // Dropped straight above the first, so its way to the ground leads through the place where the
  // first one lies.
  GameObject* second = cube("second", {0, 0.3f, 0});
  record(second, "second");
  ASSERT_TRUE(runUntil([&] { return body(second).IsSleeping(); }, 3.0));
  EXPECT_EQ(first->transform.position(), rest) << "nothing moves a kinematic body but its transform";
  EXPECT_NEAR(second->transform.position().y, kCube / 2, 5e-4f) << "fell through the trigger onto the ground";
  const std::vector<std::string> calls = take();
  EXPECT_THAT(calls, Contains("second.Enter:first"));
  EXPECT_THAT(calls, Contains("second.Collision:ground"));
  EXPECT_THAT(calls, Not(Contains("second.Collision:first")));
}

struct ForceCase {
  ForceMode mode;
  float expected;  // m/s after one step of a 2 kg body pushed with 4 along x
};

class Forces : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

// The first step comes before the push, so that the new mass, gravity and drag settings are
// already in effect when it acts. The last step gets no push: were the force still acting, the
// Force case would read 0.08 instead of 0.04.
TEST_P(Forces, MoveABodyByTheirMode) {
  GameObject* c = cube("cube", {0, 1, 0});
  body(c).mass = 2;
  body(c).useGravity = false;
  body(c).angularDrag = 0;
  rt.frame(0.02);
  body(c).AddForce({4, 0, 0}, GetParam().mode);
  rt.frame(0.02);
  EXPECT_NEAR(body(c).velocity().x, GetParam().expected, 1e-4f);
  rt.frame(0.02);
  EXPECT_NEAR(body(c).velocity().x, GetParam().expected, 1e-4f) << "a force lasts one step";
}

// With 4 along x, 2 kg and a step of 0.02 s: Force gives 4 / 2 * 0.02 = 0.04, Acceleration leaves
// the mass out for 0.08, Impulse leaves the time out for 2, and VelocityChange leaves both out for
// 4.
INSTANTIATE_TEST_SUITE_P(Modes, Forces,
                         ::testing::Values(ForceCase{ForceMode::Force, 4.0f / 2 * 0.02f},
                                           ForceCase{ForceMode::Acceleration, 4.0f * 0.02f},
                                           ForceCase{ForceMode::Impulse, 4.0f / 2},
                                           ForceCase{ForceMode::VelocityChange, 4.0f}));

TEST_F(Bodies, DragTakesItsShareOffEachStepAndKinematicBodiesIgnoreForces) {
  GameObject* c = cube("cube", {0, 1, 0});
  body(c).useGravity = false;
  body(c).drag = 5;  // 10 % per step
  GameObject* k = cube("kinematic", {1, 1, 0});
  body(k).isKinematic = true;
  rt.frame(0.02);
  body(c).AddForce({1, 0, 0}, ForceMode::VelocityChange);
  body(k).AddForce({1, 0, 0}, ForceMode::VelocityChange);
  rt.frame(0.02);
  // Drag 5 over 0.02 s takes 0.1 of the speed. It already acts in the step that applies the push,
  // so 1 m/s reads 0.9 after that step and 0.81 after the next.
  EXPECT_NEAR(body(c).velocity().x, 0.9f, 1e-4f);
  rt.frame(0.02);
  EXPECT_NEAR(body(c).velocity().x, 0.81f, 1e-4f);
  EXPECT_EQ(k->transform.position(), glm::vec3(1, 1, 0));
}

TEST_F(Bodies, ASleepingCubeWakesWhenLandedOnOrPushed) {
  ground();
  GameObject* lower = cube("lower", {0, kCube / 2, 0});
  ASSERT_TRUE(runUntil([&] { return body(lower).IsSleeping(); }, 3.0));
  GameObject* upper = cube("upper", {0, 0.2f, 0});
  bool woke = false;
  ASSERT_TRUE(runUntil(
      [&] {
        // Remembered across calls, because the lower cube may have gone back to sleep by the time
        // the upper one has settled.
        woke = woke || !body(lower).IsSleeping();
        return upper->transform.position().y < 0.1f && body(upper).IsSleeping();
      },
      3.0));
  EXPECT_TRUE(woke);
  EXPECT_NEAR(upper->transform.position().y, kCube * 1.5f, 1e-3f) << "stacked, not sunk into the lower one";
  EXPECT_NEAR(lower->transform.position().y, kCube / 2, 1e-3f);

  body(lower).AddForce({0, 0, 1}, ForceMode::VelocityChange);
  // Checked before any step runs: the push itself wakes the body, not the step that follows.
  EXPECT_FALSE(body(lower).IsSleeping());
  rt.frame(0.02);
  EXPECT_GT(body(lower).velocity().z, 0.5f) << "less what friction took in the step";
}

TEST_F(Bodies, SwitchingKinematicTakesEffectAtTheNextStep) {
  GameObject* c = cube("cube", {0, 1, 0});
  frames(6);
  body(c).isKinematic = true;
  frames(1);
  // Taken once the body is held, then compared exactly after half a second. A tolerance would hide
  // a slow drift.
  const glm::vec3 held = c->transform.position();
  frames(30);
  EXPECT_EQ(c->transform.position(), held);
  EXPECT_EQ(body(c).velocity(), glm::vec3(0.0f));

  body(c).isKinematic = false;
  frames(6);
  // In 0.1 s a body starting at rest falls about 5 cm, so the margin of 1 cm leaves room for the
  // exact number of steps.
  EXPECT_LT(c->transform.position().y, held.y - 0.01f) << "dynamic again, it starts at rest and falls";
}

// With only kinematic bodies awake the step is not Bullet's own; a push left on a body that turned
// kinematic before it could act must still be dropped by that step, as Bullet's step drops it.
TEST_F(Bodies, APushLeftOnABodyThatTurnedKinematicIsDroppedByTheStep) {
  GameObject* c = cube("cube", {0, 1, 0});
  body(c).useGravity = false;
  rt.frame(0.02);
  // A Force turns into speed only when a step runs. The body becomes kinematic before that step,
  // so the push is still waiting when the step begins. Gravity is off, so any speed or movement
  // after the switch back could only come from this push.
  body(c).AddForce({0, 1000, 0}, ForceMode::Force);
  body(c).isKinematic = true;
  rt.frame(0.02);
  body(c).isKinematic = false;
  rt.frame(0.02);
  EXPECT_EQ(body(c).velocity(), glm::vec3(0.0f));
  EXPECT_EQ(c->transform.position(), glm::vec3(0, 1, 0));
}

TEST_F(Bodies, MovingTheGroundWakesWhatSleepsOnIt) {
  GameObject* g = ground();
  GameObject* c = cube("cube", {0, 0.05f, 0});
  ASSERT_TRUE(runUntil([&] { return body(c).IsSleeping(); }, 3.0));
  g->transform.localPosition.y -= 0.2f;
  // Sleep alone would be true at the first question, since the cube has not yet been woken by a
  // step. The height makes sure that it fell: it rests at -0.2 + 0.015 = -0.185, just under the
  // limit of -0.18.
  ASSERT_TRUE(runUntil([&] { return c->transform.position().y < -0.18f && body(c).IsSleeping(); }, 3.0));
  EXPECT_NEAR(c->transform.position().y, -0.2f + kCube / 2, 5e-4f);
}

// Bodies at rest are passed over while what they are made from stays as it was: a write straight
// into a field must still be seen at the next step, also the second time, after the body slept
// again, and for a static child whose parent moved.
TEST_F(Bodies, EveryDirectWriteToABodyAtRestIsSeenAtTheNextStep) {
  ground();
  GameObject* c = cube("cube", {0, kCube / 2, 0});
  GameObject* wall = box("wall", {0.5f, 0.05f, 0}, {0.02f, 0.1f, 0.1f});
  GameObject* holder = GameObject::Create("holder");
  holder->transform.localPosition = {-0.5f, 0, 0};
  GameObject* post = box("post", {0, 0.05f, 0}, {0.02f, 0.1f, 0.02f}, holder);
  BoxCollider& collider = *c->GetComponent<BoxCollider>();
  // Each entry changes one input of the body's pose or shape through the public field, with no
  // call that could announce the change. They are relative changes, so running one a second time
  // changes the value again.
  const std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"position", [&] { c->transform.localPosition.x += 0.1f; }},
      {"rotation", [&] { c->transform.localRotation *= glm::angleAxis(0.3f, glm::vec3(0, 1, 0)); }},
      {"scale", [&] { c->transform.localScale *= 1.1f; }},
      {"size", [&] { collider.size *= 1.1f; }},
      {"center", [&] { collider.center.y += 0.005f; }},
  };
  for (const auto& [what, write] : writes)
    for (int round = 0; round < 2; ++round) {
      // The body has to be asleep before each write, otherwise finding it awake afterwards would
      // prove nothing. The frames that follow let steps pass over it at rest.
      ASSERT_TRUE(runUntil([&] { return body(c).IsSleeping(); }, 3.0)) << what;
      frames(3);
      write();
      // A whole step long, so a step runs whatever fraction of one the earlier frames left over.
      rt.frame(0.02);
      EXPECT_FALSE(body(c).IsSleeping()) << what << ", write " << round + 1;
    }

  // The wall's own transform changes, while the post keeps its local one and moves with its parent
  // alone. Both are static, so no sleep state can show it and rays have to.
  wall->transform.localPosition.z += 1;
  holder->transform.localPosition.z += 1;
  rt.frame(0.02);
  // Looks straight down at z = 1, where the wall should now be. The ground lies below that spot as
  // well, so a wall left at its old place would still give a hit, but on the wrong object.
  std::optional<RaycastHit> hit = physics.Raycast({0.5f, 1, 1}, {0, -1, 0}, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), wall);
  hit = physics.Raycast({-0.5f, 1, 1}, {0, -1, 0}, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), post);
}

TEST_F(Bodies, ADynamicChildIsCarriedAlongWhenItsParentMoves) {
  GameObject* carrier = GameObject::Create("carrier");
  GameObject* c = cube("cube", {0, 0, 0});
  c->transform.SetParent(carrier, false);
  body(c).useGravity = false;
  frames(3);
  // The cube's local position stays 0 and only the parent's changes, so the move has to be noticed
  // in the world position.
  carrier->transform.localPosition = {2, 0, 0};
  frames(1);
  EXPECT_NEAR(c->transform.position().x, 2.0f, 1e-5f);
  auto hit = physics.Raycast({2, 1, 0}, {0, -1, 0}, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), c) << "the body went along, as a teleport";
}

// ---- Contacts ----------------------------------------------------------------------------------

class Contacts : public PhysicsTest {
 protected:
  // Counts the fixed steps the runtime really ran, so that tests can compare the number of stays
  // with it instead of working it out from frame times.
  Contacts() {
    rt.addFixedStep([this](float) { ++steps; });
  }
  // A static trigger reaching 0.25 to each side of the origin and from y 0 to 0.5. Cats at x -1 or
  // 1 are clear of it, and one at x 0 is inside.
  GameObject* house() {
    GameObject* object = box("house", {0, 0.25f, 0}, glm::vec3(0.5f));
    object->GetComponent<BoxCollider>()->isTrigger = true;
    return object;
  }
  long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
  }
  int steps = 0;
};

TEST_F(Contacts, ATriggerPairIsToldOncePerStepOnBothSides) {
  GameObject* h = house();
  record(h, "house");
  record(h, "house2");
  GameObject* c = cat("cat", {-1, 0.05f, 0});
  record(c, "cat");
  frames(5);
  EXPECT_THAT(take(), IsEmpty());

  c->transform.localPosition.x = 0;
  const int before = steps;
  frames(20);  // less than the sleep delay: a cat standing still longer would fall asleep
  // Steps run from the move in to the move out. Stays must match this number exactly: the step
  // that brings the enter also brings a stay, and the one that brings the exit does not.
  const int inside = steps - before;
  c->transform.localPosition.x = 1;
  frames(5);

  const std::vector<std::string> calls = take();
  for (auto [label, other] : {std::pair{"house.", "cat"}, {"house2.", "cat"}, {"cat.", "house"}}) {
    EXPECT_EQ(count(calls, label + std::string("Enter:") + other), 1) << label;
    EXPECT_EQ(count(calls, label + std::string("Stay:") + other), inside)
        << label << "every step, the first too";
    EXPECT_EQ(count(calls, label + std::string("Exit:") + other), 1) << label;
  }
  // Guards the iterator arithmetic below, which reads six entries from the front and three from
  // the back.
  ASSERT_GE(calls.size(), 9u);
  // Both sides get their enter before either gets a stay. The house's recorders come first, in the
  // order they were added, then the cat's.
  EXPECT_THAT(std::vector(calls.begin(), calls.begin() + 6),
              ElementsAre("house.Enter:cat", "house2.Enter:cat", "cat.Enter:house", "house.Stay:cat",
                          "house2.Stay:cat", "cat.Stay:house"));
  EXPECT_THAT(std::vector(calls.end() - 3, calls.end()),
              ElementsAre("house.Exit:cat", "house2.Exit:cat", "cat.Exit:house"));
}

TEST_F(Contacts, ACatThatCrossesATriggerWithinOneStepIsStillTold) {
  house();
  GameObject* c = cat("cat", {-1, 0.05f, 0});
  record(c, "cat");
  rt.frame(0.02);
  c->transform.localPosition.x = 0;
  rt.frame(0.02);
  c->transform.localPosition.x = 1;
  rt.frame(0.02);
  // One step inside is enough for the full set: enter and stay come in the same step, and the exit
  // in the next one, when the cat is already gone.
  EXPECT_THAT(take(), ElementsAre("cat.Enter:house", "cat.Stay:house", "cat.Exit:house"));
}

TEST_F(Contacts, TwoSolidsAreToldWhenTheyStartTouchingAndOnlyThen) {
  GameObject* g = ground();
  record(g, "ground");
  // Placed off centre in x and z, so that the contact point checked below cannot pass by being
  // near the origin.
  GameObject* c = cube("cube", {0.5f, 0.2f, 0.25f});
  Recorder* r = record(c, "cube");
  ASSERT_TRUE(runUntil([&] { return body(c).IsSleeping(); }, 3.0));
  frames(60);
  EXPECT_THAT(take(), ElementsAre("ground.Collision:cube", "cube.Collision:ground"));
  EXPECT_EQ(r->lastCollision.gameObject.get(), g);
  EXPECT_EQ(r->lastCollision.collider.get(), g->GetComponent<BoxCollider>());
  EXPECT_NEAR(r->lastCollision.point.y, 0.0f, 2e-3f);
  EXPECT_NEAR(r->lastCollision.point.x, 0.5f, kCube);
  EXPECT_NEAR(r->lastCollision.point.z, 0.25f, kCube);

  c->transform.localPosition.y = 0.2f;  // lifted: it falls again and lands again
  frames(2);
  EXPECT_FALSE(body(c).IsSleeping()) << "moved by hand, it woke at the next step";
  ASSERT_TRUE(runUntil([&] { return body(c).IsSleeping(); }, 3.0));
  EXPECT_THAT(take(), ElementsAre("ground.Collision:cube", "cube.Collision:ground"));
}

TEST_F(Contacts, AColliderOnAChildOfARigidbodyToldBothObjectsAndNeverMeetsItsOwnBody) {
  GameObject* h = house();
  record(h, "house");
  GameObject* c = cat("cat", {-1, 0.05f, 0});
  record(c, "cat");
  GameObject* paw = box("paw", {0.05f, 0, 0}, glm::vec3(0.04f), c);  // overlaps the cat's own box
  record(paw, "paw");
  frames(3);
  EXPECT_THAT(take(), IsEmpty());
  c->transform.localPosition.x = 0;
  rt.frame(0.02);
  // Each of the cat's two colliders forms its own pair with the house, and one pair is told in
  // full before the next. For the paw's pair the paw's object hears first, then the cat that holds
  // the rigidbody, so the cat gets the enter twice.
  EXPECT_THAT(take(), ElementsAre("house.Enter:cat", "cat.Enter:house", "house.Stay:cat", "cat.Stay:house",
                                  "house.Enter:paw", "paw.Enter:house", "cat.Enter:house", "house.Stay:paw",
                                  "paw.Stay:house", "cat.Stay:house"));
}

TEST_F(Contacts, AKinematicCubeCarriedByAWalkingParentMovesAndOverlaps) {
  GameObject* walker = GameObject::Create("walker");
  GameObject* carried = cube("carried", {0, 0.05f, 0});
  carried->transform.SetParent(walker, false);
  body(carried).isKinematic = true;
  carried->GetComponent<BoxCollider>()->isTrigger = true;
  record(carried, "carried");
  box("post", {0.5f, 0.02f, 0}, glm::vec3(0.04f));  // lower than the carried cube, for the ray below
  bool met = false;
  // The post's near side is at 0.48 and the carried cube reaches 0.015 ahead of the walker, so
  // they meet once the walker is at about 0.465, near the 24th move of 0.02. The 60 moves allowed
  // would go to 1.2.
  for (int i = 0; i < 60 && !met; ++i) {
    walker->transform.localPosition.x += 0.02f;
    frames(1);
    met = !journal.empty();
  }
  ASSERT_TRUE(met);
  EXPECT_EQ(take().front(), "carried.Enter:post");
  // The carried cube's top is at 0.065 and the post's at 0.04, so a ray from above meets the cube
  // first, provided its body has come along.
  auto hit = physics.Raycast({walker->transform.localPosition.x, 1, 0}, {0, -1, 0}, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), carried) << "its body is where its parent carried it";
}

TEST_F(Contacts, APairAtRestMakesNoCallsAndKeepsItsState) {
  GameObject* spot = cube("spot", {0, 0.015f, 0});
  body(spot).isKinematic = true;
  spot->GetComponent<BoxCollider>()->isTrigger = true;
  GameObject* c = cat("cat", {0, 0.05f, 0});
  record(c, "cat");
  frames(60);  // both stand still for a second: past the sleep delay
  std::vector<std::string> calls = take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "cat.Enter:spot");
  // The 60 frames hold about 50 steps, and kinematic bodies fall asleep after about 25. The stays
  // must end up near that number, well between the two bounds.
  const long stays = count(calls, "cat.Stay:spot");
  EXPECT_GT(stays, 10);
  EXPECT_LT(stays, 45) << "stays stop once both are asleep";
  frames(60);
  EXPECT_THAT(take(), IsEmpty()) << "asleep: no calls, and no exit either";
  // One centimetre leaves the boxes overlapping, and only the cat wakes. One side awake is enough
  // for the stays to go on.
  c->transform.localPosition.x += 0.01f;
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("cat.Stay:spot")) << "woken, it goes on without a new enter";
}

TEST_F(Contacts, NothingStepsWhileTheTimeScaleIsZero) {
  GameObject* g = ground();
  record(g, "ground");
  // Its underside is 5 mm above the ground, so it touches nothing yet. The collision told at the
  // end proves that steps started again with the time scale.
  GameObject* c = cube("cube", {0, 0.02f, 0});
  rt.setTimeScale(0);
  frames(60);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(c->transform.position(), glm::vec3(0, 0.02f, 0));
  EXPECT_THAT(take(), IsEmpty());
  rt.setTimeScale(1);
  frames(30);
  EXPECT_GT(steps, 0);
  EXPECT_THAT(take(), ElementsAre("ground.Collision:cube"));
}

TEST_F(Contacts, APairAtRestThatWakesApartGetsItsExit) {
  GameObject* spot = cube("spot", {0, 0.015f, 0});
  body(spot).isKinematic = true;
  spot->GetComponent<BoxCollider>()->isTrigger = true;
  GameObject* c = cat("cat", {0, 0.05f, 0});
  record(c, "cat");
  frames(120);  // both asleep
  // Drops the enter and the stays from before the sleep, so that the exit stands alone below.
  take();
  c->transform.localPosition.x = 0.5f;
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("cat.Exit:spot")) << "the stored overlap ends once a side moves off";
  rt.frame(0.02);
  EXPECT_THAT(take(), IsEmpty());
}

TEST_F(Contacts, TwoAwakeTriggersAreToldOncePerStepAsOnePair) {
  GameObject* first = cat("first", {0, 0.05f, 0});
  first->GetComponent<BoxCollider>()->isTrigger = true;
  record(first, "first");
  // 0.03 apart with boxes 0.06 wide, so the two overlap from the first step on.
  GameObject* second = cat("second", {0.03f, 0.05f, 0});
  second->GetComponent<BoxCollider>()->isTrigger = true;
  record(second, "second");
  for (int i = 0; i < 4; ++i) {
    // Both keep moving, so both are awake at every step.
    first->transform.localPosition.z += 0.001f;
    second->transform.localPosition.z += 0.001f;
    rt.frame(0.02);
  }
  second->transform.localPosition.x = 1;
  rt.frame(0.02);
  // Four steps together and one apart: one round of enters, four of stays and one of exits, two
  // calls each, twelve in all. A pair told from both sides in one step would show up as extra
  // stays.
  EXPECT_THAT(take(), ElementsAre("first.Enter:second", "second.Enter:first", "first.Stay:second",
                                  "second.Stay:first", "first.Stay:second", "second.Stay:first",
                                  "first.Stay:second", "second.Stay:first", "first.Stay:second",
                                  "second.Stay:first", "first.Exit:second", "second.Exit:first"));
}

/// Hears nothing: it keeps every contact call of the base class.
class Deaf : public Component {
  CC_COMPONENT(Deaf)
};

TEST_F(Contacts, AComponentAddedLaterHearsTheNextCallAndOneAddedDuringACallHearsThatOne) {
  GameObject* h = house();
  h->AddComponent<Deaf>();
  GameObject* c = cat("cat", {0, 0.05f, 0});
  frames(3);  // the house has been told of stays, with nobody listening
  // Added after the enter was told. It gets no enter of its own and starts with the next stay.
  record(h, "late");
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("late.Stay:cat"));

  Recorder* first = record(c, "first");
  bool added = false;
  first->onStay = [&](Recorder&, Collider&) {
    // The flag lets the hook add a recorder the first time only. The new one joins the cat while
    // the cat's listeners are being told, and must still hear the stay in progress.
    if (!std::exchange(added, true)) record(c, "added");
  };
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("late.Stay:cat", "first.Stay:house", "added.Stay:house"));
}

TEST_F(Contacts, ListenersPastTheSixtyFourthComponentAreTold) {
  GameObject* h = house();
  for (int i = 0; i < 70; ++i) h->AddComponent<Deaf>();
  // The house already holds its collider and 70 deaf components, so this one is the 72nd, past the
  // first 64.
  record(h, "last");
  cat("cat", {0, 0.05f, 0});
  frames(3);
  EXPECT_THAT(take(), Contains("last.Stay:cat"));
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("last.Stay:cat")) << "after every deaf one among the first 64 was found out";
  record(h, "later");
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("last.Stay:cat", "later.Stay:cat"));
}

TEST_F(Contacts, ATriggerTurnedSolidMeetsTheBodyItOverlaps) {
  ground();
  GameObject* lid = box("lid", {0, kCube + 0.008f, 0}, {0.1f, 0.02f, 0.1f});  // 2 mm into the cube below
  lid->GetComponent<BoxCollider>()->isTrigger = true;
  GameObject* c = cube("cube", {0, kCube / 2, 0});
  record(c, "cube");
  frames(6);  // at rest on the ground, not yet asleep
  // Five steps are fewer than the ten a cube needs to fall asleep. The test depends on this, since
  // waking the cube would be another reason to look for its contacts.
  ASSERT_FALSE(body(c).IsSleeping());
  take();
  lid->GetComponent<BoxCollider>()->isTrigger = false;
  frames(3);
  EXPECT_THAT(take(), Contains("cube.Collision:lid")) << "neither moved, yet the new solid pair was found";
}

struct FarCase {
  const char* name;
  glm::vec3 at;    // the volume's centre
  glm::vec3 size;  // of the volume
};

class FarContacts : public PhysicsTest, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarContacts, AVolumeOfAnySizeAnywhereIsMetAllOver) {
  const FarCase& p = GetParam();
  GameObject* volume = box("volume", p.at, p.size);
  volume->GetComponent<BoxCollider>()->isTrigger = true;
  // The others start 10 km along z and stand three lengths apart, so they meet neither the cat nor
  // one another.
  for (int i = 0; i < 30; ++i)  // company of its size, far off, so that it is one among many
    box("other", p.at + glm::vec3(0, 0, 1e4f + 3.0f * p.size.z * static_cast<float>(i)), p.size)
        ->GetComponent<BoxCollider>()
        ->isTrigger = true;
  GameObject* c = cat("cat", p.at);
  record(c, "cat");
  // Across the volume corner to corner and back along the other diagonal, wherever its edges and
  // any cell edges fall.
  constexpr int kSteps = 25;
  const glm::vec3 top = p.at + glm::vec3(0, p.size.y / 2, 0);
  for (int k = 0; k < 2 * kSteps; ++k) {
    // Runs from 0.5 / 25 - 0.5 = -0.48 at k = 0 to 0.48 at k = 24, so the cat stays within the
    // edges. At k = 25 it starts again at -0.48, now with z mirrored for the other diagonal.
    const float t = (static_cast<float>(k % kSteps) + 0.5f) / kSteps - 0.5f;
    // Half the cat's height is 0.04, so a centre 0.035 above the top face sinks its box 5 mm into
    // the volume.
    c->transform.localPosition = top + glm::vec3(t * p.size.x, 0.035f, (k < kSteps ? t : -t) * p.size.z);
    rt.frame(0.02);
    EXPECT_THAT(take(), Contains("cat.Stay:volume")) << "at step " << k;
  }
}

// The last argument names each test after its case. GoogleTest takes only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Places, FarContacts,
                         ::testing::Values(FarCase{"CubeAtTheOrigin", {0, 0, 0}, glm::vec3(0.03f)},
                                           FarCase{"CubeFarAway", {-4321.5f, 2, 987.25f}, glm::vec3(0.03f)},
                                           FarCase{"Platform", {12.3f, 0, -7.7f}, {40, 1, 25}},
                                           FarCase{"WiderThanAnyCell", {0, 0, 0}, {3000, 1, 3000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Calls that change the world -----------------------------------------------------------------

TEST_F(Contacts, ACallMayDestroyWhatItMeetsAndTheRestGoesOn) {
  GameObject* h = house();
  Recorder* r = record(h, "house");
  // The house hears each stay first, so the cat is marked before its own recorder's turn. That is
  // why the list has an enter for each cat but no stay.
  r->onStay = [](Recorder&, Collider& other) { Destroy(&other.gameObject()); };
  std::vector<GameObject*> cats;
  for (int i = 0; i < 3; ++i) {
    cats.push_back(cat("cat" + std::to_string(i), {0.1f * static_cast<float>(i), 0.05f, 0}));
    record(cats.back(), "cat" + std::to_string(i));
  }
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("house.Enter:cat0", "cat0.Enter:house", "house.Stay:cat0",
                                  "house.Enter:cat1", "cat1.Enter:house", "house.Stay:cat1",
                                  "house.Enter:cat2", "cat2.Enter:house", "house.Stay:cat2"))
      << "once marked for destruction, a cat hears nothing more";
  frames(10);
  EXPECT_THAT(take(), IsEmpty()) << "destroyed cats leave without exits";
  // The house alone is left, and a static collider counts as a body.
  EXPECT_EQ(physics.stats().bodies, 1);
}

TEST_F(Contacts, ACallMaySwitchOrDisableAColliderAndItTakesEffectAtTheNextStep) {
  GameObject* h = house();
  Recorder* r = record(h, "house");
  GameObject* c = cat("cat", {0, 0.05f, 0});
  record(c, "cat");
  // Unlike destroying, disabling ends the pair with an exit on both sides.
  r->onStay = [](Recorder&, Collider& other) { other.SetEnabled(false); };
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("house.Enter:cat", "cat.Enter:house", "house.Stay:cat", "house.Exit:cat",
                                  "cat.Exit:house"))
      << "the disabled collider hears no more of its stay, and both sides get the exit in the same round";
  rt.frame(0.02);
  EXPECT_THAT(take(), IsEmpty());

  r->onStay = [](Recorder&, Collider& other) { other.isTrigger = true; };
  // Enabled again, the collider starts over with a new enter. The change to a trigger, made during
  // the first stay, does not cut that round short: the cat still gets its own stay, and the second
  // step goes on with stays.
  c->GetComponent<BoxCollider>()->SetEnabled(true);
  rt.frame(0.02);
  rt.frame(0.02);
  EXPECT_THAT(take(), ElementsAre("house.Enter:cat", "cat.Enter:house", "house.Stay:cat", "cat.Stay:house",
                                  "house.Stay:cat", "cat.Stay:house"))
      << "a solid turned trigger inside a trigger goes on overlapping";
  EXPECT_TRUE(c->GetComponent<BoxCollider>()->isTrigger);
}

// ---- Rays, the camera and taps -----------------------------------------------------------------

using Queries = PhysicsTest;

TEST_F(Queries, ARayReportsTheNearestColliderTriggersIncluded) {
  GameObject* near = box("near", {0, 0, 1}, glm::vec3(0.2f));
  near->GetComponent<BoxCollider>()->isTrigger = true;
  box("middle", {0, 0, 2}, glm::vec3(0.2f));
  cube("far", {0, 0, 3})->GetComponent<Rigidbody>()->useGravity = false;

  // No step has run since the boxes were made, so the query must find them by itself. The
  // direction has length 5 on purpose: the distance is in metres, 1 - 0.2 / 2 = 0.9 to the near
  // face, and does not scale with it.
  auto hit = physics.Raycast({0, 0, 0}, {0, 0, 5}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.get(), near);
  EXPECT_EQ(hit->collider.get(), near->GetComponent<BoxCollider>());
  EXPECT_FALSE(hit->rigidbody);
  EXPECT_NEAR(hit->distance, 0.9f, 1e-4f);
  EXPECT_NEAR(hit->point.z, 0.9f, 1e-4f);

  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 0.85f)) << "too short";
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 0}, 10)) << "no direction";
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 1, 0}, 10)) << "nothing that way";
  auto fromInside = physics.Raycast({0, 0, 1}, {0, 0, 1}, 10);
  ASSERT_TRUE(fromInside);
  EXPECT_EQ(fromInside->object->name, "middle") << "the box it starts in does not count";
  // Starts past the middle box, which ends at 2.1, so the cube at 3 is the first thing in the way.
  // It has a rigidbody, and the hit has to name it.
  auto far = physics.Raycast({0, 0, 2.5f}, {0, 0, 1}, 10);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->rigidbody.get(), far->object->GetComponent<Rigidbody>());
}

/// A camera above and behind the origin, looking down at it, as the game's camera does.
class CameraTest : public PhysicsTest {
 protected:
  CameraTest() {
    GameObject* object = GameObject::Create("Main Camera");
    object->transform.localPosition = {0.2f, 1.5f, -1.2f};
    // A positive turn about x tips the forward z axis down. From 1.5 m up at 40 degrees, the
    // central ray meets y = 0 about 1.8 m ahead, near z 0.6.
    object->transform.localRotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0));
    camera = object->AddComponent<Camera>();
  }
  Camera* camera;
};

TEST_F(CameraTest, ScreenPointsAndRaysAreInverses) {
  EXPECT_EQ(Camera::main(), camera);
  // The centre, two opposite corners and a point off both axes, so that a flipped axis or a wrong
  // aspect ratio cannot go unnoticed.
  for (glm::vec2 pixel :
       {glm::vec2(540, 960), glm::vec2(0, 0), glm::vec2(1080, 1920), glm::vec2(100, 1500)}) {
    const Ray ray = camera->ScreenPointToRay(pixel);
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    const glm::vec3 point = ray.origin + ray.direction * 3.0f;
    const glm::vec3 screen = camera->WorldToScreenPoint(point);
    EXPECT_NEAR(screen.x, pixel.x, 0.05f);
    EXPECT_NEAR(screen.y, pixel.y, 0.05f);
    const glm::vec3 forward = camera->transform().rotation() * glm::vec3(0, 0, 1);
    // The z of a screen point is the depth along the camera's forward axis, measured from the
    // camera's position. Away from the centre it is less than the straight distance.
    EXPECT_NEAR(screen.z, glm::dot(point - camera->transform().position(), forward), 1e-4f);
    // The renderer's matrices put the point on the same pixel.
    const glm::vec4 clip = camera->projectionMatrix() * camera->worldToCameraMatrix() * glm::vec4(point, 1);
    // Dividing by w gives -1 to 1 across the screen, which is then mapped to pixels: 0 becomes
    // half the width.
    EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * static_cast<float>(Screen::width()), pixel.x, 0.05f);
    EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * static_cast<float>(Screen::height()), pixel.y, 0.05f);
  }
}

TEST_F(CameraTest, TheCameraLooksAlongItsZWithXToTheRightAndYUp) {
  const Ray centre = camera->ScreenPointToRay({540, 960});
  EXPECT_NEAR(glm::dot(centre.direction, camera->transform().rotation() * glm::vec3(0, 0, 1)), 1.0f, 1e-5f);
  // The ray starts on the near plane, not at the camera. This distance equals nearClip for the
  // central pixel alone and is longer towards the edges.
  EXPECT_NEAR(glm::distance(centre.origin, camera->transform().position()), camera->nearClip, 1e-5f);
  const glm::vec3 ahead = camera->transform().position() + centre.direction * 2.0f;
  EXPECT_GT(camera->WorldToScreenPoint(ahead + glm::vec3(0.1f, 0, 0)).x, 540) << "world +x is to the right";
  EXPECT_GT(camera->WorldToScreenPoint(ahead + glm::vec3(0, 0.1f, 0)).y, 960) << "up is up: from the bottom";
}

TEST_F(CameraTest, ATapCallsTheNearestColliderUnderThePixel) {
  GameObject* c = cat("cat", {0, 0.05f, 0});
  record(c, "cat");
  GameObject* paw = box("paw", {0.3f, 0, 0}, glm::vec3(0.05f), c);
  record(paw, "paw");
  // Where the ray through the cat would go on to.
  const glm::vec3 eye = camera->transform().position();
  // Put 0.4 m beyond the cat on the line from the camera, so the first tap's ray would hit it
  // next. No entry from it shows that a tap stops at the nearest collider.
  record(box("behind", glm::vec3(0, 0.05f, 0) + glm::normalize(glm::vec3(0, 0.05f, 0) - eye) * 0.4f,
             glm::vec3(0.2f)),
         "behind");

  EXPECT_TRUE(Input::Tap(glm::vec2(camera->WorldToScreenPoint({0, 0.05f, 0}))));
  EXPECT_THAT(take(), ElementsAre("cat.Tap"));
  // The paw is 0.3 to the side of the cat, so its place in the world is {0.3, 0.05, 0}.
  EXPECT_TRUE(Input::Tap(glm::vec2(camera->WorldToScreenPoint({0.3f, 0.05f, 0}))));
  EXPECT_THAT(take(), ElementsAre("paw.Tap", "cat.Tap")) << "a part tells its rigidbody's object too";
  c->transform.localPosition.x = -0.5f;  // moved since the last step: the tap sees it there
  EXPECT_TRUE(Input::Tap(glm::vec2(camera->WorldToScreenPoint({-0.5f, 0.05f, 0}))));
  EXPECT_THAT(take(), ElementsAre("cat.Tap"));
  EXPECT_FALSE(Input::Tap({2, 2}));
  EXPECT_THAT(take(), IsEmpty());

  // With its only camera disabled there is no main camera to cast a ray from, and a tap reports
  // that it met nothing.
  camera->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_FALSE(Input::Tap(glm::vec2(540, 960)));
}

}  // namespace
}  // namespace cc
