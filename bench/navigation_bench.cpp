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
// `CrowdFloor` is Detour's crowd update alone, called directly, for the first level's crowd: its
// 11 cats on average (the owned cat and the team of ten), on the game's ground with the house's
// walls, walking between the cube pile and the house's centre as the cats do. `behaviours` 1 is
// what the game turns on (turn anticipation, avoidance, separation, topology optimisation), 0
// every optional one off: what is left is the corridor work (corners, moving along the mesh, local
// walls, neighbours), the least a frame of this crowd costs whatever its settings. `update_us` is
// Detour's update alone, per frame; the time column adds sending cats on to their next goal.
//
//   catcrew_bench --benchmark_filter=CrowdFloor
//
// Crowd arguments: cats, avoidance quality (0 lowest … 4 high), straight-line path optimisation (0/1),
// collision query range in cat radii. The first two rows are the defaults, the third the low
// quality the game had before; the last is close to the settings of Detour's own crowd demo.
// `crowd_us_per_cat` is Detour's crowd update alone; `step_us_per_cat` adds handing parameters
// in and writing positions and headings back to the cats' objects; `moving` is the share of cats
// walking at the end (a jammed crowd would be cheap and wrong); `build_ms` is the mesh build.

#include <benchmark/benchmark.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/navigation.h"
#include "engine/navmesh_build.h"  // Required for: the mesh build that CrowdFloor hands to Detour itself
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
    ->Args({1000, 4, 1, 12})
    ->Unit(benchmark::kMicrosecond);

// The first level's ground, in metres: the ground's top at y 0, the house's 0.3 m square walls
// at x 0.75 with their 12 cm door toward the pile, which spreads around x -0.15.
constexpr float kHouseX = 0.75f, kPileX = -0.15f;

void CrowdFloor(benchmark::State& state) {
  Runtime rt;
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<detail::Cut> cuts;
  auto add = [&](glm::vec3 at, glm::vec3 size, bool wall) {
    GameObject* o = GameObject::Create(wall ? "Wall" : "Ground");
    o->transform.localPosition = at;
    detail::Box box = detail::worldBox(o->transform, glm::vec3(0), size);
    if (!wall) {
      detail::addBoxTriangles(box, verts, tris);
      return;
    }
    float bottom = box.corners[0].y, top = box.corners[0].y;
    for (const glm::vec3& c : box.corners) bottom = std::min(bottom, c.y), top = std::max(top, c.y);
    cuts.push_back({detail::footprint(box), bottom - NavMeshBuildSettings{}.agentClimb * detail::kScale, top});
  };
  add({0.2f, -0.01f, 0}, {2.2f, 0.02f, 3.0f}, false);
  add({kHouseX + 0.15f, 0.05f, 0}, {0.02f, 0.1f, 0.32f}, true);
  add({kHouseX, 0.05f, 0.15f}, {0.32f, 0.1f, 0.02f}, true);
  add({kHouseX, 0.05f, -0.15f}, {0.32f, 0.1f, 0.02f}, true);
  add({kHouseX - 0.15f, 0.05f, 0.11f}, {0.02f, 0.1f, 0.1f}, true);
  add({kHouseX - 0.15f, 0.05f, -0.11f}, {0.02f, 0.1f, 0.1f}, true);
  NavMeshBuildSettings settings;
  settings.cellSize = 0.01f;  // the game scene's
  int polygons = 0;
  detail::NavMeshPtr mesh = detail::buildMesh(settings, verts, tris, cuts, &polygons);
  detail::Owned<dtNavMeshQuery, dtFreeNavMeshQuery> query(dtAllocNavMeshQuery());
  detail::Owned<dtCrowd, dtFreeCrowd> crowd(dtAllocCrowd());
  const int cats = static_cast<int>(state.range(0));
  const float s = detail::kScale;
  if (!mesh || !query || !crowd || dtStatusFailed(query->init(mesh.get(), 2048)) ||
      !crowd->init(128, settings.agentRadius * s, mesh.get())) {
    state.SkipWithError("no navigation mesh");
    return;
  }
  // The avoidance and the agents as the navigation world sets them up for a 2 cm cat at 1 m/s.
  dtObstacleAvoidanceParams sampling = *crowd->getObstacleAvoidanceParams(0);
  sampling.velBias = 0.6f;
  sampling.adaptiveDivs = 3;
  sampling.adaptiveRings = 1;
  sampling.adaptiveDepth = 1;
  crowd->setObstacleAvoidanceParams(0, &sampling);
  dtCrowdAgentParams params{};
  params.radius = 0.02f * s;
  params.height = 0.05f * s;
  params.maxAcceleration = 8.0f * s;
  params.maxSpeed = 1.0f * s;
  params.collisionQueryRange = 4 * params.radius;
  params.pathOptimizationRange = 30 * params.radius;
  params.separationWeight = 2;
  params.updateFlags = state.range(1) ? DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE |
                                            DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_TOPO
                                      : 0;
  dtQueryFilter filter;
  const float extents[3] = {0.25f * s, 0.25f * s, 0.25f * s};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(-0.3f, 0.3f), z(-0.125f, 0.125f);
  auto nearest = [&](glm::vec3 p, dtPolyRef* ref, float* out) {
    const float at[3] = {p.x * s, p.y * s, p.z * s};
    query->findNearestPoly(at, extents, &filter, ref, out);
  };
  std::vector<glm::vec3> goals(static_cast<size_t>(cats));
  auto send = [&](int i, glm::vec3 p) {
    goals[static_cast<size_t>(i)] = p;
    dtPolyRef ref = 0;
    float point[3];
    nearest(p, &ref, point);
    crowd->requestMoveTarget(i, ref, point);
  };
  std::vector<bool> toHouse;
  for (int i = 0; i < cats; ++i) {
    dtPolyRef ref = 0;
    float point[3];
    nearest({kPileX + x(rng), 0, z(rng)}, &ref, point);
    if (crowd->addAgent(point, &params) < 0) {
      state.SkipWithError("the crowd refused a cat");
      return;
    }
    send(i, {kHouseX, 0, 0});
    toHouse.push_back(true);
  }
  const float dt = 1.0f / 60;
  double updateNs = 0;
  auto frame = [&] {
    const auto start = std::chrono::steady_clock::now();
    crowd->update(dt, nullptr);
    updateNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < cats; ++i) {
      const dtCrowdAgent* ag = crowd->getAgent(i);
      const glm::vec3 goal = goals[static_cast<size_t>(i)];
      if (glm::distance(glm::vec2(ag->npos[0], ag->npos[2]) / s, glm::vec2(goal.x, goal.z)) > 0.03f) continue;
      toHouse[static_cast<size_t>(i)] = !toHouse[static_cast<size_t>(i)];
      send(i, toHouse[static_cast<size_t>(i)] ? glm::vec3(kHouseX, 0, 0) : glm::vec3(kPileX + x(rng), 0, z(rng)));
    }
  };
  for (int i = 0; i < 120; ++i) frame();  // two seconds to spread out and get walking
  updateNs = 0;
  for (auto _ : state) frame();
  int moving = 0;
  for (int i = 0; i < cats; ++i) moving += dtVlen(crowd->getAgent(i)->vel) > 0.05f * s;
  const double frames = static_cast<double>(state.iterations());
  state.counters["update_us"] = updateNs / 1e3 / frames;
  state.counters["update_us_per_cat"] = updateNs / 1e3 / frames / cats;
  state.counters["moving"] = moving / static_cast<double>(cats);
  state.counters["polygons"] = polygons;
}
BENCHMARK(CrowdFloor)
    ->ArgNames({"cats", "behaviours"})
    ->Args({11, 1})
    ->Args({11, 0})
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
