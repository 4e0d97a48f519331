#include "engine/navigation.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <utility>

#include "core/log.h"
#include "engine/fields.h"
#include "engine/navmesh_build.h"
#include "engine/runtime.h"

namespace cc {

namespace {

using detail::Box;
using detail::Cut;
using detail::kScale;
using detail::NavMeshPtr;
using detail::Owned;

// A destination this close to the one asked for last keeps the current path: game code may ask
// for its target's position every frame, and a new path each frame would be wasted work.
constexpr float kSameDestination = 0.001f;

// Straight lines of sight are looked for up to this many agent radii ahead.
constexpr float kPathOptimizationRadii = 30.0f;

// Braking plans on this share of the acceleration, leaving the rest for the frame-long steps.
constexpr float kBrakingShare = 0.8f;

constexpr int kQueryNodes = 2048;

struct Vec3 {
  float v[3];
  float* data() { return v; }
  const float* data() const { return v; }
};

Vec3 toDetour(glm::vec3 p) { return {{p.x * kScale, p.y * kScale, p.z * kScale}}; }
glm::vec3 fromDetour(const float* p) { return glm::vec3(p[0], p[1], p[2]) / kScale; }

dtObstacleAvoidanceParams avoidance(const dtObstacleAvoidanceParams& defaults, int quality) {
  // Adaptive sampling from cheapest to best; the last four are Detour's own crowd demo's. The
  // lowest tries the desired velocity, one at 60 % of it, and two sidesteps 120° either side of
  // going straight on: a head-on meeting needs a sidestep, which two directions alone (ahead and
  // back) do not give.
  struct Level {
    unsigned char divs, rings, depth;
    float bias;  // how far toward the desired velocity the samples are centred, 0 to 1
  };
  static constexpr Level kLevels[5] = {
      {3, 1, 1, 0.6f}, {5, 2, 1, 0.5f}, {5, 2, 2, 0.5f}, {7, 2, 3, 0.5f}, {7, 3, 3, 0.5f}};
  const Level& level = kLevels[std::clamp(quality, 0, 4)];
  dtObstacleAvoidanceParams p = defaults;
  p.velBias = level.bias;
  p.adaptiveDivs = level.divs;
  p.adaptiveRings = level.rings;
  p.adaptiveDepth = level.depth;
  return p;
}

dtCrowdAgentParams agentParams(const NavMeshAgent& a, float speed, const NavMeshBuildSettings& s) {
  float radius = std::max(a.radius, 0.001f) * kScale;
  dtCrowdAgentParams p{};
  p.radius = radius;
  p.height = std::max(a.height, 0.001f) * kScale;
  p.maxAcceleration = std::max(0.0f, a.acceleration) * kScale;
  p.maxSpeed = speed * kScale;
  p.collisionQueryRange = radius * std::max(1.0f, s.collisionQueryRadii);
  p.pathOptimizationRange = radius * kPathOptimizationRadii;
  p.separationWeight = std::max(0.0f, s.separationWeight);
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_TOPO | (s.optimizeVisibility ? DT_CROWD_OPTIMIZE_VIS : 0);
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  return p;
}

// Detour units along the agent's next path corners, then straight on to `goal` from the last
// one; `reachesEnd` tells whether those corners end at the goal.
float pathAhead(const dtCrowdAgent& ag, glm::vec3 goal, bool* reachesEnd) {
  glm::vec3 at(ag.npos[0], ag.npos[1], ag.npos[2]);
  float total = 0.0f;
  for (int i = 0; i < ag.ncorners; ++i) {
    glm::vec3 corner(ag.cornerVerts[i * 3], ag.cornerVerts[i * 3 + 1], ag.cornerVerts[i * 3 + 2]);
    total += glm::distance(at, corner);
    at = corner;
  }
  bool end = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
  if (reachesEnd) *reachesEnd = end;
  return end ? total : total + glm::distance(at, goal);
}

// Detour files agents in a grid of cells three of its "largest radius" wide and looks up every cell
// that a neighbour query's square touches. Cells as wide as the query's range let a query touch
// at most nine cells (sixteen for the cats' own radius), over the same ground, and the crowd's
// moves are the same: a thousand cats cost a seventh less. It also sets how far Detour looks for
// the mesh around a joining agent, which joins at a point already on it.
float gridRadius(const NavMeshBuildSettings& s) {
  return s.agentRadius * kScale * std::max(1.0f, s.collisionQueryRadii) / 3.0f;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct NavigationWorld::Impl {
  NavMeshPtr mesh;  // declared first: the query and the crowd point into it
  Owned<dtNavMeshQuery, dtFreeNavMeshQuery> query;
  Owned<dtCrowd, dtFreeCrowd> crowd;
  dtQueryFilter filter;
  std::vector<Ref<Component>> inMesh;  // the surfaces and obstacles the mesh was built from
  int inCrowd = 0;
  bool warnedFull = false;  // the crowd at its limit has said so; said again once room frees up
  // The wall pass's look-ups by crowd slot: Detour's agent entries stay put while their crowd
  // lives, and the count of moves made in this pass when each agent last moved and when its
  // push was last worked out.
  const dtCrowd* slotsOf = nullptr;
  std::vector<dtCrowdAgent*> bySlot;
  std::vector<unsigned> movedAt, pushedAt;

  // The nearest mesh point within `reach` (m) of `p`, as a polygon and a point in Detour units.
  bool nearest(glm::vec3 p, float reach, dtPolyRef* ref, Vec3* point) const {
    if (!query) return false;
    Vec3 centre = toDetour(p);
    const float ext[3] = {reach * kScale, reach * kScale, reach * kScale};
    *ref = 0;
    if (dtStatusFailed(query->findNearestPoly(centre.data(), ext, &filter, ref, point->data())) || !*ref)
      return false;
    return glm::distance(fromDetour(point->data()), p) <= reach;
  }
  const dtCrowdAgent* agent(int slot) const { return slot >= 0 && crowd ? crowd->getAgent(slot) : nullptr; }
};

// --- Surfaces and obstacles

void NavMeshBox::OnEnable() {
  if (!inMesh_) Runtime::current().system<NavigationWorld>().markStale();
}
void NavMeshBox::OnDisable() {
  if (!inMesh_) return;
  if (auto* world = Runtime::current().findSystem<NavigationWorld>()) world->markStale();
}

// --- The agent

bool NavMeshAgent::SetDestination(glm::vec3 target) {
  if (!world_) {
    log::warning("SetDestination on the disabled agent of " + gameObject().name);
    return false;
  }
  return world_->requestDestination(*this, target);
}

glm::vec3 NavMeshAgent::destination() const {
  return hasDestination_ ? destination_ : transform().position();
}
glm::vec3 NavMeshAgent::velocity() const { return world_ ? world_->velocityOf(*this) : glm::vec3(0.0f); }
float NavMeshAgent::remainingDistance() const { return world_ ? world_->remainingDistanceOf(*this) : 0.0f; }
bool NavMeshAgent::pathPending() const { return world_ && world_->pathPendingOf(*this); }

void NavMeshAgent::Warp(glm::vec3 position) {
  if (world_)
    world_->warp(*this, position);
  else
    transform().SetPosition(position);
}

void NavMeshAgent::OnEnable() {
  world_ = &Runtime::current().system<NavigationWorld>();
  world_->addAgent(*this);
}

void NavMeshAgent::OnDisable() {
  if (world_) world_->removeAgent(*this);
  world_ = nullptr;
}

void NavMeshAgent::Fields(FieldVisitor& f) {
  f("speed", speed);
  f("radius", radius);
  f("height", height);
  f("acceleration", acceleration);
  f("stoppingDistance", stoppingDistance);
  f("isStopped", isStopped);
  f("updateRotation", updateRotation);
}

// --- The world

NavigationWorld::NavigationWorld(Runtime& runtime) : runtime_(runtime), impl_(std::make_unique<Impl>()) {
  runtime_.addPreUpdateHook([this] { step(); });
}

NavigationWorld::~NavigationWorld() = default;

bool NavigationWorld::built() const { return impl_->crowd && !stale_; }

bool NavigationWorld::Build(const NavMeshBuildSettings& settings) {
  auto start = std::chrono::steady_clock::now();
  settings_ = settings;
  stale_ = false;
  for (const Ref<Component>& c : impl_->inMesh)
    if (auto* box = dynamic_cast<NavMeshBox*>(c.get())) box->inMesh_ = false;
  impl_->inMesh.clear();

  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<Cut> cuts;
  std::vector<Box> surfaces;
  runtime_.forEachComponent([&](Component& c) {
    if (!c.isActiveAndEnabled()) return;
    if (auto* s = dynamic_cast<NavMeshSurface*>(&c)) {
      surfaces.push_back(detail::worldBox(c.transform(), s->center, s->size));
      s->inMesh_ = true;
      impl_->inMesh.emplace_back(&c);
    } else if (auto* o = dynamic_cast<NavMeshObstacle*>(&c)) {
      Box box = detail::worldBox(c.transform(), o->center, o->size);
      float bottom = box.corners[0].y, top = box.corners[0].y;
      for (const glm::vec3& p : box.corners) bottom = std::min(bottom, p.y), top = std::max(top, p.y);
      Cut cut{detail::footprint(box), bottom - settings_.agentClimb * kScale, top};
      if (!cut.footprint.empty()) cuts.push_back(std::move(cut));
      o->inMesh_ = true;
      impl_->inMesh.emplace_back(&c);
    }
  });

  // A surface's underside is voxelised only over another surface, where it is that ground's
  // ceiling: under the lone ground of a level it would double the build's work for nothing.
  auto bounds = [](const Box& box) {
    glm::vec3 low = box.corners[0], high = box.corners[0];
    for (const glm::vec3& p : box.corners) low = glm::min(low, p), high = glm::max(high, p);
    return std::pair{low, high};
  };
  for (const Box& box : surfaces) {
    const auto [low, high] = bounds(box);
    bool over = false;
    for (const Box& other : surfaces) {
      if (&other == &box) continue;
      const auto [otherLow, otherHigh] = bounds(other);
      over = over || (otherLow.y < low.y && otherLow.x < high.x && low.x < otherHigh.x && otherLow.z < high.z &&
                      low.z < otherHigh.z);
    }
    detail::addBoxTriangles(box, verts, tris, over);
  }

  // The crowd is made anew below, and with it every agent's place in it.
  for (NavMeshAgent* a : agents_) a->slot_ = -1;
  stats_.agents = impl_->inCrowd = 0;
  int polygons = 0;
  NavMeshPtr mesh = verts.empty() ? nullptr : detail::buildMesh(settings_, verts, tris, cuts, &polygons);
  Owned<dtNavMeshQuery, dtFreeNavMeshQuery> query(mesh ? dtAllocNavMeshQuery() : nullptr);
  bool ok = query && dtStatusSucceed(query->init(mesh.get(), kQueryNodes));
  if (ok) {
    if (!impl_->crowd) impl_->crowd.reset(dtAllocCrowd());
    const int room = std::clamp(static_cast<int>(agents_.size()), std::max(1, settings_.maxAgents),
                                std::max(settings_.maxAgents, settings_.maxAgentsLimit));
    ok = impl_->crowd && impl_->crowd->init(room, gridRadius(settings_), mesh.get());
    impl_->slotsOf = nullptr;  // init made the agents anew
  }
  if (!ok) {
    impl_->crowd.reset();
    impl_->query.reset();
    impl_->mesh.reset();
    stats_.polygons = stats_.capacity = 0;
    stats_.lastBuildMs = msSince(start);
    log::warning(verts.empty() ? "navigation: no walkable ground in the scene; agents wait off the mesh"
                               : "navigation: the mesh could not be built; agents wait off the mesh");
    return false;
  }
  dtObstacleAvoidanceParams sampling =
      avoidance(*impl_->crowd->getObstacleAvoidanceParams(0), settings_.avoidanceQuality);
  impl_->crowd->setObstacleAvoidanceParams(0, &sampling);
  impl_->query = std::move(query);
  impl_->mesh = std::move(mesh);
  for (NavMeshAgent* a : agents_) join(*a);
  stats_.capacity = impl_->crowd->getAgentCount();
  stats_.polygons = polygons;
  stats_.agents = impl_->inCrowd;
  stats_.lastBuildMs = msSince(start);
  return true;
}

bool NavigationWorld::ensureBuilt() {
  if (stale_) Build(settings_);
  return impl_->crowd != nullptr;
}

std::optional<glm::vec3> NavigationWorld::SamplePosition(glm::vec3 position, float maxDistance) {
  dtPolyRef ref;
  Vec3 point;
  if (!ensureBuilt() || !impl_->nearest(position, maxDistance, &ref, &point)) return std::nullopt;
  return fromDetour(point.data());
}

void NavigationWorld::addAgent(NavMeshAgent& agent) {
  agent.listIndex_ = agents_.size();
  agents_.push_back(&agent);
  if (built()) join(agent);
}

void NavigationWorld::removeAgent(NavMeshAgent& agent) {
  leave(agent);
  size_t i = agent.listIndex_;
  if (i >= agents_.size() || agents_[i] != &agent) return;
  agents_[i] = agents_.back();
  agents_[i]->listIndex_ = i;
  agents_.pop_back();
}

void NavigationWorld::join(NavMeshAgent& agent) {
  if (agent.slot_ >= 0 || !impl_->crowd) return;
  dtPolyRef ref;
  Vec3 point;
  if (!impl_->nearest(agent.transform().position(), settings_.sampleDistance, &ref, &point)) {
    log::warning("navigation: " + agent.gameObject().name + " is not on the walkable mesh");
    return;
  }
  if (impl_->inCrowd >= impl_->crowd->getAgentCount() && !growCrowd()) {
    // A waiting agent asks again every frame; one line says it for all of them.
    if (!impl_->warnedFull)
      log::warning("navigation: the crowd is full at " + std::to_string(impl_->inCrowd) + " agents; " +
                   agent.gameObject().name + " and any more wait where they stand");
    impl_->warnedFull = true;
    return;
  }
  // Parameters change rarely; pushParams keeps them current from here on.
  float speed = agent.isStopped ? 0.0f : std::max(0.0f, agent.speed);
  dtCrowdAgentParams params = agentParams(agent, speed, settings_);
  int slot = impl_->crowd->addAgent(point.data(), &params);
  if (slot < 0) return;  // the crowd has room, so Detour refused the point itself
  agent.slot_ = slot;
  agent.sentSpeed_ = speed;
  agent.sentRadius_ = agent.radius;
  agent.sentHeight_ = agent.height;
  agent.sentAcceleration_ = agent.acceleration;
  stats_.agents = ++impl_->inCrowd;
  agent.transform().SetPosition(fromDetour(point.data()));
  if (agent.hasDestination_ && !agent.arrived_) {
    agent.hasDestination_ = false;
    requestDestination(agent, agent.requested_);
  }
}

void NavigationWorld::leave(NavMeshAgent& agent) {
  if (agent.slot_ < 0) return;
  if (impl_->crowd) impl_->crowd->removeAgent(agent.slot_);
  agent.slot_ = -1;
  stats_.agents = --impl_->inCrowd;
  impl_->warnedFull = false;
}

// Detour's crowd has a fixed size, so a bigger one takes every agent over: each joins at the
// place it stands, with its destination asked again and its velocity kept, so nobody stops.
bool NavigationWorld::growCrowd() {
  const int size = impl_->crowd->getAgentCount();
  const int bigger = std::min(std::max(settings_.maxAgents, settings_.maxAgentsLimit), 2 * size);
  if (bigger <= size) return false;
  Owned<dtCrowd, dtFreeCrowd> crowd(dtAllocCrowd());
  if (!crowd || !crowd->init(bigger, gridRadius(settings_), impl_->mesh.get())) return false;
  crowd->setObstacleAvoidanceParams(0, impl_->crowd->getObstacleAvoidanceParams(0));

  Owned<dtCrowd, dtFreeCrowd> old = std::move(impl_->crowd);
  impl_->crowd = std::move(crowd);
  impl_->slotsOf = nullptr;
  std::vector<std::pair<NavMeshAgent*, int>> moving;
  for (NavMeshAgent* a : agents_)
    if (a->slot_ >= 0) moving.emplace_back(a, std::exchange(a->slot_, -1));
  impl_->inCrowd = 0;
  for (auto [a, oldSlot] : moving) {
    join(*a);
    if (a->slot_ < 0) continue;
    const dtCrowdAgent* was = old->getAgent(oldSlot);
    dtCrowdAgent* now = impl_->crowd->getEditableAgent(a->slot_);
    dtVcopy(now->vel, was->vel);
    dtVcopy(now->dvel, was->dvel);
    dtVcopy(now->nvel, was->nvel);
  }
  stats_.capacity = bigger;
  log::info("navigation: the crowd grew to room for " + std::to_string(bigger) + " agents");
  return true;
}

void NavigationWorld::pushParams(NavMeshAgent& a) {
  float speed = a.isStopped ? 0.0f : std::max(0.0f, a.speed);
  // Detour slows down only within two radii of the goal, which a 2 cm cat at 1 m/s overshoots;
  // capping the speed to what the acceleration can still brake from stops it on the spot (or at
  // its stopping distance).
  const dtCrowdAgent* ag = impl_->agent(a.slot_);
  if (a.hasDestination_ && !a.arrived_ && a.acceleration > 0 &&
      ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
    bool reachesEnd = false;
    float ahead = pathAhead(*ag, a.destination_ * kScale, &reachesEnd) / kScale - a.stoppingDistance;
    if (reachesEnd)
      speed = std::min(speed, std::sqrt(2.0f * kBrakingShare * a.acceleration * std::max(0.0f, ahead)));
  }
  if (speed == a.sentSpeed_ && a.radius == a.sentRadius_ && a.height == a.sentHeight_ &&
      a.acceleration == a.sentAcceleration_)
    return;
  dtCrowdAgentParams p = agentParams(a, speed, settings_);
  impl_->crowd->updateAgentParameters(a.slot_, &p);
  a.sentSpeed_ = speed;
  a.sentRadius_ = a.radius;
  a.sentHeight_ = a.height;
  a.sentAcceleration_ = a.acceleration;
}

bool NavigationWorld::requestDestination(NavMeshAgent& agent, glm::vec3 target) {
  auto asked = [&] { return agent.hasDestination_ && glm::distance(target, agent.requested_) < kSameDestination; };
  // The common call: a cat asking for its target's position again, every frame, on a mesh that
  // is current. Otherwise a build or a join may have taken the request away: asked again after.
  if (!stale_ && agent.slot_ >= 0 && asked()) return true;
  if (!ensureBuilt()) return false;
  if (agent.slot_ < 0) join(agent);
  if (agent.slot_ < 0) return false;
  if (asked()) return true;
  dtPolyRef ref;
  Vec3 point;
  if (!impl_->nearest(target, settings_.sampleDistance, &ref, &point)) return false;
  if (!impl_->crowd->requestMoveTarget(agent.slot_, ref, point.data())) return false;
  agent.hasDestination_ = true;
  agent.arrived_ = false;
  agent.requested_ = target;
  agent.destination_ = fromDetour(point.data());
  return true;
}

void NavigationWorld::warp(NavMeshAgent& agent, glm::vec3 position) {
  leave(agent);
  agent.arrived_ = false;
  agent.transform().SetPosition(position);
  if (ensureBuilt()) join(agent);
}

glm::vec3 NavigationWorld::velocityOf(const NavMeshAgent& agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent.slot_);
  return ag ? fromDetour(ag->vel) : glm::vec3(0.0f);
}

bool NavigationWorld::pathPendingOf(const NavMeshAgent& agent) const {
  const dtCrowdAgent* ag = impl_->agent(agent.slot_);
  return ag && (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

float NavigationWorld::remainingDistanceOf(const NavMeshAgent& agent) const {
  if (!agent.hasDestination_) return 0.0f;
  const dtCrowdAgent* ag = impl_->agent(agent.slot_);
  if (!ag || agent.arrived_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->ncorners == 0)
    return glm::distance(agent.transform().position(), agent.destination_);
  return pathAhead(*ag, agent.destination_ * kScale, nullptr) / kScale;
}

// Detour pushes overlapping agents apart and only then keeps them on the mesh, so two agents
// pressed together against a wall's corner (the jamb of the house's door, where cats going in
// meet cats coming out) can end the update deep inside each other: the wall takes back the push
// of the one beside it. Pushing such pairs apart again, each push kept on the mesh at once, lets
// the one at the wall slide along it and the other give way. Only overlapping neighbours move.
void NavigationWorld::separateAlongWalls() {
  constexpr int kIterations = 8;  // rounds at most: the pass ends with the first in which nobody moves
  constexpr float kDeepOverlap = 0.75f;  // of the distance at which two agents touch
  dtCrowd* crowd = impl_->crowd.get();
  std::vector<dtCrowdAgent*>& bySlot = impl_->bySlot;
  if (impl_->slotsOf != crowd) {
    impl_->slotsOf = crowd;
    bySlot.resize(static_cast<size_t>(crowd->getAgentCount()));
    for (size_t i = 0; i < bySlot.size(); ++i) bySlot[i] = crowd->getEditableAgent(static_cast<int>(i));
    impl_->movedAt.assign(bySlot.size(), 0);
    impl_->pushedAt.assign(bySlot.size(), 0);
  }
  // An agent whose push was worked out since it and every neighbour last moved would get the
  // same push again, and make the same move or none: in a dense crowd most agents of a round.
  std::vector<unsigned>& movedAt = impl_->movedAt;
  std::vector<unsigned>& pushedAt = impl_->pushedAt;
  for (const NavMeshAgent* a : agents_)
    if (a->slot_ >= 0) movedAt[static_cast<size_t>(a->slot_)] = pushedAt[static_cast<size_t>(a->slot_)] = 0;
  unsigned moves = 1;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    bool moved = false;
    for (NavMeshAgent* a : agents_) {
      if (a->slot_ < 0) continue;
      const size_t self = static_cast<size_t>(a->slot_);
      dtCrowdAgent* ag = bySlot[self];
      if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
      if (pushedAt[self] != 0) {
        bool changed = movedAt[self] > pushedAt[self];
        for (int j = 0; j < ag->nneis && !changed; ++j)
          changed = movedAt[static_cast<size_t>(ag->neis[j].idx)] > pushedAt[self];
        if (!changed) continue;
      }
      pushedAt[self] = moves;
      float push[3] = {0, 0, 0};
      for (int j = 0; j < ag->nneis; ++j) {
        const dtCrowdAgent* other = bySlot[static_cast<size_t>(ag->neis[j].idx)];
        float apart[3];
        dtVsub(apart, ag->npos, other->npos);
        apart[1] = 0;
        const float reach = ag->params.radius + other->params.radius;
        float distance = dtVlen(apart);
        // Detour leaves touching agents a little inside each other every frame, which is never
        // seen; only a deeper overlap is worth a walk along the mesh.
        if (distance >= kDeepOverlap * reach) continue;
        if (distance < 1e-4f * reach) {
          // Two agents standing on the very same spot (both arrived at one destination) have no
          // direction apart: each pair gets one of its own, the two agents taking opposite ends.
          const int mine = a->slot_, them = ag->neis[j].idx;
          const float angle = 2.39996f * static_cast<float>(std::min(mine, them) * 31 + std::max(mine, them));
          const float side = mine < them ? 1.0f : -1.0f;
          apart[0] = side * std::cos(angle);
          apart[2] = side * std::sin(angle);
          distance = 0;
        } else {
          dtVscale(apart, apart, 1.0f / distance);
        }
        dtVmad(push, push, apart, 0.5f * (reach - distance));
      }
      if (dtVlenSqr(push) < 1e-10f) continue;
      float to[3];
      dtVadd(to, ag->npos, push);
      if (!ag->corridor.movePosition(to, impl_->query.get(), &impl_->filter)) continue;
      dtVcopy(ag->npos, ag->corridor.getPos());
      movedAt[self] = ++moves;
      moved = true;
    }
    if (!moved) return;
  }
}

void NavigationWorld::step() {
  using Clock = std::chrono::steady_clock;
  const bool timed = timing_;
  const Clock::time_point start = timed ? Clock::now() : Clock::time_point{};
  if (stale_ && !agents_.empty()) Build(settings_);
  float dt = runtime_.deltaTime();
  dtCrowd* crowd = impl_->crowd.get();
  // An empty crowd (the map, the end of a level) would still walk every slot it has.
  if (!crowd || dt <= 0.0f || impl_->inCrowd == 0) {
    stats_.lastUpdateMs = 0;
    stats_.lastStepMs = timed ? msSince(start) : 0;
    return;
  }
  for (NavMeshAgent* a : agents_)
    if (a->slot_ >= 0) pushParams(*a);
  const Clock::time_point crowdStart = timed ? Clock::now() : Clock::time_point{};
  crowd->update(dt, nullptr);
  separateAlongWalls();
  stats_.lastUpdateMs = timed ? msSince(crowdStart) : 0;

  for (NavMeshAgent* a : agents_) {
    if (a->slot_ < 0) continue;
    const dtCrowdAgent* ag = crowd->getAgent(a->slot_);
    a->transform().SetPosition(fromDetour(ag->npos));
    glm::vec2 heading(ag->vel[0], ag->vel[2]);
    if (a->updateRotation && glm::dot(heading, heading) > 1e-8f)
      a->transform().SetRotation(glm::angleAxis(std::atan2(heading.x, heading.y), glm::vec3(0, 1, 0)));
    // Detour walks on to the very end; an agent with a stopping distance lets go of its target
    // there and brakes.
    if (a->stoppingDistance > 0 && a->hasDestination_ && !a->arrived_ &&
        ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
        remainingDistanceOf(*a) <= a->stoppingDistance + kSameDestination) {
      crowd->resetMoveTarget(a->slot_);
      a->arrived_ = true;
    }
  }
  stats_.lastStepMs = timed ? msSince(start) : 0;
}

}  // namespace cc
