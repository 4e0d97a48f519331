// What walking the worker cats costs: the crowd update per cat per frame, with cats walking back
// and forth between two areas of the ground, around a row of obstacles. Goal: at most 5 µs per
// cat at 1,000 cats.
//
//   catcrew_bench --benchmark_filter=Crowd
//
// `NavMeshBuild` is the one-off cost of building the mesh for a square ground of the given side
// (cm) with the house's walls on it, at the default 5 mm cells: paid once when a scene loads.
//
//   catcrew_bench --benchmark_filter=NavMeshBuild
//
// Crowd arguments: cats, avoidance quality (0 low … 3 high), straight-line path optimisation (0/1),
// collision query range in cat radii. The first two rows are the defaults; the last is close to
// the settings of Detour's own crowd demo.
// `crowd_us_per_cat` is Detour's crowd update alone; `step_us_per_cat` adds handing parameters
// in and writing positions and headings back to the cats' objects; `moving` is the share of cats
// walking at the end (a jammed crowd would be cheap and wrong); `build_ms` is the mesh build.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/navigation.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace cc {
namespace {

// The ground is 4 × 4 m; the two areas are 3 × 1 m bands near opposite edges, so a thousand
// 2 cm cats cover about a fifth of each.
constexpr float kAreaZ = 1.3f, kAreaHalfX = 1.5f, kAreaHalfZ = 0.5f;

glm::vec3 pointIn(bool far, std::mt19937& rng) {
  std::uniform_real_distribution<float> x(-kAreaHalfX, kAreaHalfX), z(-kAreaHalfZ, kAreaHalfZ);
  return {x(rng), 0, (far ? kAreaZ : -kAreaZ) + z(rng)};
}

void Crowd(benchmark::State& state) {
  Runtime rt;
  GameObject* ground = GameObject::Create("Ground");
  ground->transform.localScale = {4, 0.01f, 4};
  ground->AddComponent<NavMeshSurface>();
  for (int i = -2; i <= 2; ++i) {
    GameObject* block = GameObject::Create("Block");
    block->transform.localPosition = {i * 0.7f, 0.05f, 0};
    block->transform.localScale = {0.3f, 0.1f, 0.3f};
    block->AddComponent<NavMeshObstacle>();
  }
  NavMeshBuildSettings settings;
  settings.avoidanceQuality = static_cast<int>(state.range(1));
  settings.optimizeVisibility = state.range(2) != 0;
  settings.collisionQueryRadii = static_cast<float>(state.range(3));
  NavigationWorld& nav = rt.system<NavigationWorld>();
  if (!nav.Build(settings)) {
    state.SkipWithError("no navigation mesh");
    return;
  }
  nav.setTiming(true);

  std::mt19937 rng(7);
  struct Cat {
    NavMeshAgent* agent;
    bool headingFar;
  };
  std::vector<Cat> cats;
  std::uniform_real_distribution<float> speed(0.2f, 1.0f);
  for (int i = 0; i < state.range(0); ++i) {
    bool startFar = i % 2 == 0;
    GameObject* cat = GameObject::Create("Cat");
    cat->transform.localPosition = pointIn(startFar, rng);
    NavMeshAgent* agent = cat->AddComponent<NavMeshAgent>();
    agent->speed = speed(rng);
    agent->SetDestination(pointIn(!startFar, rng));
    cats.push_back({agent, !startFar});
  }
  auto frame = [&] {
    rt.frame(1.0 / 60);
    for (Cat& c : cats)
      if (!c.agent->pathPending() && c.agent->remainingDistance() < 0.05f) {
        c.headingFar = !c.headingFar;
        c.agent->SetDestination(pointIn(c.headingFar, rng));
      }
  };
  // Two seconds to spread out from the start, so the crowd is walking when the clock runs.
  for (int i = 0; i < 120; ++i) frame();

  double crowdMs = 0, stepMs = 0;
  for (auto _ : state) {
    frame();
    crowdMs += nav.stats().lastUpdateMs;
    stepMs += nav.stats().lastStepMs;
  }
  double perCat = 1000.0 / static_cast<double>(state.iterations()) / static_cast<double>(cats.size());
  state.counters["crowd_us_per_cat"] = crowdMs * perCat;
  state.counters["step_us_per_cat"] = stepMs * perCat;
  state.counters["cats"] = nav.stats().agents;
  state.counters["build_ms"] = nav.stats().lastBuildMs;
  int moving = 0;
  for (Cat& c : cats) moving += glm::length(c.agent->velocity()) > 0.05f;
  state.counters["moving"] = moving / static_cast<double>(cats.size());
}
BENCHMARK(Crowd)
    ->ArgNames({"cats", "quality", "vis", "range"})
    ->Args({25, 0, 0, 4})
    ->Args({1000, 0, 0, 4})
    ->Args({1000, 1, 0, 4})
    ->Args({1000, 0, 1, 4})
    ->Args({1000, 3, 1, 12})
    ->Unit(benchmark::kMicrosecond);

void NavMeshBuild(benchmark::State& state) {
  Runtime rt;
  const float side = static_cast<float>(state.range(0)) / 100;
  GameObject* ground = GameObject::Create("Ground");
  ground->transform.localScale = {side, 0.01f, side};
  ground->AddComponent<NavMeshSurface>();
  // Four walls of a 0.3 m room with a 10 cm door.
  const glm::vec4 walls[] = {{0, 0.76f, 0.34f, 0.02f},
                             {0.16f, 0.6f, 0.02f, 0.34f},
                             {-0.16f, 0.6f, 0.02f, 0.34f},
                             {-0.11f, 0.44f, 0.12f, 0.02f},
                             {0.11f, 0.44f, 0.12f, 0.02f}};
  for (const glm::vec4& w : walls) {
    GameObject* wall = GameObject::Create("Wall");
    wall->transform.localPosition = {w.x, 0.05f, w.y};
    wall->transform.localScale = {w.z, 0.1f, w.w};
    wall->AddComponent<NavMeshObstacle>();
  }
  NavigationWorld& nav = rt.system<NavigationWorld>();
  int polygons = 0;
  for (auto _ : state) {
    if (!nav.Build()) state.SkipWithError("no navigation mesh");
    polygons = nav.stats().polygons;
  }
  state.counters["polygons"] = polygons;
}
BENCHMARK(NavMeshBuild)->ArgName("side_cm")->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cc
