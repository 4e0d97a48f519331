// What physics costs and how well cubes settle.
//
//   catcrew_bench --benchmark_filter='CubeDrop|RestingCubes'
//
// CubeDrop: a level's 25 cubes of 3 cm dropped one per frame from 0.5 m over the spawn spread
// (±0.3 m by ±0.125 m) onto the ground, 40 drops of their own seeds. `asleep_within_3s` is the
// share of cubes reported asleep within 3 s of first touching anything (goal: at least 0.99);
// `mean_s_to_sleep` and `worst_s_to_sleep` are seconds from landing to sleep. A cube reported
// asleep turns into a kinematic trigger, as the game's cubes do.
//
// RestingCubes: 10,000 such cubes settled in 400 piles, left asleep (triggers:0) or turned into
// kinematic triggers (triggers:1), with 0 or 1,000 cat-sized kinematic boxes walking circles
// through the piles and counting the trigger calls they get. Each iteration is one frame of one
// fixed step; `step_ms` is the physics step alone, contact calls included (goal: a small part of
// an 8 ms frame).
//
// CatsOnACarpet: the field of `catcrew bench`'s stress figure, without the game around it: 10,000
// kinematic trigger cubes 1.8 cm apart across and 1.2 cm along (each overlaps 14 neighbours, all
// asleep), and 1,000 trigger boxes of a cat's size walking circles over them, each overlapping
// about 35 cubes at every step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/facades.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace cc {
namespace {

constexpr float kCube = 0.03f;
constexpr float kDropHeight = 0.5f;

/// Notes when a cube first touches anything and when it is first reported asleep.
class CubeWatch : public Component {
  CC_COMPONENT(CubeWatch)
 public:
  double landed = -1, slept = -1;
  void OnCollisionEnter(const Collision&) override {
    if (landed < 0) landed = Time::time();
  }
};

/// Counts the trigger calls a cat would get.
class CatCounter : public Component {
  CC_COMPONENT(CatCounter)
 public:
  static inline long stays = 0;
  void OnTriggerStay(Collider&) override { ++stays; }
};

/// Walks a circle around its pile as a cat on its way would.
class Walker : public Component {
  CC_COMPONENT(Walker)
 public:
  glm::vec3 around{0.0f};
  float radius = 0.2f, phase = 0;
  void Update() override {
    phase += Time::deltaTime() * 0.2f / radius;  // 0.2 m/s, a cat's walking speed
    transform().localPosition =
        around + glm::vec3(std::cos(phase) * radius, 0.045f, std::sin(phase) * radius * 0.5f);
  }
};

void makeGround(float halfWidth) {
  GameObject* ground = GameObject::Create("ground");
  ground->SetTag("ground");
  ground->transform.localPosition = {0, -0.5f, 0};
  ground->AddComponent<BoxCollider>()->size = {halfWidth * 2, 1.0f, halfWidth * 2};
}

GameObject* makeCube(glm::vec3 spawn) {
  GameObject* cube = GameObject::Create("cube");
  cube->SetTag("cube");
  cube->transform.localPosition =
      spawn + glm::vec3(Random::Range(-0.3f, 0.3f), 0, Random::Range(-0.125f, 0.125f));
  cube->AddComponent<Rigidbody>();
  cube->AddComponent<BoxCollider>()->size = glm::vec3(kCube);
  cube->AddComponent<CubeWatch>();
  return cube;
}

/// The game's rule for a cube at rest: it becomes a fixed trigger volume, at every step.
void turnSleepersIntoTriggers(Runtime& rt, std::vector<GameObject*>& cubes) {
  rt.addFixedStep([&cubes](float) {
    for (GameObject* cube : cubes) {
      auto* rb = cube->GetComponent<Rigidbody>();
      auto* watch = cube->GetComponent<CubeWatch>();
      if (!rb->IsSleeping()) continue;
      if (watch->slept < 0) watch->slept = Time::time();
      rb->isKinematic = true;
      cube->GetComponent<BoxCollider>()->isTrigger = true;
    }
  });
}

void BM_CubeDrop(benchmark::State& state) {
  int cubesTotal = 0, asleepInTime = 0, neverLanded = 0;
  double sleepAfterLanding = 0, worst = 0;
  uint64_t seed = 1;
  for (auto _ : state) {
    Runtime rt;
    rt.seed(seed++);
    makeGround(2);
    std::vector<GameObject*> cubes;
    rt.system<PhysicsWorld>();  // made first, so the rule below runs after each step
    turnSleepersIntoTriggers(rt, cubes);
    for (int i = 0; i < 25; ++i) {
      cubes.push_back(makeCube({0, kDropHeight, 0}));
      rt.frame(1.0 / 60);
    }
    for (int frame = 0; frame < 60 * 10; ++frame) rt.frame(1.0 / 60);
    for (GameObject* cube : cubes) {
      const auto* watch = cube->GetComponent<CubeWatch>();
      ++cubesTotal;
      if (watch->landed < 0) {
        ++neverLanded;
        continue;
      }
      const double after =
          watch->slept < 0 ? std::numeric_limits<double>::infinity() : watch->slept - watch->landed;
      if (after <= 3.0) ++asleepInTime;
      sleepAfterLanding += std::isfinite(after) ? after : 10.0;
      worst = std::max(worst, after);
    }
  }
  state.counters["asleep_within_3s"] = static_cast<double>(asleepInTime) / cubesTotal;
  state.counters["mean_s_to_sleep"] = sleepAfterLanding / cubesTotal;
  state.counters["worst_s_to_sleep"] = worst;
  state.counters["never_landed"] = neverLanded;
  state.counters["cubes"] = cubesTotal;
}
BENCHMARK(BM_CubeDrop)->Iterations(40)->Unit(benchmark::kMillisecond);

// range(0): 1 turns the settled cubes into kinematic triggers, 0 leaves them asleep.
// range(1): walking cats.
/// Steps the world once per iteration: the mean step, and what the world and the cats saw.
void measureSteps(benchmark::State& state, Runtime& rt, PhysicsWorld& physics) {
  CatCounter::stays = 0;
  double stepMs = 0;
  for (auto _ : state) {
    rt.frame(0.02);
    stepMs += physics.stats().lastStepMs;
  }
  const auto steps = static_cast<double>(state.iterations());
  state.counters["step_ms"] = stepMs / steps;
  state.counters["bodies"] = physics.stats().bodies;
  state.counters["awake"] = physics.stats().awake;
  state.counters["touching_pairs"] = physics.stats().touchingPairs;
  state.counters["near_pairs"] = physics.stats().nearPairs;
  state.counters["stays_per_step"] = static_cast<double>(CatCounter::stays) / steps;
}

void BM_RestingCubes(benchmark::State& state) {
  const bool triggers = state.range(0) != 0;
  const int cats = static_cast<int>(state.range(1));
  constexpr int kSide = 20;  // piles per row: 400 piles of 25 cubes
  constexpr float kSpacing = 1.0f;
  Runtime rt;
  rt.seed(7);
  makeGround(kSide * kSpacing);
  std::vector<GameObject*> cubes;
  PhysicsWorld& physics = rt.system<PhysicsWorld>();
  std::vector<GameObject*> watched;
  if (triggers) turnSleepersIntoTriggers(rt, watched);
  auto pileCentre = [&](int pile) {
    return glm::vec3((pile % kSide - kSide / 2) * kSpacing, 0, (pile / kSide - kSide / 2) * kSpacing);
  };
  for (int i = 0; i < 25; ++i) {
    for (int pile = 0; pile < kSide * kSide; ++pile)
      cubes.push_back(makeCube(pileCentre(pile) + glm::vec3(0, kDropHeight, 0)));
    rt.frame(1.0 / 60);
  }
  watched = cubes;
  int settleSteps = 0;
  while (physics.stats().awake > 0 && settleSteps < 50 * 30) {
    rt.frame(0.02);
    ++settleSteps;
  }
  for (int i = 0; i < cats; ++i) {
    GameObject* cat = GameObject::Create("cat");
    auto* walker = cat->AddComponent<Walker>();
    walker->around = pileCentre(i % (kSide * kSide));
    walker->phase = static_cast<float>(i) * 2.4f;
    walker->Update();
    cat->AddComponent<Rigidbody>()->isKinematic = true;
    auto* box = cat->AddComponent<BoxCollider>();
    box->size = {0.06f, 0.08f, 0.12f};  // bottom 5 mm above the ground
    box->isTrigger = true;
    cat->AddComponent<CatCounter>();
  }
  for (int i = 0; i < 5; ++i) rt.frame(0.02);

  measureSteps(state, rt, physics);
  state.counters["settle_steps"] = settleSteps;
}
BENCHMARK(BM_RestingCubes)
    ->ArgNames({"triggers", "cats"})
    ->Args({0, 0})
    ->Args({0, 1000})
    ->Args({1, 0})
    ->Args({1, 1000})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_CatsOnACarpet(benchmark::State& state) {
  Runtime rt;
  PhysicsWorld& physics = rt.system<PhysicsWorld>();
  for (int i = 0; i < 10000; ++i) {
    GameObject* cube = GameObject::Create("cube");
    cube->transform.localPosition = {-0.9f + 0.018f * static_cast<float>(i % 100), kCube / 2,
                                     -0.6f + 0.012f * static_cast<float>(i / 100)};
    cube->AddComponent<Rigidbody>()->isKinematic = true;
    auto* box = cube->AddComponent<BoxCollider>();
    box->size = glm::vec3(kCube);
    box->isTrigger = true;
  }
  for (int i = 0; i < 1000; ++i) {
    GameObject* cat = GameObject::Create("cat");
    auto* walker = cat->AddComponent<Walker>();
    // 4.5 cm apart across and 4.8 cm along, about as close as the crowd lets cats walk.
    walker->around = {-0.88f + 0.045f * static_cast<float>(i % 40), -0.02f,
                      -0.58f + 0.048f * static_cast<float>(i / 40)};
    walker->radius = 0.02f;
    walker->phase = static_cast<float>(i) * 2.4f;
    walker->Update();
    cat->AddComponent<Rigidbody>()->isKinematic = true;
    auto* box = cat->AddComponent<BoxCollider>();
    box->size = {0.04f, 0.05f, 0.06f};  // bottom on the ground, as the game's cat
    box->isTrigger = true;
    cat->AddComponent<CatCounter>();
  }
  for (int i = 0; i < 60; ++i) rt.frame(0.02);  // the cubes fall asleep

  measureSteps(state, rt, physics);
}
BENCHMARK(BM_CatsOnACarpet)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cc
