#pragma once
// Navigation: a walkable mesh built from the scene's ground, and agents that walk over it.
//
// `NavMeshSurface` marks a box whose top is walkable ground; `NavMeshObstacle` marks a box cut
// out of that ground (the walls of the house, with a gap left between them as its door). The
// `NavigationWorld` builds one mesh from every active surface minus every active obstacle, and
// moves every `NavMeshAgent` over it in one crowd that keeps agents apart, walls or not: no two
// agents end a frame closer than one radius. Agents move once a
// frame, right before the components' Update calls, by the frame's scaled time: nothing moves
// while the time scale is 0.
//
// When the mesh is built: `Build()` builds it at once (the game scene may call
// `Runtime::current().system<NavigationWorld>().Build()` from a scene component's Awake, once
// the scene is made). Without that call, or when a surface or obstacle is switched on or off
// later, the mesh is rebuilt on the next frame that has agents, or on the next query that needs
// it, with the settings of the last build. Moving a surface or obstacle takes a new `Build()`.
// A build from the same boxes and settings as the last one on this thread (every level load of
// the game scene) copies that mesh instead of voxelising again.
//
// The scene is small (the cube pile spreads ±0.3 × ±0.125 m, a cat is a few cm), so the defaults
// are sized for 2 cm agents on ground measured in metres: 5 mm cells, which build a 2 × 2 m ground
// in about 60 ms, and a crowd that costs about 3 µs per agent per frame at 1,000 agents
// (bench/navigation_bench.cpp).

#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "engine/scene.h"
#include "engine/system.h"

namespace cc {

class NavigationWorld;

/// A box in the object's local space that the navigation mesh is built from: `size` around
/// `center`, so the object's position, rotation and scale place it. Enabling one that the current
/// mesh lacks, or disabling one it was built with, marks the mesh for rebuilding.
class NavMeshBox : public Component {
 public:
  glm::vec3 center{0.0f};  ///< local space
  glm::vec3 size{1.0f};    ///< local space, before the object's scale; [Limit: > 0]

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationWorld;
  bool inMesh_ = false;  // the current mesh was built with this box
};

/// Walkable ground: the box's top face is where agents walk (a ground object scaled to
/// 2 × 0.01 × 2 m needs no other setting).
class NavMeshSurface : public NavMeshBox {
  CC_COMPONENT(NavMeshSurface)
};

/// A box cut out of the walkable ground at build. It removes the ground under its footprint from
/// its base (less one climb height, so a box resting on the ground always cuts it) up to its top,
/// and agents keep their radius away from its sides.
class NavMeshObstacle : public NavMeshBox {
  CC_COMPONENT(NavMeshObstacle)
};

/// Moves its object over the walkable mesh toward a destination at a given speed, steering
/// around other agents. The agent owns its object's world position: every frame the crowd's
/// position is written to it (and, with `updateRotation`, the object turns its +z axis along
/// the velocity while moving). It joins the crowd when enabled, at its object's position, and
/// leaves it when disabled or destroyed.
class NavMeshAgent : public Component {
  CC_COMPONENT(NavMeshAgent)
 public:
  float speed = 1.0f;  ///< top speed, m/s; a change holds from the next step on; [Limit: >= 0]
  /// m; other agents keep this far. Walls keep the build's `agentRadius` away; [Limit: > 0]
  float radius = 0.02f;
  float height = 0.05f;           ///< m; [Limit: > 0]
  float acceleration = 8.0f;      ///< m/s², for speeding up, braking and turning; [Limit: >= 0]
  float stoppingDistance = 0.0f;  ///< m; the agent brakes once this close to its destination
  bool isStopped = false;         ///< brakes to a halt and keeps its path until cleared
  bool updateRotation = true;     ///< the object faces its velocity while moving

  /// Heads for the mesh point nearest `target`. False, keeping the previous destination, when
  /// no point of the mesh lies within the world's `sampleDistance` of it or the agent is not on
  /// the mesh. Asking again for (nearly) the same point keeps the current path, so calling this
  /// every frame costs nothing.
  bool SetDestination(glm::vec3 target);
  /// The mesh point the agent heads for (its position when it has none). World space, m.
  glm::vec3 destination() const;
  /// World space, m/s; zero off the mesh. It keeps its last value while the time scale is 0.
  glm::vec3 velocity() const;
  /// Metres left along the path to the destination; 0 without one. While the path is pending
  /// (see below) the straight-line distance.
  float remainingDistance() const;
  /// A destination was asked for and its path is still being planned (a frame or two).
  bool pathPending() const;
  /// Places the agent at the mesh point nearest `position` at once, keeping its destination.
  /// A point off the mesh leaves the object there, out of the crowd, with a warning.
  void Warp(glm::vec3 position);

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& f) override;

 private:
  friend class NavigationWorld;
  NavigationWorld* world_ = nullptr;  // set while enabled; the world outlives every agent
  int slot_ = -1;                     // index in the crowd, -1 while not on the mesh
  size_t listIndex_ = 0;              // place in the world's list of enabled agents
  bool hasDestination_ = false;
  bool arrived_ = false;         // braked at `stoppingDistance`; the target is let go
  glm::vec3 requested_{0.0f};    // the point last asked for, before snapping
  glm::vec3 destination_{0.0f};  // the snapped point
  float sentSpeed_ = -1, sentRadius_ = -1, sentHeight_ = -1, sentAcceleration_ = -1;
};

/// How the mesh is built and the crowd runs. Lengths in metres.
struct NavMeshBuildSettings {
  float cellSize = 0.005f;     ///< horizontal voxel size; walls and doors are this precise; [Limit: > 0]
  float cellHeight = 0.0025f;  ///< vertical voxel size; [Limit: > 0]
  float agentRadius = 0.02f;   ///< the mesh keeps this far from walls and edges; [Limit: >= 0]
  float agentHeight = 0.05f;   ///< ground with less headroom is not walkable; [Limit: > 0]
  float agentClimb = 0.01f;    ///< the highest step between walkable spans; [Limit: >= 0]
  float maxSlope = 45.0f;      ///< degrees; steeper faces are not walkable
  /// How far SetDestination, Warp and a joining agent look for the mesh.
  float sampleDistance = 0.25f;
  /// Agents the crowd has room for at first. A full crowd grows to twice its size (every agent
  /// taken over where it stands, its destination kept) up to `maxAgentsLimit`; [Limit: >= 1]
  int maxAgents = 1200;
  /// The crowd never grows past this; agents beyond it wait where they stand, with one warning
  /// until room frees up. [Limit: >= maxAgents]
  int maxAgentsLimit = 8192;
  /// Other agents and walls closer than this many agent radii steer an agent: 8 cm, 80 ms
  /// ahead at 1 m/s. Each radius more costs about 0.4 µs per agent in a crowd of 1,000. Four is
  /// the least that keeps cats apart over a whole game (`crowd_spacing_whole_game`): at three two
  /// cats came within 0.33 radii, closer than one radius in 46 frames, at 2.5 in 277. Five and
  /// six keep 1.46 to 1.5 radii, but a walking cat then costs 5 % and 10 % more a frame: it looks
  /// for neighbours and walls over a wider circle and steers around more of them. [Limit: >= 1]
  float collisionQueryRadii = 4.0f;
  /// How aggressively agents push apart. Weights 0, 1 and 3 each let two cats come within 0.78 to
  /// 0.89 radii in a frame or two of a whole game; 2 keeps them 1.39 radii apart. [Limit: >= 0]
  float separationWeight = 2.0f;
  /// Shortcuts along straight lines of sight every frame: 0.3 to 0.7 µs more per agent, and
  /// little to gain on open ground, whose paths are already straight.
  bool optimizeVisibility = false;
  /// Velocity samples for avoiding other agents: 0 lowest (4), 1 low (11), 2 medium (22),
  /// 3 good (45), 4 high (66). Lowest is what cats need (`catcrew bench --only
  /// crowd_spacing_whole_game`, a whole game with the team of ten on every level): no two agents
  /// come closer than 1.39 radii (1.5 at low), and the crowd costs a sixth less than at low over
  /// the game. Two directions alone (ahead and back) leave two agents meeting head on nose to
  /// nose, and the same four samples centred half way to the desired velocity instead of 60 %
  /// let cats come within 1.04 radii. Holding the spacing takes the world's own pass
  /// after the crowd's update, which parts agents pressed together against a wall: without it
  /// walking cats came within 0.57 radii of each other, closer than one radius in 9 to 14 of
  /// about 30,800 frames, all at the jambs of the house's door, where cats going in meet cats
  /// coming out, and more samples, more separation or a longer query range left 6 to 15 such
  /// frames. The pass goes on for up to eight rounds: four left a jammed door at 0.97 radii in
  /// one frame of a game. Turning avoidance off would save a quarter of the crowd's cost, but
  /// two agents meeting head on then stop nose to nose.
  int avoidanceQuality = 0;
  /// Grid cells above this count are refused (a surface far too big for the cell size).
  long maxCells = 16l * 1024 * 1024;
};

/// What the last frame's navigation cost, for benchmarks and diagnostics.
struct NavigationStats {
  int agents = 0;           ///< agents walking in the crowd
  int capacity = 0;         ///< agents the crowd has room for now
  /// Wall time of the last frame's crowd update; 0 unless the world's `setTiming(true)`.
  double lastUpdateMs = 0;
  /// The whole step: parameters in, crowd update, positions out; 0 unless `setTiming(true)`.
  double lastStepMs = 0;
  double lastBuildMs = 0;   ///< wall time of the last mesh build
  int polygons = 0;         ///< polygons of the current mesh
};

/// The walkable mesh and the crowd of agents on it. One per runtime (`Runtime::system`).
class NavigationWorld : public System {
 public:
  /// Registers the per-frame step with the runtime, which must outlive this world.
  explicit NavigationWorld(Runtime& runtime);
  ~NavigationWorld() override;

  /// Builds the mesh now from every active surface minus every active obstacle, and puts every
  /// enabled agent on it. False, with a warning, when there is no walkable ground or the build
  /// fails; agents then wait off the mesh for a later build.
  bool Build(const NavMeshBuildSettings& settings = {});
  /// A mesh is built and current.
  bool built() const;
  /// The mesh point nearest `position`, or none within `maxDistance` (m) of it.
  std::optional<glm::vec3> SamplePosition(glm::vec3 position, float maxDistance);
  const NavMeshBuildSettings& settings() const { return settings_; }
  const NavigationStats& stats() const { return stats_; }
  /// Times every step from the next one on (a few clock reads a frame, which only benchmarks want).
  void setTiming(bool on) { timing_ = on; }

  // --- Used by the components of this module.
  void addAgent(NavMeshAgent& agent);
  void removeAgent(NavMeshAgent& agent);
  bool requestDestination(NavMeshAgent& agent, glm::vec3 target);
  void warp(NavMeshAgent& agent, glm::vec3 position);
  glm::vec3 velocityOf(const NavMeshAgent& agent) const;
  float remainingDistanceOf(const NavMeshAgent& agent) const;
  bool pathPendingOf(const NavMeshAgent& agent) const;
  /// A surface or obstacle was switched on or off: the mesh is out of date.
  void markStale() { stale_ = true; }

 private:
  struct Impl;
  void step();
  bool ensureBuilt();
  void join(NavMeshAgent& agent);
  bool growCrowd();
  void leave(NavMeshAgent& agent);
  void pushParams(NavMeshAgent& agent);
  void separateAlongWalls();

  Runtime& runtime_;
  std::unique_ptr<Impl> impl_;
  NavMeshBuildSettings settings_;
  NavigationStats stats_;
  std::vector<NavMeshAgent*> agents_;  // every enabled agent; each removes itself on disable
  bool stale_ = true;
  bool timing_ = false;
};

}  // namespace cc
