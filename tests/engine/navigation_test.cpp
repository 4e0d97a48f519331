/*
 * Runs agents over a small built world, frame by frame, and checks where they end up, how fast
 * they go and how far apart they keep. The fixture lays a 2 × 2 m ground before each test; helpers
 * add walls, a house and agents, and runUntil steps the Runtime while a callback watches every
 * frame. Results are read from transforms, agent getters and nav.stats(). Many tests make no Build
 * call, as the first query or frame that needs the mesh builds it; those about settings or the
 * crowd's size call Build first, since agents join under the settings then in force.
 */
#include "engine/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"
#include "engine/scene.h"
#include "core/log.h"

namespace cc {
namespace {

// A fixed step, so a test covers the same game time however fast the machine is.
constexpr double kFrame = 1.0 / 60;
constexpr float kGroundTop = 0.005f;  // the ground is 2 × 0.01 × 2 m around the origin

// Distance on the ground plane. Targets are given at y 0 while agents stand at about kGroundTop,
// so a distance with height in it would stay near 0.005 even on arrival and the 5 mm checks would
// fail.
float flat(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

// A small house as the game has one: a 0.3 m room of walls 2 cm thick, with a 10 cm door in the
// wall that faces -z.
struct House {
  // The room spans x -0.15 to 0.15 and z 0.45 to 0.75, and the door wall fills z 0.43 to 0.45.
  static constexpr glm::vec3 kCentre{0, 0, 0.6f};
  static constexpr float kInner = 0.15f;  // half the room's width
  static constexpr float kWall = 0.02f;
  static constexpr float kDoor = 0.05f;  // half the door's width
  std::vector<GameObject*> walls;

  // Uses the constants alone, so a House{} without walls can answer too. Height is ignored, and
  // the doorway itself, at z below 0.45, counts as outside.
  bool inRoom(glm::vec3 p) const {
    return std::abs(p.x - kCentre.x) < kInner && std::abs(p.z - kCentre.z) < kInner;
  }
  // Inside a wall, or closer to one than `margin`.
  bool inWall(glm::vec3 p, float margin) const {
    for (GameObject* w : walls) {
      // Walls are unrotated cubes, so localScale is their full size. The margin widens the box
      // along each axis, which leaves its corners square: a point diagonal to a corner counts as
      // too close slightly sooner than by true distance.
      glm::vec3 c = w->transform.localPosition, half = w->transform.localScale * 0.5f + margin;
      if (std::abs(p.x - c.x) < half.x && std::abs(p.z - c.z) < half.z) return true;
    }
    return false;
  }
};

// Fixture shared by all the suites here; the parameterized ones inherit it next to
// WithParamInterface, so they use the same ground and helpers.
class Navigation : public ::testing::Test {
 protected:
  // The body runs after the members below are initialised, so the Runtime exists before the first
  // GameObject is created. The mesh is left unbuilt, which lets a test pick its own settings or
  // rely on the automatic build.
  Navigation() {
    GameObject* ground = GameObject::Create("Ground");
    ground->SetTag("ground");
    ground->transform.localScale = {2, 0.01f, 2};
    ground->AddComponent<NavMeshSurface>();
  }

  // The scale serves as the size in metres, and inWall reads it back as such.
  static GameObject* obstacle(glm::vec3 centre, glm::vec3 size) {
    GameObject* box = GameObject::Create("Wall");
    box->transform.localPosition = centre;
    box->transform.localScale = size;
    box->AddComponent<NavMeshObstacle>();
    return box;
  }

  // The walls belong to the scene and the House holds plain pointers, so a caller may drop the
  // result and the walls still stand.
  static House house(bool door) {
    const glm::vec3 c = House::kCentre;
    // span is 2 × (0.15 + 0.02) = 0.34, the outer width. Back and side walls all take it, so they
    // overlap at the corners and leave no slit there.
    const float inner = House::kInner, wall = House::kWall, h = 0.1f, span = 2 * (inner + wall);
    House house;
    house.walls.push_back(obstacle(c + glm::vec3(0, h / 2, inner + wall / 2), {span, h, wall}));
    house.walls.push_back(obstacle(c + glm::vec3(inner + wall / 2, h / 2, 0), {wall, h, span}));
    house.walls.push_back(obstacle(c + glm::vec3(-inner - wall / 2, h / 2, 0), {wall, h, span}));
    // The front wall is two pieces. With a door, gap is 0.05 and piece 0.12, so they centre on x
    // ±0.11 and cover 0.05 to 0.17 on either side. Without one, gap is 0 and piece 0.17, and the
    // two meet at x = 0.
    const float gap = door ? House::kDoor : 0.0f, piece = inner + wall - gap;
    for (float side : {-1.0f, 1.0f})
      house.walls.push_back(
          obstacle(c + glm::vec3(side * (gap + piece / 2), h / 2, -inner - wall / 2), {piece, h, wall}));
    return house;
  }

  // Speed is set after AddComponent, when the agent may already be in the crowd;
  // ASpeedChangeTakesEffectAtOnce checks that a later write counts.
  static NavMeshAgent* agent(glm::vec3 at, float speed = 1) {
    GameObject* cat = GameObject::Create("Cat");
    cat->transform.localPosition = at;
    NavMeshAgent* a = cat->AddComponent<NavMeshAgent>();
    a->speed = speed;
    return a;
  }

  // Runs frames until `done` holds (checked after each) or `limit` seconds of game time pass;
  // calls `each` after every frame. Returns the seconds run.
  double runUntil(const std::function<bool()>& done, double limit, const std::function<void()>& each = {}) {
    // Time is counted in scaled game time, so at time scale 0 it stands still and the loop ends
    // only if done holds. The callback comes before the check for done, so the last frame is
    // watched too. The time returned may pass the limit by up to about a frame.
    double t = 0;
    while (t < limit) {
      rt.frame(kFrame);
      t += kFrame * rt.timeScale();
      if (each) each();
      if (done()) break;
    }
    return t;
  }
  // A condition that never holds makes the loop run its full time.
  void run(double seconds) {
    runUntil([] { return false; }, seconds);
  }

  Runtime rt;
  // Must stay below rt: members are initialised in order of declaration, and this reference is
  // taken from rt.
  NavigationWorld& nav = rt.system<NavigationWorld>();
};

// ---- Walking ------------------------------------------------------------------------------------

struct WalkCase {
  const char* name;
  float speed;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes. The other case structs have their own for the same reason.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class Walk : public Navigation, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walk, AnAgentCrossesTheGroundAtItsSpeedFacingWhereItGoes) {
  // The offsets are 1.2 and 0.9 m, so the distance is 1.5 m: 7.5 s at 0.2 m/s and 1.5 s at 1 m/s.
  const glm::vec3 from{-0.6f, 0, -0.6f}, to{0.6f, 0, 0.3f};
  const float speed = GetParam().speed, distance = flat(from, to);
  NavMeshAgent* a = agent(from, speed);
  ASSERT_TRUE(a->SetDestination(to));
  Transform& cat = a->transform();
  const glm::vec3 along = glm::normalize(to - from);
  float fastest = 0, overshoot = 0;
  // Runs after each frame, on the way and after arrival. The dot product is how far the agent lies
  // beyond the target along its line of travel, negative until it gets there.
  auto watch = [&] {
    glm::vec3 v = a->velocity();
    fastest = std::max(fastest, glm::length(v));
    overshoot = std::max(overshoot, glm::dot(cat.position() - to, along));
    EXPECT_NEAR(cat.position().y, kGroundTop, 0.003f);
    // A nearly still agent's velocity gives no dependable direction, so facing is compared only
    // above 5 cm/s. A dot product of 0.999 allows about 2.6 degrees.
    if (glm::length(v) > 0.05f) {
      glm::vec3 facing = cat.rotation() * glm::vec3(0, 0, 1);
      EXPECT_GT(glm::dot(facing, glm::normalize(v)), 0.999f);
    }
  };
  // Gives up after twice the ideal time, so an agent that is stuck fails the timing check below
  // instead of running on.
  double took = runUntil([&] { return flat(cat.position(), to) < 0.005f; }, 2 * distance / speed, watch);
  // Speeding up and braking at 8 m/s² cost a little on top of distance / speed.
  EXPECT_NEAR(took, distance / speed, 0.03 * distance / speed + 0.15);
  EXPECT_NEAR(fastest, speed, 0.02f * speed);
  EXPECT_NEAR(a->destination().x, to.x, 1e-3f);
  EXPECT_NEAR(a->destination().z, to.z, 1e-3f);
  EXPECT_LT(a->remainingDistance(), 0.005f);
  // The first run ends while the agent may still be braking, up to 5 mm away. Another half second
  // under the same watch shows that it settles closer, does not overshoot and comes to rest.
  runUntil([] { return false; }, 0.5, watch);
  EXPECT_LT(flat(cat.position(), to), 0.002f);
  EXPECT_LT(overshoot, 0.002f) << "ran past the destination";
  EXPECT_LT(glm::length(a->velocity()), 0.01f);
}

// The generator gives each case its own name in the test list; GoogleTest accepts only letters,
// digits and underscores there, so case names must keep to them and be unique.
INSTANTIATE_TEST_SUITE_P(Speeds, Walk,
                         ::testing::Values(WalkCase{"SlowestCat", 0.2f}, WalkCase{"Upgraded", 0.5f},
                                           WalkCase{"Fastest", 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Navigation, ASpeedChangeTakesEffectAtOnce) {
  NavMeshAgent* a = agent({-0.9f, 0, 0}, 0.2f);
  ASSERT_TRUE(a->SetDestination({0.9f, 0, 0}));
  run(1);
  EXPECT_NEAR(glm::length(a->velocity()), 0.2f, 0.01f);
  // No new SetDestination follows: writing the field alone must change the pace. At 8 m/s² going
  // from 0.2 to 1 m/s takes 0.1 s, so 0.2 s is enough.
  a->speed = 1;
  run(0.2);
  EXPECT_NEAR(glm::length(a->velocity()), 1.0f, 0.02f);
  float x = a->transform().position().x;
  run(0.5);
  EXPECT_NEAR(a->transform().position().x - x, 0.5f, 0.02f);
  a->speed = 0.3f;
  run(0.2);
  EXPECT_NEAR(glm::length(a->velocity()), 0.3f, 0.01f);
}

TEST_F(Navigation, PathPendingAndRemainingDistanceFollowThePath) {
  NavMeshAgent* a = agent({-0.5f, 0, 0});
  // An agent without a destination reports zero, so a zero alone does not mean that it has
  // arrived.
  EXPECT_EQ(a->remainingDistance(), 0.0f);
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  EXPECT_TRUE(a->pathPending());
  // Already answered while the path is pending: 1 m from -0.5 to 0.5.
  EXPECT_NEAR(a->remainingDistance(), 1.0f, 0.01f);
  rt.frame(kFrame);
  EXPECT_FALSE(a->pathPending());
  run(0.5);
  // What is left must equal the full metre less what has been walked from x = -0.5.
  EXPECT_NEAR(a->remainingDistance(), 1.0f - (a->transform().position().x + 0.5f), 0.005f);
}

// ---- The house ----------------------------------------------------------------------------------

struct HouseCase {
  const char* name;
  glm::vec3 start;
  bool door;
};
void PrintTo(const HouseCase& c, std::ostream* os) { *os << c.name; }

class IntoTheHouse : public Navigation, public ::testing::WithParamInterface<HouseCase> {};

// The watcher checks for wall contact after each frame, because a look at the end alone would miss
// an agent that cut through a wall and still arrived.
TEST_P(IntoTheHouse, AgentsEnterOnlyThroughTheDoorAndNeverCrossAWall) {
  House home = house(GetParam().door);
  const glm::vec3 inside = House::kCentre + glm::vec3(0.05f, 0, 0.05f);
  NavMeshAgent* a = agent(GetParam().start);
  // Expected to succeed without a door as well: a floor point is accepted as a destination even if
  // no route leads to it.
  ASSERT_TRUE(a->SetDestination(inside));
  rt.frame(kFrame);
  // A path around the house is longer than the straight line.
  EXPECT_GE(a->remainingDistance(), flat(GetParam().start, inside) - 0.01f);
  Transform& cat = a->transform();
  runUntil([&] { return flat(cat.position(), inside) < 0.005f; }, 6,
           [&] {
             // ASSERT in a lambda returns from the lambda only, so the walk goes on after a
             // failure. The margin lets the agent come a quarter of its radius closer than full
             // clearance.
             ASSERT_FALSE(home.inWall(cat.position(), a->radius * 0.75f))
                 << "walked into a wall at z " << cat.position().z;
           });
  if (GetParam().door) {
    EXPECT_LT(flat(cat.position(), inside), 0.005f);
    EXPECT_TRUE(home.inRoom(cat.position()));
  } else {
    // Without a door the target is out of reach, so the run lasts its full 6 s, time enough for a
    // way in to show.
    EXPECT_FALSE(home.inRoom(cat.position()));
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, IntoTheHouse,
                         ::testing::Values(HouseCase{"FacingTheDoor", {0, 0, -0.3f}, true},
                                           HouseCase{"BehindTheHouse", {0.1f, 0, 0.95f}, true},
                                           HouseCase{"BesideTheHouse", {0.5f, 0, 0.6f}, true},
                                           HouseCase{"NoDoorNoWayIn", {0, 0, -0.3f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Navigation, AnObstacleSwitchedOnOrOffChangesTheMeshByTheNextQuery) {
  ASSERT_TRUE(nav.Build());
  EXPECT_TRUE(nav.built());
  ASSERT_TRUE(nav.SamplePosition({0, 0, 0}, 0.01f));
  GameObject* block = obstacle({0, 0.05f, 0}, {0.2f, 0.1f, 0.2f});
  // Adding an obstacle marks the mesh as out of date at once; the query that follows rebuilds it,
  // with no Build call.
  EXPECT_FALSE(nav.built());
  // The block reaches 0.1 m from the origin and the mesh stops further out still, so a 0.1 m
  // search finds nothing while 0.3 m reaches the rim.
  EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 0.1f));
  auto edge = nav.SamplePosition({0, 0, 0}, 0.3f);
  ASSERT_TRUE(edge);
  // The mesh keeps an agent's radius away from the block's sides.
  EXPECT_GE(std::max(std::abs(edge->x), std::abs(edge->z)), 0.1f + 0.02f - 0.006f);
  block->SetActive(false);
  EXPECT_TRUE(nav.SamplePosition({0, 0, 0}, 0.01f));
}

// A surface over the ground (a thick table top) is walked on, and its underside is the ceiling of
// the ground beneath it: 3 cm of headroom there is too little for a 5 cm agent.
TEST_F(Navigation, GroundUnderAnotherSurfaceHasItsUndersideForCeiling) {
  GameObject* table = GameObject::Create("Table");
  // The slab spans y 0.04 to 0.10, which leaves 0.035 m above the ground's top at 0.005.
  table->transform.localPosition = {0, 0.07f, 0};
  table->transform.localScale = {0.4f, 0.06f, 0.4f};
  table->AddComponent<NavMeshSurface>();
  ASSERT_TRUE(nav.Build());
  auto top = nav.SamplePosition({0, 0.1f, 0}, 0.01f);
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->y, 0.1f, 0.005f);
  // The table top is about 0.095 m higher, well outside the 0.02 m search, so it cannot answer in
  // place of the missing ground. The next query, at x 0.5, lies clear of the table's 0.2 m half
  // width.
  EXPECT_FALSE(nav.SamplePosition({0, kGroundTop, 0}, 0.02f));
  EXPECT_TRUE(nav.SamplePosition({0.5f, kGroundTop, 0}, 0.01f));
}

TEST_F(Navigation, AgentsWalkWithoutAnExplicitBuild) {
  NavMeshAgent* a = agent({0, 0, 0});
  EXPECT_FALSE(nav.built());
  // A frame with an agent waiting is enough to build the mesh and take the agent in.
  rt.frame(kFrame);
  EXPECT_TRUE(nav.built());
  EXPECT_EQ(nav.stats().agents, 1);
  EXPECT_GT(nav.stats().polygons, 0);
  ASSERT_TRUE(a->SetDestination({0.3f, 0, 0}));
  run(0.5);
  EXPECT_NEAR(a->transform().position().x, 0.3f, 0.005f);
}

// ---- Crowds -------------------------------------------------------------------------------------

struct MeetCase {
  const char* name;
  float offset;  // sideways, m: 0 is dead ahead
  float speed;
};
void PrintTo(const MeetCase& c, std::ostream* os) { *os << c.name; }

class Meeting : public Navigation, public ::testing::WithParamInterface<MeetCase> {};

// The agents swap places, so their paths coincide or nearly do, and one must give way sideways.
TEST_P(Meeting, TwoAgentsHeadingAtEachOtherPassWithoutOverlapping) {
  const float off = GetParam().offset;
  NavMeshAgent* a = agent({-0.3f, 0, 0}, GetParam().speed);
  NavMeshAgent* b = agent({0.3f, 0, off}, GetParam().speed);
  ASSERT_TRUE(a->SetDestination({0.3f, 0, off}));
  ASSERT_TRUE(b->SetDestination({-0.3f, 0, 0}));
  float closest = 1;
  runUntil([&] { return a->remainingDistance() < 0.005f && b->remainingDistance() < 0.005f; }, 8,
           [&] { closest = std::min(closest, flat(a->transform().position(), b->transform().position())); });
  // Touching agents are two radii apart; a tenth of that is allowed as squeeze.
  EXPECT_GE(closest, 0.9f * (a->radius + b->radius));
  EXPECT_LT(flat(a->transform().position(), {0.3f, 0, off}), 0.01f);
  EXPECT_LT(flat(b->transform().position(), {-0.3f, 0, 0}), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Paths, Meeting,
                         ::testing::Values(MeetCase{"HeadOn", 0, 0.5f}, MeetCase{"HeadOnFast", 0, 1},
                                           MeetCase{"SlightlyOffset", 0.01f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's rush hour: cats going into the house meet cats coming out in its door, pressed
// against the jambs, and every cat going in heads for the one point at the house's centre.
TEST_F(Navigation, AgentsMeetingInADoorwayOrSharingADestinationNeverOverlap) {
  // The result is dropped on purpose: the walls stay in the scene, and House{} answers inRoom.
  house(true);
  ASSERT_TRUE(nav.Build());
  const glm::vec3 centre = House::kCentre;
  std::vector<NavMeshAgent*> in, out;
  for (int i = 0; i < 6; ++i) {
    // Six places from x -0.12 to 0.12, inside the room's ±0.15. Those going in start at z 0.3,
    // before the door wall; those coming out start at z 0.68, inside, and head for z 0.2.
    const float x = -0.12f + 0.048f * static_cast<float>(i);
    in.push_back(agent({x, 0, centre.z - 0.3f}, 0.6f));
    out.push_back(agent({x, 0, centre.z + 0.08f}, 0.6f));
  }
  for (NavMeshAgent* a : in) ASSERT_TRUE(a->SetDestination(centre));
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_TRUE(out[i]->SetDestination({-0.12f + 0.048f * static_cast<float>(i), 0, centre.z - 0.4f}));
  std::vector<NavMeshAgent*> all = in;
  all.insert(all.end(), out.begin(), out.end());
  rt.frame(kFrame);  // agents join where they stand
  float closest = 1;
  // Long enough for every agent to arrive, and then stand where it arrived.
  runUntil([] { return false; }, 6, [&] {
    for (size_t i = 0; i < all.size(); ++i)
      for (size_t j = i + 1; j < all.size(); ++j)
        closest = std::min(closest, flat(all[i]->transform().position(), all[j]->transform().position()));
  });
  // Looser than for two agents meeting: with equal radii, one radius is half the full spacing,
  // which leaves room for the press in the door and around the shared point.
  EXPECT_GE(closest, all[0]->radius);
  for (NavMeshAgent* a : in) EXPECT_TRUE(House{}.inRoom(a->transform().position()));
  for (NavMeshAgent* a : out) EXPECT_FALSE(House{}.inRoom(a->transform().position()));
}

// Agents put on one spot (a team of cats hired together), whether they stand or share a
// destination, part rather than stay inside each other.
TEST_F(Navigation, AgentsOnTheSameSpotPart) {
  ASSERT_TRUE(nav.Build());
  std::vector<NavMeshAgent*> all;
  // Agents at exactly one point have no direction between them to be pushed along, so parting
  // needs more than ordinary avoidance. Four stand idle; the two added next share a destination.
  for (int i = 0; i < 4; ++i) all.push_back(agent({0.1f, 0, 0.1f}));
  all.push_back(agent({-0.2f, 0, 0}));
  all.push_back(agent({-0.2f, 0, 0}));
  for (int i = 4; i < 6; ++i) ASSERT_TRUE(all[static_cast<size_t>(i)]->SetDestination({-0.2f, 0, -0.3f}));
  run(2);
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_GE(flat(all[i]->transform().position(), all[j]->transform().position()), all[i]->radius)
          << "agents " << i << " and " << j;
}

// A crowd that grows mid-walk is a new crowd: the pass that parts agents deep inside each other
// must part them in it too.
TEST_F(Navigation, AgentsOnOneSpotPartInACrowdThatGrew) {
  NavMeshBuildSettings small;
  small.maxAgents = 2;
  ASSERT_TRUE(nav.Build(small));
  std::vector<NavMeshAgent*> all;
  for (int i = 0; i < 2; ++i) all.push_back(agent({0.1f, 0, 0.1f}));
  // The first two agents join and fill a crowd of two before the others arrive.
  rt.frame(kFrame);
  for (int i = 0; i < 4; ++i) all.push_back(agent({0.1f, 0, 0.1f}));
  // Six agents need more than two places, and doubling gives 2, 4, 8. No frame has run since they
  // were added: on a built mesh the crowd grows as they come.
  EXPECT_EQ(nav.stats().capacity, 8);
  run(2);
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_GE(flat(all[i]->transform().position(), all[j]->transform().position()), all[i]->radius)
          << "agents " << i << " and " << j;
}

TEST_F(Navigation, TheCrowdTakesElevenHundredCats) {
  for (int i = 0; i < 34; ++i)
    for (int j = 0; j < 34; ++j)
      if (i * 34 + j < 1100) agent({-0.9f + i * 0.055f, 0, -0.9f + j * 0.055f});
  rt.frame(kFrame);
  EXPECT_EQ(nav.stats().agents, 1100);
}

struct CrowdCase {
  const char* name;
  // The first is the room the crowd starts with, the second the most it may grow to.
  int maxAgents, maxAgentsLimit;
  int walking;   // of the ten agents
  int capacity;  // the crowd's room at the end
  int warnings;  // "crowd is full" lines over a second of frames
};
void PrintTo(const CrowdCase& c, std::ostream* os) { *os << c.name; }

class CrowdSize : public Navigation, public ::testing::WithParamInterface<CrowdCase> {};

TEST_P(CrowdSize, AFullCrowdGrowsAndOnlyItsLimitKeepsAgentsWaitingWithOneWarning) {
  const CrowdCase& c = GetParam();
  int warnings = 0;
  const int listener = log::addListener([&](LogLevel level, std::string_view text) {
    // The comparison adds 1 for a matching line and 0 otherwise.
    warnings += level == LogLevel::Warning && text.find("crowd is full") != std::string_view::npos;
  });
  ASSERT_TRUE(nav.Build({.maxAgents = c.maxAgents, .maxAgentsLimit = c.maxAgentsLimit}));
  std::vector<NavMeshAgent*> agents;
  // Walking before the rest arrive, so the crowd grows around an agent already in motion. The
  // other nine start in lanes 0.1 m apart, from z -0.4 to 0.4.
  NavMeshAgent* early = agent({-0.6f, 0, -0.5f});
  ASSERT_TRUE(early->SetDestination({0.6f, 0, -0.5f}));
  run(0.2);
  const float earlySpeed = glm::length(early->velocity());
  for (int i = 0; i < 9; ++i) agents.push_back(agent({-0.6f, 0, -0.4f + 0.1f * static_cast<float>(i)}));
  for (NavMeshAgent* a : agents) a->SetDestination(a->transform().position() + glm::vec3(1.2f, 0, 0));
  rt.frame(kFrame);
  // Checked one frame after the growth: an agent whose velocity was lost in the move to a larger
  // crowd would be starting again from rest.
  EXPECT_GE(glm::length(early->velocity()), earlySpeed * 0.9f) << "the crowd's growth stops nobody";
  run(1);
  log::removeListener(listener);

  agents.push_back(early);
  int walked = 0;
  // All ten set out from x -0.6, so passing -0.4 takes a real walk of 0.2 m; an agent waiting for
  // room stays behind.
  for (NavMeshAgent* a : agents) walked += a->transform().position().x > -0.4f;
  EXPECT_EQ(walked, c.walking);
  EXPECT_EQ(nav.stats().agents, c.walking);
  EXPECT_EQ(nav.stats().capacity, c.capacity);
  EXPECT_EQ(warnings, c.warnings);
}

// Ten agents fit into 16 at once. Three places double to 6 and then 12. Two double to 4 and then
// 8, the limit, so eight walk and two wait, with one warning for the whole wait and not one per
// frame.
INSTANTIATE_TEST_SUITE_P(Navigation, CrowdSize,
                         ::testing::Values(CrowdCase{"RoomForAll", 16, 64, 10, 16, 0},
                                           CrowdCase{"GrowsTwice", 3, 64, 10, 12, 0},
                                           CrowdCase{"StopsAtItsLimit", 2, 8, 8, 8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lifecycle ----------------------------------------------------------------------------------

TEST_F(Navigation, NothingMovesAtTimeScaleZero) {
  NavMeshAgent* a = agent({-0.5f, 0, 0});
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  run(0.3);
  rt.setTimeScale(0);
  glm::vec3 frozen = a->transform().position();
  // Calls frame directly, because runUntil counts scaled time and would not advance at scale 0.
  for (int i = 0; i < 30; ++i) rt.frame(kFrame);
  EXPECT_EQ(a->transform().position(), frozen);
  rt.setTimeScale(1);
  run(0.1);
  EXPECT_GT(a->transform().position().x, frozen.x + 0.05f);
}

TEST_F(Navigation, AgentsLeaveTheCrowdWhenDestroyedOrDisabledAndRejoinWhenEnabled) {
  NavMeshAgent* doomed = agent({-0.5f, 0, 0.2f});
  NavMeshAgent* a = agent({-0.5f, 0, -0.2f});
  ASSERT_TRUE(doomed->SetDestination({0.5f, 0, 0.2f}));
  ASSERT_TRUE(a->SetDestination({0.5f, 0, -0.2f}));
  run(0.2);
  EXPECT_EQ(nav.stats().agents, 2);

  Destroy(&doomed->gameObject());
  // Destruction is checked after a frame, whereas disabling and enabling below must change the
  // count at once, with no frame between.
  rt.frame(kFrame);
  EXPECT_EQ(nav.stats().agents, 1);

  a->SetEnabled(false);
  EXPECT_EQ(nav.stats().agents, 0);
  glm::vec3 parked = a->transform().position();
  run(0.2);
  EXPECT_EQ(a->transform().position(), parked);
  a->SetEnabled(true);
  EXPECT_EQ(nav.stats().agents, 1);
  // No new SetDestination is given, so the agent must still hold its destination from before it
  // was disabled.
  run(1.5);
  EXPECT_LT(flat(a->transform().position(), {0.5f, 0, -0.2f}), 0.005f);
}

struct OffMeshCase {
  const char* name;
  glm::vec3 target;
};
void PrintTo(const OffMeshCase& c, std::ostream* os) { *os << c.name; }

class OffTheMesh : public Navigation, public ::testing::WithParamInterface<OffMeshCase> {};

TEST_P(OffTheMesh, ADestinationFarFromTheMeshIsRefusedAndTheOldOneKept) {
  NavMeshAgent* a = agent({0, 0, 0});
  ASSERT_TRUE(a->SetDestination({0.2f, 0, 0}));
  // A refusal must leave the earlier destination as it was; the walk below ends at x 0.2.
  EXPECT_FALSE(a->SetDestination(GetParam().target));
  EXPECT_NEAR(a->destination().x, 0.2f, 1e-3f);
  run(0.5);
  EXPECT_NEAR(a->transform().position().x, 0.2f, 0.005f);
}

// The ground ends at x = 1, so PastTheEdge is 0.4 m beyond it. HighAbove and FarBelow lie straight
// over and under the ground, where height alone must rule them out.
INSTANTIATE_TEST_SUITE_P(Targets, OffTheMesh,
                         ::testing::Values(OffMeshCase{"FarAway", {5, 0, 5}},
                                           OffMeshCase{"HighAbove", {0, 1, 0}},
                                           OffMeshCase{"FarBelow", {0, -0.5f, 0}},
                                           OffMeshCase{"PastTheEdge", {1.4f, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Navigation, ADestinationNearTheMeshSnapsOntoIt) {
  NavMeshAgent* a = agent({0, 0, 0});
  ASSERT_TRUE(a->SetDestination({0.2f, 0.08f, 0}));
  EXPECT_NEAR(a->destination().y, kGroundTop, 0.003f);
  auto sample = nav.SamplePosition({0.5f, 0.1f, 0.5f}, 0.2f);
  ASSERT_TRUE(sample);
  EXPECT_NEAR(sample->y, kGroundTop, 0.003f);
  // From y 0.3 the ground is 0.295 m down, beyond the 0.2 m search; from 0.1 above it was 0.095 m.
  EXPECT_FALSE(nav.SamplePosition({0.5f, 0.3f, 0.5f}, 0.2f));
}

TEST_F(Navigation, AStoppingDistanceStopsTheAgentShortOfItsDestination) {
  NavMeshAgent* a = agent({-0.5f, 0, 0}, 0.5f);
  a->stoppingDistance = 0.1f;
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  // The 0.9 m to the stopping point takes about 1.8 s at 0.5 m/s, so the agent has long been at
  // rest.
  run(3);
  float left = 0.5f - a->transform().position().x;
  EXPECT_LE(left, 0.1f);
  // The lower bound shows that it halts soon after coming within 0.1 m and does not drift on to
  // the point.
  EXPECT_GE(left, 0.07f);
  EXPECT_LT(glm::length(a->velocity()), 0.001f);
  // Asking again for the same point does not set it walking the rest of the way.
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  run(0.5);
  EXPECT_NEAR(0.5f - a->transform().position().x, left, 1e-4f);
}

TEST_F(Navigation, AStoppedAgentHaltsAndGoesOnWhenReleased) {
  NavMeshAgent* a = agent({-0.5f, 0, 0});
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  run(0.3);
  a->isStopped = true;
  // Time to brake; the next 0.3 s then shows that it stays put. Releasing it needs no new
  // destination.
  run(0.3);
  EXPECT_LT(glm::length(a->velocity()), 0.001f);
  glm::vec3 halted = a->transform().position();
  run(0.3);
  EXPECT_NEAR(a->transform().position().x, halted.x, 1e-4f);
  a->isStopped = false;
  run(1.5);
  EXPECT_NEAR(a->transform().position().x, 0.5f, 0.005f);
}

TEST_F(Navigation, WarpPlacesTheAgentAtOnceAndItWalksOnFromThere) {
  NavMeshAgent* a = agent({-0.5f, 0, 0});
  ASSERT_TRUE(a->SetDestination({0.5f, 0, 0}));
  run(0.2);
  // Given above the ground on purpose: the agent must land on the mesh below, and its position is
  // read before any frame runs.
  a->Warp({0.3f, 0.05f, 0.4f});
  glm::vec3 p = a->transform().position();
  EXPECT_NEAR(p.x, 0.3f, 1e-3f);
  EXPECT_NEAR(p.z, 0.4f, 1e-3f);
  EXPECT_NEAR(p.y, kGroundTop, 0.003f);
  // Moving must not leave a second entry behind in the crowd. The old destination still holds, as
  // the walk below shows.
  EXPECT_EQ(nav.stats().agents, 1);
  run(1.5);
  EXPECT_LT(flat(a->transform().position(), {0.5f, 0, 0}), 0.005f);
}

TEST_F(Navigation, BuildRefusesSettingsItCannotUseAndGroundTooBigForItsCells) {
  for (const NavMeshBuildSettings& bad :
       {NavMeshBuildSettings{.cellSize = 0}, NavMeshBuildSettings{.cellHeight = -1},
        NavMeshBuildSettings{.agentHeight = 0}, NavMeshBuildSettings{.maxCells = 10000}}) {
    EXPECT_FALSE(nav.Build(bad));
    // After a refused build the query must find nothing; it may not fall back on a mesh built with
    // other settings.
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 0.1f));
  }
  GameObject* huge = GameObject::Create("Continent");
  huge->transform.localScale = {1e9f, 1, 1e9f};
  huge->AddComponent<NavMeshSurface>();
  EXPECT_FALSE(nav.Build());
  // An inactive surface is left out of the build, so the ordinary ground fits again.
  huge->SetActive(false);
  EXPECT_TRUE(nav.Build());
}

TEST_F(Navigation, WithoutGroundAgentsWaitOffTheMesh) {
  rt.findObject("Ground", true)->SetActive(false);
  NavMeshAgent* a = agent({0, 0, 0});
  EXPECT_FALSE(nav.Build());
  EXPECT_FALSE(a->SetDestination({0.2f, 0, 0}));
  rt.frame(kFrame);
  EXPECT_EQ(nav.stats().agents, 0);
  // The object is inactive here and must still be found, as the result is used directly.
  rt.findObject("Ground", true)->SetActive(true);
  rt.frame(kFrame);
  // The waiting agent joins by itself once there is ground. Its earlier destination was refused,
  // so a new one is asked for.
  EXPECT_EQ(nav.stats().agents, 1);
  EXPECT_TRUE(a->SetDestination({0.2f, 0, 0}));
}

}  // namespace
}  // namespace cc
