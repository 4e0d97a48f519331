#include "engine/physics.h"

#include <bullet/btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/fields.h"

namespace cc {

namespace {

constexpr float kGravity = -9.81f;
constexpr float kMarginShare = 0.05f;  // of a box's smallest side
constexpr float kMaxMargin = 0.04f;
constexpr float kMinSide = 1e-4f;  // metres; thinner boxes are made this thick
constexpr float kMinMass = 1e-4f;
constexpr float kLinearSleep = 0.05f;       // m/s
constexpr float kAngularSleep = 0.5f;       // rad/s
constexpr float kSleepDelay = 0.5f;         // seconds
constexpr float kCcdShare = 0.5f;           // of the smallest side, per step
constexpr float kSweptSphereShare = 0.45f;  // of the smallest side; see applyDynamics
constexpr float kFriction = 0.8f;
constexpr float kTouchDistance = 0.001f;
constexpr float kContactReach = 0.002f;    // metres; see Impl()
constexpr float kBroadphaseSlack = 0.02f;  // metres; see Impl()
constexpr float kMaxRay = 10000.0f;        // metres; Bullet needs a finite end point
constexpr float kDragStep = 0.02f;         // the step the drag fields are defined for

btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat toGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

/// Bullet's damping d scales velocity by (1 - d)^seconds; our drag takes drag × 0.02 off per step.
btScalar damping(float drag) {
  const float keep = std::max(0.0f, 1.0f - std::max(drag, 0.0f) * kDragStep);
  return 1.0f - std::pow(keep, 1.0f / kDragStep);
}

struct Pose {
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 scale;
};

// Roots, the common case, cost three copies; children walk their parents once.
Pose worldPose(const Transform& t) {
  if (!t.parent()) return {t.localPosition, t.localRotation, t.localScale};
  const glm::mat4 m = t.localToWorld();
  return {glm::vec3(m[3]),
          t.rotation(),
          {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))}};
}

// A scale read back from a turning parent's matrix wobbles in its last bits (a cube carried by a
// cat came out 0.99999976, then 1.0000001, ...): a new shape at every step for nothing.
bool sameScale(glm::vec3 a, glm::vec3 b) {
  constexpr float kScaleNoise = 1e-5f;  // relative
  return glm::all(glm::lessThanEqual(glm::abs(a - b), kScaleNoise * glm::max(glm::abs(a), glm::abs(b))));
}

enum class PairKind : uint8_t { None, Trigger, Collision };

// A dynamic body whose island is asleep is parked as kinematic inside Bullet, marked in user
// index 3, so that Bullet's per-body work (damping, prediction, islands) skips it.
bool parked(const btCollisionObject* o) { return o->getUserIndex3() == 1; }
bool dynamic(const btCollisionObject* o) { return !o->isStaticOrKinematicObject() || parked(o); }

// Which calls a pair can make. Parts of one body share a group in user index 2 and never meet.
PairKind pairKind(const btCollisionObject* a, const btCollisionObject* b) {
  const int group = a->getUserIndex2();
  if (group != 0 && group == b->getUserIndex2()) return PairKind::None;
  if (!a->hasContactResponse() || !b->hasContactResponse()) return PairKind::Trigger;
  if (dynamic(a) || dynamic(b)) return PairKind::Collision;
  return PairKind::None;
}

// A collider without contact response (a trigger) never needs Bullet's contact points: every pair
// it is in is a trigger pair, which our own pass finds (see findTriggers).
bool silent(const btCollisionObject* o) { return !o->hasContactResponse(); }

// Kept in a broadphase pair's user slot (m_internalInfo1), which Bullet sets to 0 and leaves alone.
constexpr uintptr_t kTouching = 2;  // a solid pair in contact

uint64_t pairKey(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
  const auto lo = static_cast<uint32_t>(std::min(a.m_uniqueId, b.m_uniqueId));
  const auto hi = static_cast<uint32_t>(std::max(a.m_uniqueId, b.m_uniqueId));
  return uint64_t{lo} << 32 | hi;
}

btVector3 halfExtents(const btCollisionObject& object) {
  return static_cast<const btBoxShape*>(object.getCollisionShape())->getHalfExtentsWithMargin();
}

// Spreads the bits of a 32-bit number over the even bits of a 64-bit one (Morton order).
uint64_t spread(uint32_t v) {
  uint64_t x = v;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

bool aligned(const btMatrix3x3& m) {
  return m[0][0] == 1 && m[1][1] == 1 && m[2][2] == 1 && m[0][1] == 0 && m[0][2] == 0 && m[1][0] == 0 &&
         m[1][2] == 0 && m[2][0] == 0 && m[2][1] == 0;
}

// Whether two boxes come within the touching distance: the separating-axis test (Ericson,
// Real-Time Collision Detection, 4.4.1). A trigger needs only this, not Bullet's contact points.
// A box that is `aligned` has the identity basis: the products with it are skipped, which changes
// no bit of the outcome (1·x + 0·y + 0·z is x).
bool boxesMeet(const btTransform& placeA, const btVector3& halfA, bool alignedA, const btTransform& placeB,
               const btVector3& halfB, bool alignedB) {
  const btVector3 ea = halfA + btVector3(kTouchDistance, kTouchDistance, kTouchDistance);
  const btVector3& eb = halfB;
  const btMatrix3x3& basisA = placeA.getBasis();
  const btMatrix3x3 r = alignedA   ? placeB.getBasis()
                        : alignedB ? basisA.transpose()
                                   : basisA.transposeTimes(placeB.getBasis());  // b's axes in a's frame
  const btVector3 toB = placeB.getOrigin() - placeA.getOrigin();
  const btVector3 t = alignedA ? toB : toB * basisA;
  btScalar abs[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) abs[i][j] = std::abs(r[i][j]) + 1e-6f;  // parallel edges stay robust
  for (int i = 0; i < 3; ++i)
    if (std::abs(t[i]) > ea[i] + eb[0] * abs[i][0] + eb[1] * abs[i][1] + eb[2] * abs[i][2]) return false;
  for (int j = 0; j < 3; ++j)
    if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >
        ea[0] * abs[0][j] + ea[1] * abs[1][j] + ea[2] * abs[2][j] + eb[j])
      return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ea[i1] * abs[i2][j] + ea[i2] * abs[i1][j];
      const btScalar rb = eb[j1] * abs[i][j2] + eb[j2] * abs[i][j1];
      if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  return true;
}

enum class Call : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

struct Pair {
  Ref<BoxCollider> a, b;
  Ref<Rigidbody> moverA, moverB;
};

struct Event {
  Call call;
  Pair pair;
  glm::vec3 point{0.0f};
};

bool live(const BoxCollider& c) { return c.isActiveAndEnabled() && !c.gameObject().destroying(); }

// Which components of the object may take each contact call. A component that keeps the base
// class's empty call marks itself deaf to it the first time (as an idle Update does) and is not
// visited for it again: 10,000 cubes under 1,000 cats were told of 34,000 stays a step, and
// visiting their four components, none of which listens, was a quarter of the step.
void hear(const GameObject& object, detail::Audience& audience) {
  const auto& components = object.components();
  audience.components = components.size();
  audience.heard = std::min<size_t>(components.size(), 64);
  for (uint64_t& l : audience.listeners) l = 0;
  constexpr uint8_t kBits[] = {Component::kDeafTriggerEnter, Component::kDeafTriggerStay,
                               Component::kDeafTriggerExit, Component::kDeafCollisionEnter};
  for (size_t i = 0; i < audience.heard; ++i)
    for (int call = 0; call < 4; ++call)
      if (!(components[i]->deafTo() & kBits[call])) audience.listeners[call] |= uint64_t{1} << i;
}

}  // namespace

namespace detail {

struct Body {
  enum class Kind : uint8_t { Static, Part, Rigid };
  Kind kind = Kind::Static;
  BoxCollider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // Rigid only: the Rigidbody on the collider's own object
  Ref<BoxCollider> self;           // the collider again, as contact calls keep it
  Ref<Rigidbody> mover;            // what moves it: its own Rigidbody, or an ancestor's for a part
  size_t slot = 0;
  static constexpr size_t kUnlisted = ~size_t{0};
  size_t awakeSlot = kUnlisted;  // place in Impl::awake
  int uid = 0;                   // its broadphase id: of a pair, the lower one is told first
  static constexpr uint32_t kNoCell = ~uint32_t{0};
  uint32_t cell = kNoCell, pos = 0;  // its entry in the grid
  // The trigger pairs it overlaps, in no order. Both sides hold the pair.
  struct Link {
    int uid;
    uint32_t seen;  // the last trigger pass of this body that found the pair
    Body* other;
  };
  std::vector<Link> links;
  // What the Bullet body was last made from.
  glm::vec3 position{0.0f}, scale{1.0f}, center{0.0f}, size{1.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool trigger = false, kinematic = false, gravity = true, parked = false;
  float mass = 0, drag = 0, angularDrag = 0;
  std::unique_ptr<btBoxShape> shape;
  std::unique_ptr<btRigidBody> object;
};

// What the trigger pass needs of a body, copied into the grid below: a neighbour costs one
// contiguous read instead of a walk through a tree and three Bullet objects. Refreshed for every
// awake body at every pass and, for one that sleeps or is static, wherever it changes.
struct alignas(64) Entry {
  // What every look reads, in the first cache line.
  float lo[3], hi[3];  // Bullet's bounds of the body: its box and the contact reach
  float half[3];       // half extents, margin included
  int uid, group;
  uint32_t scanPass, scanIndex;  // the pass that has it awake, and its turn in that pass
  bool trigger, dynamic, aligned;
  // Set by the body whose turn it is for each body it overlaps: which turn, and which of its links.
  uint32_t probe, probeLink;
  btTransform place;  // world
  Body* body;
  Ref<BoxCollider> self;
  Ref<Rigidbody> mover;
};

// Bodies by place: a hashed grid over x and z for each size class (cell sides 4 cm, 8 cm, ...).
// A body sits in the one cell of its class that holds the low corner of its bounds, so bounds that
// reach a box can lie only in that box's cells or one cell lower.
class Grid {
 public:
  static constexpr int kLevels = 16;  // 4 cm to 1.3 km; bounds wider than that share one cell
  static constexpr double kSide = 0.04;
  static constexpr double kInverse = 1 / kSide;
  // Per level: halving a power of two is exact, so these agree with kInverse / 2^level.
  static constexpr std::array<double, kLevels> kInverses = [] {
    std::array<double, kLevels> inverses{};
    for (int level = 0; level < kLevels; ++level) inverses[level] = kInverse / double(uint32_t{1} << level);
    return inverses;
  }();

  Entry& at(const Body& body) { return cells_[body.cell].entries[body.pos]; }

  void put(Body& body, const Entry& entry) {
    const uint64_t key = keyOf(entry);
    if (body.cell != Body::kNoCell && cells_[body.cell].key == key) {
      cells_[body.cell].entries[body.pos] = entry;
      return;
    }
    remove(body);
    const uint32_t index = cellFor(key);
    Cell& cell = cells_[index];
    body.cell = index;
    body.pos = static_cast<uint32_t>(cell.entries.size());
    cell.entries.push_back(entry);
    if (++count_[levelOf(key)] == 1) used_ |= uint32_t{1} << levelOf(key);
  }

  void remove(Body& body) {
    if (body.cell == Body::kNoCell) return;
    Cell& cell = cells_[body.cell];
    if (body.pos + 1 != cell.entries.size()) {
      cell.entries[body.pos] = cell.entries.back();
      cell.entries[body.pos].body->pos = body.pos;
    }
    cell.entries.pop_back();
    if (--count_[levelOf(cell.key)] == 0) used_ &= ~(uint32_t{1} << levelOf(cell.key));
    body.cell = Body::kNoCell;
  }

  template <class Visit>
  void forEach(Visit&& visit) {
    for (Cell& cell : cells_)
      for (Entry& e : cell.entries) visit(e);
  }

  // Calls `visit` with every entry whose bounds may meet `entry`'s, itself included.
  template <class Visit>
  void near(const Entry& entry, Visit&& visit) {
    for (uint32_t levels = used_ & ~(uint32_t{1} << kLevels); levels; levels &= levels - 1) {
      const int level = std::countr_zero(levels);
      // A level of a few cells (the ground, the walls) is cheaper to read whole than to look up.
      if (levelCells_[level].size() <= kFewCells) {
        for (uint32_t index : levelCells_[level])
          for (Entry& e : cells_[index].entries) visit(e);
        continue;
      }
      const double side = kSide * double(uint32_t{1} << level);
      // In double: a box at the low edge of the reach must not round out of it.
      const int64_t x0 = coord(double{entry.lo[0]} - side, level), x1 = coord(entry.hi[0], level);
      const int64_t z0 = coord(double{entry.lo[2]} - side, level), z1 = coord(entry.hi[2], level);
      if ((x1 - x0 + 1) * (z1 - z0 + 1) > static_cast<int64_t>(levelCells_[level].size())) {
        for (uint32_t index : levelCells_[level])
          for (Entry& e : cells_[index].entries) visit(e);
        continue;
      }
      for (int64_t x = x0; x <= x1; ++x)
        for (int64_t z = z0; z <= z1; ++z)
          if (const uint32_t index = find(pack(level, x, z)); index != kNone)
            for (Entry& e : cells_[index].entries) visit(e);
    }
    if (used_ >> kLevels & 1)
      for (Entry& e : cells_[find(pack(kLevels, 0, 0))].entries) visit(e);
  }

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr size_t kFewCells = 4;
  static constexpr int64_t kReach = int64_t{1} << 27;  // cells each way of the origin

  struct Cell {
    uint64_t key;
    std::vector<Entry> entries;
  };

  // Monotonic in v, which is all that placing and looking need to agree.
  static int64_t coord(double v, int level) {
    const double c = std::floor(v * kInverses[static_cast<size_t>(level)]);
    if (!(c > static_cast<double>(-kReach))) return -kReach;  // NaN too
    if (!(c < static_cast<double>(kReach - 1))) return kReach - 1;
    return static_cast<int64_t>(c);
  }
  static uint64_t pack(int level, int64_t x, int64_t z) {
    return uint64_t(level) << 56 | uint64_t(x + kReach) << 28 | uint64_t(z + kReach);
  }
  static int levelOf(uint64_t key) { return static_cast<int>(key >> 56); }
  static uint64_t keyOf(const Entry& e) {
    const double extent = std::max(double{e.hi[0]} - e.lo[0], double{e.hi[2]} - e.lo[2]);
    double side = kSide;
    for (int level = 0; level < kLevels; ++level, side *= 2)
      if (extent <= side) return pack(level, coord(e.lo[0], level), coord(e.lo[2], level));
    return pack(kLevels, 0, 0);
  }
  size_t slotOf(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> (64 - bits_); }

  uint32_t find(uint64_t key) const {
    for (size_t s = slotOf(key);; s = (s + 1) & (table_.size() - 1)) {
      const uint32_t index = table_[s];
      if (index == kNone || cells_[index].key == key) return index;
    }
  }

  uint32_t cellFor(uint64_t key) {
    if (const uint32_t index = find(key); index != kNone) return index;
    const auto index = static_cast<uint32_t>(cells_.size());
    cells_.push_back({key, {}});
    levelCells_[levelOf(key)].push_back(index);
    if (cells_.size() * 2 > table_.size()) {
      ++bits_;
      table_.assign(size_t{1} << bits_, kNone);
      for (uint32_t i = 0; i < cells_.size(); ++i) {
        size_t s = slotOf(cells_[i].key);
        while (table_[s] != kNone) s = (s + 1) & (table_.size() - 1);
        table_[s] = i;
      }
    } else {
      size_t s = slotOf(key);
      while (table_[s] != kNone) s = (s + 1) & (table_.size() - 1);
      table_[s] = index;
    }
    return index;
  }

  // Cells are kept once made, empty or not: the places bodies go are few.
  std::vector<Cell> cells_;
  std::vector<uint32_t> levelCells_[kLevels + 1];
  int count_[kLevels + 1] = {};  // entries per level
  uint32_t used_ = 0;            // the levels with entries
  int bits_ = 6;
  std::vector<uint32_t> table_ = std::vector<uint32_t>(size_t{1} << 6, kNone);
};

}  // namespace detail

using Body = detail::Body;
using detail::Entry;

struct PhysicsWorld::Impl {
  class Dispatcher final : public btCollisionDispatcher {
   public:
    Dispatcher(btCollisionConfiguration* config, Impl& impl) : btCollisionDispatcher(config), impl_(impl) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
      return pairKind(a, b) != PairKind::None && btCollisionDispatcher::needsCollision(a, b);
    }
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                             const btDispatcherInfo& info) {
      static_cast<Dispatcher&>(dispatcher).impl_.examine(pair, info);
    }

   private:
    Impl& impl_;
  };

  // Bullet keeps a pair only when it can touch: two solids, one of them dynamic. A walking cat
  // among resting cubes made it keep and re-examine about 75 trigger pairs per cat, most of a
  // 40 ms step at 1,000 cats over 10,000 cubes; trigger pairs are our own pass's business.
  class PairFilter final : public btOverlapFilterCallback {
   public:
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
          !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
      return pairKind(static_cast<const btCollisionObject*>(a->m_clientObject),
                      static_cast<const btCollisionObject*>(b->m_clientObject)) == PairKind::Collision;
    }
  };

  // A trigger's box follows it in the tree without the search for new pairs that Bullet makes
  // whenever a box leaves its slack; the filter would turn every one of them down.
  class Broadphase final : public btDbvtBroadphase {
   public:
    void setAabb(btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi,
                 btDispatcher* d) override {
      const bool deferred = m_deferedcollide;
      m_deferedcollide = deferred || silent(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      btDbvtBroadphase::setAabb(proxy, lo, hi, d);
      m_deferedcollide = deferred;
    }
  };

  // Finds the trigger pairs at the point of the step where Bullet finds its own: bounds are
  // current and dynamic bodies have not moved yet.
  class World final : public btDiscreteDynamicsWorld {
   public:
    World(Impl& impl, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
          btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c), impl_(impl) {}
    void performDiscreteCollisionDetection() override {
      btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
      impl_.findTriggers();
    }

   private:
    Impl& impl_;
  };

  // Hears of every pair the broadphase drops (bounds apart, a body gone), so a solid pair that
  // vanishes with it is no longer counted as touching.
  class PairWatcher final : public btOverlappingPairCallback {
   public:
    explicit PairWatcher(Impl& impl) : impl_(impl) {}
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher*) override {
      impl_.pairDropped(*a, *b);
      return nullptr;
    }
    // The pair cache reports each of a proxy's pairs through removeOverlappingPair instead.
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

   private:
    Impl& impl_;
  };

  Impl();
  ~Impl();

  struct Placement {
    Body::Kind kind;
    Rigidbody* rigidbody;
    Rigidbody* mover;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  Placement decide(BoxCollider& collider) const;
  void flush();
  void build(BoxCollider& collider);
  void destroy(BoxCollider& collider);
  void refresh(GameObject& object, bool descendants);

  void syncAll(bool bounds);
  void sync(Body& body, bool bounds);
  void place(Body& body, const Pose& pose, bool bounds);
  void wakeAround(const btCollisionObject& object, const btTransform& at);
  void wake(Body& body);
  void park(Body& body);
  void reshape(Body& body, const Pose& pose);
  void setKinematic(Body& body, bool kinematic);
  void applyDynamics(Body& body);
  void writeBack(Stats& stats);
  void list(Body& body);
  void unlist(Body& body);
  void addPairs(Body& body);
  void examine(btBroadphasePair& pair, const btDispatcherInfo& info);
  bool contact(btBroadphasePair& pair, glm::vec3& point);
  void pairDropped(const btBroadphaseProxy& a, const btBroadphaseProxy& b);
  void mirror(Body& body);
  void findTriggers();
  void scan(Body& body);
  void meet(Body& scanner, Entry& self, Entry& other);
  void link(Body& a, Body& b);
  void unlink(Body& body, Body& other);
  void record(Call call, const Entry& a, const Entry& b, glm::vec3 point = {});
  void deliver();
  void deliver(const Event& event);
  void tell(GameObject& target, detail::Audience& audience, BoxCollider& self, BoxCollider& other,
            const Event& event);

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unique_ptr<Broadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<World> world;
  PairWatcher watcher{*this};
  PairFilter filter;
  // Enabled since the last look: built when first needed, so fields set right after AddComponent
  // count. Each leaves this list in its OnDisable at the latest.
  std::vector<BoxCollider*> pending;
  std::vector<std::unique_ptr<Body>> bodies;
  // Every body not asleep and not static, so that the work of a step follows what moves, not the
  // thousands of cubes at rest. Only our own calls wake a body (Bullet's island pass wakes only
  // dynamic bodies, and every dynamic body asleep is parked, that is kinematic inside Bullet);
  // Bullet puts bodies to sleep, and writeBack takes those out after the step.
  std::vector<Body*> awake;
  detail::Grid grid;
  uint32_t pass = 0;                          // trigger passes so far
  uint32_t turn = 0;                          // turns so far, for Entry::probe
  std::vector<Body*> met;                     // scratch: bodies a turn found newly overlapping
  int nearTriggers = 0;                       // trigger pairs whose bounds met in the last pass
  long links = 0;                             // trigger pairs overlapping, counted on both sides
  std::vector<std::pair<uint64_t, Body*>> turns;  // scratch: the order of a pass
  btNodeStack nodes;                          // scratch of addPairs
  std::unordered_set<uint64_t> touching;     // solid pairs in contact, by pairKey
  std::vector<Event> events;                 // made during and between steps, called after the next step
  std::vector<Body*> touchedWhileParked;     // noted during the step, woken after it
  btManifoldArray manifolds;                 // scratch
  bool closing = false;
};

PhysicsWorld::Impl::Impl()
    : config(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher(std::make_unique<Dispatcher>(config.get(), *this)),
      broadphase(std::make_unique<Broadphase>()),
      solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world(std::make_unique<World>(*this, dispatcher.get(), broadphase.get(), solver.get(), config.get())) {
  world->setGravity(btVector3(0, kGravity, 0));
  // Only moving bodies need new bounds; Bullet's default recomputes every body every step.
  world->setForceUpdateAllAabbs(false);
  btContactSolverInfo& info = world->getSolverInfo();
  info.m_splitImpulse = true;
  info.m_splitImpulsePenetrationThreshold = 0;
  // Bullet skips continuous collision for motions that would sink in less than this, 4 cm by
  // default: more than a cube, so a cube falling 4 cm a step went 3 cm into the ground.
  world->getDispatchInfo().m_allowedCcdPenetration = kTouchDistance;
  gDeactivationTime = kSleepDelay;
  // Bullet grows every box's bounds by this reach and keeps contact points this far apart; its
  // default of 2 cm, for metre-sized bodies, paired a walking cat with every cube within 2 cm.
  gContactBreakingThreshold = kContactReach;
  dispatcher->setDispatcherFlags(0);  // the same reach for every pair, not a share of each size
  gDbvtMargin = kBroadphaseSlack;
  dispatcher->setNearCallback(Dispatcher::nearCallback);
  broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(&watcher);
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsWorld::Impl::~Impl() {
  closing = true;
  for (auto& body : bodies) {
    world->removeRigidBody(body->object.get());
    body->collider->body_ = nullptr;
    if (body->rigidbody) body->rigidbody->body_ = nullptr;
  }
}

// --- Building bodies

PhysicsWorld::Impl::Placement PhysicsWorld::Impl::decide(BoxCollider& collider) const {
  auto enabledRigidbody = [](const GameObject& object) -> Rigidbody* {
    for (auto& c : object.components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->enabled()) return rb;
    return nullptr;
  };
  GameObject& own = collider.gameObject();
  if (Rigidbody* rb = enabledRigidbody(own)) {
    // The first collider in the world on the object is the body; the others ride along.
    for (auto& c : own.components()) {
      auto* box = dynamic_cast<BoxCollider*>(c.get());
      if (box && (box->body_ || box == &collider))
        return box == &collider ? Placement{Body::Kind::Rigid, rb, rb}
                                : Placement{Body::Kind::Part, nullptr, rb};
    }
  }
  for (GameObject* p = own.transform.parent(); p; p = p->transform.parent())
    if (Rigidbody* rb = enabledRigidbody(*p)) return {Body::Kind::Part, nullptr, rb};
  return {Body::Kind::Static, nullptr, nullptr};
}

namespace {

std::unique_ptr<btBoxShape> makeShape(glm::vec3 size) {
  const glm::vec3 side = glm::max(glm::abs(size), glm::vec3(kMinSide));
  auto shape = std::make_unique<btBoxShape>(toBt(side * 0.5f));
  // Set after construction: btBoxShape keeps its outer size when the margin changes.
  shape->setMargin(std::min(kMaxMargin, kMarginShare * std::min({side.x, side.y, side.z})));
  return shape;
}

btTransform placement(const Pose& pose, glm::vec3 center) {
  return btTransform(toBt(pose.rotation), toBt(pose.position + pose.rotation * (center * pose.scale)));
}

int groupOf(const Body& body) {
  return body.kind == Body::Kind::Static                     ? btBroadphaseProxy::StaticFilter
         : body.kind == Body::Kind::Rigid && !body.kinematic ? btBroadphaseProxy::DefaultFilter
                                                             : btBroadphaseProxy::KinematicFilter;
}

void makeKinematic(btRigidBody& object) {
  object.setMassProps(0, btVector3(0, 0, 0));  // this marks it static; kinematic it is
  object.setCollisionFlags((object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
  object.setLinearVelocity(btVector3(0, 0, 0));
  object.setAngularVelocity(btVector3(0, 0, 0));
  object.setCcdMotionThreshold(0);
  object.updateInertiaTensor();
}

}  // namespace

void PhysicsWorld::Impl::flush() {
  while (!pending.empty()) {
    std::vector<BoxCollider*> batch;
    batch.swap(pending);
    for (BoxCollider* collider : batch) {
      build(*collider);
      refresh(collider->gameObject(), false);
    }
  }
}

void PhysicsWorld::Impl::build(BoxCollider& collider) {
  const Placement where = decide(collider);
  const Pose pose = worldPose(collider.transform());
  auto body = std::make_unique<Body>();
  body->kind = where.kind;
  body->collider = &collider;
  body->self = &collider;
  body->rigidbody = where.rigidbody;
  body->mover = where.mover;
  body->position = pose.position;
  body->rotation = pose.rotation;
  body->scale = pose.scale;
  body->center = collider.center;
  body->size = collider.size;
  body->trigger = collider.isTrigger;
  body->kinematic = where.kind == Body::Kind::Part || (where.rigidbody && where.rigidbody->isKinematic);
  body->shape = makeShape(collider.size * pose.scale);

  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, body->shape.get());
  info.m_startWorldTransform = placement(pose, collider.center);
  info.m_friction = kFriction;
  info.m_restitution = 0;
  info.m_linearSleepingThreshold = kLinearSleep;
  info.m_angularSleepingThreshold = kAngularSleep;
  body->object = std::make_unique<btRigidBody>(info);
  btRigidBody& object = *body->object;
  object.setUserPointer(body.get());
  object.setUserIndex2(where.mover ? static_cast<int>(where.mover->handle().index) : 0);
  object.setUserIndex3(0);  // not parked; Bullet's default is -1
  object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (collider.isTrigger)
    object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (body->kinematic) {
    makeKinematic(object);
  } else if (where.kind == Body::Kind::Rigid) {
    object.setCollisionFlags(object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    applyDynamics(*body);
  }
  const int group = groupOf(*body);
  world->addRigidBody(&object, group,
                      group == btBroadphaseProxy::StaticFilter
                          ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter
                          : int(btBroadphaseProxy::AllFilter));
  if (where.rigidbody) where.rigidbody->body_ = body.get();
  collider.body_ = body.get();
  body->slot = bodies.size();
  body->uid = object.getBroadphaseHandle()->m_uniqueId;
  mirror(*body);
  list(*body);  // Bullet makes bodies awake
  bodies.push_back(std::move(body));
}

void PhysicsWorld::Impl::destroy(BoxCollider& collider) {
  Body* body = collider.body_;
  while (!body->links.empty()) {
    Body& other = *body->links.back().other;
    if (!closing) {
      const Entry& mine = grid.at(*body);
      const Entry& theirs = grid.at(other);
      record(Call::TriggerExit, body->uid < other.uid ? mine : theirs, body->uid < other.uid ? theirs : mine);
    }
    unlink(*body, other);
  }
  grid.remove(*body);
  unlist(*body);
  world->removeRigidBody(body->object.get());  // drops its contact caches
  if (body->rigidbody && body->rigidbody->body_ == body) body->rigidbody->body_ = nullptr;
  collider.body_ = nullptr;
  const size_t slot = body->slot;
  bodies[slot] = std::move(bodies.back());
  bodies[slot]->slot = slot;
  bodies.pop_back();
}

void PhysicsWorld::Impl::refresh(GameObject& object, bool descendants) {
  for (auto& component : object.components()) {
    auto* box = dynamic_cast<BoxCollider*>(component.get());
    if (!box || !box->body_) continue;
    const Body& body = *box->body_;
    if (decide(*box) == Placement{body.kind, body.rigidbody, body.mover.get()}) continue;
    destroy(*box);
    build(*box);
  }
  if (descendants)
    for (int i = 0; i < object.transform.childCount(); ++i) refresh(*object.transform.GetChild(i), true);
}

void PhysicsWorld::Impl::applyDynamics(Body& body) {
  const Rigidbody& rb = *body.rigidbody;
  btRigidBody& object = *body.object;
  body.mass = std::max(rb.mass, kMinMass);
  body.gravity = rb.useGravity;
  body.drag = rb.drag;
  body.angularDrag = rb.angularDrag;
  btVector3 inertia;
  body.shape->calculateLocalInertia(body.mass, inertia);
  object.setMassProps(body.mass, inertia);
  object.updateInertiaTensor();
  object.setGravity(btVector3(0, body.gravity ? kGravity : 0, 0));
  object.setDamping(damping(body.drag), damping(body.angularDrag));
  const btVector3 side = body.shape->getHalfExtentsWithMargin() * 2;
  const btScalar smallest = std::min({side.x(), side.y(), side.z()});
  object.setCcdMotionThreshold(kCcdShare * smallest);
  object.setCcdSweptSphereRadius(kSweptSphereShare * smallest);
}

// --- Before the step: transforms and fields in

// Every body, asleep or not: anything may have moved a transform or switched a field. What each
// reads is spread over four objects (the body, its collider, its transform, its rigidbody); asked
// for a few bodies ahead, 11,000 of them take 1 ms a step instead of 2.
void PhysicsWorld::Impl::syncAll(bool bounds) {
  constexpr size_t kAhead = 4;
  const size_t n = bodies.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 3 * kAhead < n) __builtin_prefetch(bodies[i + 3 * kAhead].get());
    if (i + 2 * kAhead < n) {
      const Body& far = *bodies[i + 2 * kAhead];
      __builtin_prefetch(far.collider);
      if (far.rigidbody) __builtin_prefetch(far.rigidbody);
    }
    if (i + kAhead < n) __builtin_prefetch(&bodies[i + kAhead]->collider->transform());
    sync(*bodies[i], bounds);
  }
}

// `bounds`: update the broadphase bounds of moved bodies now, for queries; a step does it itself.
void PhysicsWorld::Impl::sync(Body& body, bool bounds) {
  BoxCollider& collider = *body.collider;
  if (body.kind == Body::Kind::Rigid && body.rigidbody) {
    const Rigidbody& rb = *body.rigidbody;
    if (rb.isKinematic != body.kinematic) setKinematic(body, rb.isKinematic);
    // A parked body takes its new fields when it wakes.
    if (!body.kinematic && !body.parked &&
        (std::max(rb.mass, kMinMass) != body.mass || rb.useGravity != body.gravity || rb.drag != body.drag ||
         rb.angularDrag != body.angularDrag))
      applyDynamics(body);
  }
  if (collider.isTrigger != body.trigger) {
    body.trigger = collider.isTrigger;
    const int flags = body.object->getCollisionFlags();
    body.object->setCollisionFlags(body.trigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                                : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (body.kind == Body::Kind::Static)
      wakeAround(*body.object, body.object->getWorldTransform());
    else
      wake(body);
    if (!body.trigger) addPairs(body);
    mirror(body);
  }
  const Pose pose = worldPose(collider.transform());
  if (!sameScale(pose.scale, body.scale) || collider.size != body.size || collider.center != body.center)
    reshape(body, pose);
  else if (pose.position != body.position || pose.rotation != body.rotation)
    place(body, pose, bounds);
}

void PhysicsWorld::Impl::place(Body& body, const Pose& pose, bool bounds) {
  btRigidBody& object = *body.object;
  const btTransform to = placement(pose, body.center);
  body.position = pose.position;
  body.rotation = pose.rotation;
  if (body.kind == Body::Kind::Static) {
    // Bodies asleep on or next to a moved static would hang in the air: wake both places.
    wakeAround(object, object.getWorldTransform());
    object.setWorldTransform(to);
    world->updateSingleAabb(&object);
    mirror(body);
    wakeAround(object, to);
    return;
  }
  wake(body);
  object.setWorldTransform(to);
  // A kinematic body's velocity comes from the move; a dynamic one is teleported.
  if (!body.kinematic) object.setInterpolationWorldTransform(to);
  if (bounds) world->updateSingleAabb(&object);
}

void PhysicsWorld::Impl::wakeAround(const btCollisionObject& object, const btTransform& at) {
  struct Waker : btBroadphaseAabbCallback {
    explicit Waker(Impl& impl) : impl(impl) {}
    bool process(const btBroadphaseProxy* proxy) override {
      auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (dynamic(other)) impl.wake(*static_cast<Body*>(other->getUserPointer()));
      return true;
    }
    Impl& impl;
  } waker(*this);
  btVector3 lo, hi;
  object.getCollisionShape()->getAabb(at, lo, hi);
  broadphase->aabbTest(lo, hi, waker);
}

// Never while Bullet steps: unparking changes what Bullet iterates.
void PhysicsWorld::Impl::wake(Body& body) {
  if (body.parked && body.rigidbody) {
    body.parked = false;
    body.object->setUserIndex3(0);
    body.object->setCollisionFlags(body.object->getCollisionFlags() &
                                   ~btCollisionObject::CF_KINEMATIC_OBJECT);
    applyDynamics(body);
  }
  body.object->activate(true);
  list(body);
}

void PhysicsWorld::Impl::list(Body& body) {
  if (body.awakeSlot != Body::kUnlisted || body.kind == Body::Kind::Static) return;
  if (body.rigidbody) body.rigidbody->sleeping_ = false;
  body.awakeSlot = awake.size();
  awake.push_back(&body);
}

void PhysicsWorld::Impl::unlist(Body& body) {
  if (body.awakeSlot == Body::kUnlisted) return;
  awake[body.awakeSlot] = awake.back();
  awake[body.awakeSlot]->awakeSlot = body.awakeSlot;
  awake.pop_back();
  body.awakeSlot = Body::kUnlisted;
}

// Bullet looks for a box's pairs only when it leaves its slack in the tree; a body that can now
// touch what it could not (turned solid or dynamic) gets them at once instead.
void PhysicsWorld::Impl::addPairs(Body& body) {
  struct Adder : btDbvt::ICollide {
    void Process(const btDbvtNode* leaf) override {
      auto* other = static_cast<btBroadphaseProxy*>(leaf->data);
      if (other != self) cache->addOverlappingPair(self, other);
    }
    btBroadphaseProxy* self = nullptr;
    btOverlappingPairCache* cache = nullptr;
  } adder;
  auto* proxy = static_cast<btDbvtProxy*>(body.object->getBroadphaseHandle());
  adder.self = proxy;
  adder.cache = broadphase->getOverlappingPairCache();
  for (btDbvt& set : broadphase->m_sets)
    set.collideTVNoStackAlloc(set.m_root, proxy->leaf->volume, nodes, adder);
}

void PhysicsWorld::Impl::park(Body& body) {
  body.parked = true;
  makeKinematic(*body.object);
  body.object->setUserIndex3(1);
}

void PhysicsWorld::Impl::reshape(Body& body, const Pose& pose) {
  body.scale = pose.scale;
  body.size = body.collider->size;
  body.center = body.collider->center;
  auto shape = makeShape(body.size * body.scale);
  body.object->setCollisionShape(shape.get());
  body.shape = std::move(shape);
  if (body.kind == Body::Kind::Rigid && !body.kinematic && body.rigidbody) applyDynamics(body);
  place(body, pose, true);
  // Bullet's tree only ever grows a leaf to follow its box; one made with the default 1 m size and
  // then set to a cat's would pair with everything within a metre until it left that metre.
  auto* proxy = static_cast<btDbvtProxy*>(body.object->getBroadphaseHandle());
  btDbvtVolume exact = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
  broadphase
      ->m_sets[proxy->stage == btDbvtBroadphase::STAGECOUNT ? btDbvtBroadphase::FIXED_SET
                                                            : btDbvtBroadphase::DYNAMIC_SET]
      .update(proxy->leaf, exact);
  addPairs(body);  // a box that grew may reach further than its old leaf
  mirror(body);
}

void PhysicsWorld::Impl::setKinematic(Body& body, bool kinematic) {
  btRigidBody& object = *body.object;
  body.kinematic = kinematic;
  // In place, not out of the world and back: the body keeps its contacts and, when asleep, its sleep.
  if (kinematic) {
    // Parked, it is kinematic in Bullet already, and stays asleep.
    body.parked = false;
    object.setUserIndex3(0);
    makeKinematic(object);
    object.setInterpolationWorldTransform(object.getWorldTransform());
  } else {
    object.setCollisionFlags(object.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    applyDynamics(body);
    object.setLinearVelocity(btVector3(0, 0, 0));
    object.setAngularVelocity(btVector3(0, 0, 0));
    object.activate(true);
    list(body);
  }
  object.getBroadphaseHandle()->m_collisionFilterGroup = groupOf(body);
  if (!kinematic) addPairs(body);
  mirror(body);
}

// --- After the step: placements out, contacts found and called

// Bodies asleep before the step are where they were: only the awake ones are looked at.
void PhysicsWorld::Impl::writeBack(Stats& stats) {
  for (size_t i = 0; i < awake.size();) {
    Body& body = *awake[i];
    const bool active = body.object->isActive();
    // The step that put a body to sleep still moved it.
    if (body.kind == Body::Kind::Rigid && !body.kinematic) {
      const btTransform& t = body.object->getWorldTransform();
      const glm::quat rotation = toGlm(t.getRotation());
      Transform& transform = body.collider->transform();
      transform.SetPosition(toGlm(t.getOrigin()) - rotation * (body.center * body.scale));
      transform.SetRotation(rotation);
      // Kept as the transform reads them back, so an untouched transform is no teleport.
      const Pose now = worldPose(transform);
      body.position = now.position;
      body.rotation = now.rotation;
      if (!body.parked && body.object->getActivationState() == ISLAND_SLEEPING) park(body);
    }
    if (active) {
      ++i;
    } else {
      if (body.rigidbody) body.rigidbody->sleeping_ = body.object->getActivationState() == ISLAND_SLEEPING;
      mirror(body);  // where the step left it
      unlist(body);  // brings the last one here
    }
  }
  stats.awake = static_cast<int>(awake.size());
}

void PhysicsWorld::Impl::record(Call call, const Entry& a, const Entry& b, glm::vec3 point) {
  events.push_back({call, {a.self, b.self, a.mover, b.mover}, point});
}

// Every pair Bullet keeps, at every step, in the pair cache's (fixed) order: only notes calls. The
// filter lets in solid pairs alone, but a pair stays while its bounds meet, also after a switch
// made it a trigger pair; such a pair only drops what it had.
void PhysicsWorld::Impl::examine(btBroadphasePair& pair, const btDispatcherInfo& info) {
  // Neither moved nor woke: what was, still is, and it makes no calls. Both proxies in the
  // broadphase's fixed tree say so without a look at the bodies, which is most of the cost of
  // the thousands of resting pairs.
  if (static_cast<const btDbvtProxy*>(pair.m_pProxy0)->stage == btDbvtBroadphase::STAGECOUNT &&
      static_cast<const btDbvtProxy*>(pair.m_pProxy1)->stage == btDbvtBroadphase::STAGECOUNT)
    return;
  // Bounds apart and nothing to undo: the common case near a moving box, told without the bodies.
  const bool near = TestAabbAgainstAabb2(pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax,
                                         pair.m_pProxy1->m_aabbMin, pair.m_pProxy1->m_aabbMax);
  if (!near && !pair.m_internalInfo1 && !pair.m_algorithm) return;
  const auto& a = *static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto& b = *static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!a.isActive() && !b.isActive()) return;
  const PairKind kind = pairKind(&a, &b);
  auto flags = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
  glm::vec3 point{0.0f};
  bool touches = false;
  if (kind == PairKind::Collision && near) {
    btCollisionDispatcher::defaultNearCallback(pair, *dispatcher, info);
    touches = contact(pair, point);
    // Bullet holds a parked body still this step; it wakes for the next.
    if (touches && parked(&a)) touchedWhileParked.push_back(static_cast<Body*>(a.getUserPointer()));
    if (touches && parked(&b)) touchedWhileParked.push_back(static_cast<Body*>(b.getUserPointer()));
  } else {
    // No contact is possible: drop Bullet's contact cache rather than let it go stale.
    broadphase->getOverlappingPairCache()->cleanOverlappingPair(pair, dispatcher.get());
  }
  if (touches != ((flags & kTouching) != 0)) {
    if (touches) {
      touching.insert(pairKey(*pair.m_pProxy0, *pair.m_pProxy1));
      record(Call::CollisionEnter, grid.at(*static_cast<const Body*>(a.getUserPointer())),
             grid.at(*static_cast<const Body*>(b.getUserPointer())), point);
    } else {
      touching.erase(pairKey(*pair.m_pProxy0, *pair.m_pProxy1));
    }
    flags ^= kTouching;
  }
  pair.m_internalInfo1 = reinterpret_cast<void*>(flags);
}

// Whether Bullet found the pair within the touching distance, and where most deeply.
bool PhysicsWorld::Impl::contact(btBroadphasePair& pair, glm::vec3& point) {
  if (!pair.m_algorithm) return false;
  manifolds.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifolds);
  btScalar depth = kTouchDistance;
  bool found = false;
  for (int m = 0; m < manifolds.size(); ++m)
    for (int p = 0; p < manifolds[m]->getNumContacts(); ++p) {
      const btManifoldPoint& cp = manifolds[m]->getContactPoint(p);
      if (cp.getDistance() > depth) continue;
      depth = cp.getDistance();
      point = toGlm((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
      found = true;
    }
  return found;
}

void PhysicsWorld::Impl::pairDropped(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
  if (!closing) touching.erase(pairKey(a, b));
}

// --- Trigger pairs

void PhysicsWorld::Impl::mirror(Body& body) {
  const btRigidBody& object = *body.object;
  const btBroadphaseProxy& proxy = *object.getBroadphaseHandle();
  Entry entry;
  for (int i = 0; i < 3; ++i) {
    entry.lo[i] = proxy.m_aabbMin[i];
    entry.hi[i] = proxy.m_aabbMax[i];
  }
  const btVector3 half = halfExtents(object);
  for (int i = 0; i < 3; ++i) entry.half[i] = half[i];
  entry.uid = body.uid;
  entry.group = object.getUserIndex2();
  entry.scanPass = 0;
  entry.scanIndex = 0;
  entry.trigger = !object.hasContactResponse();
  entry.dynamic = dynamic(&object);
  entry.aligned = aligned(object.getWorldTransform().getBasis());
  entry.probe = 0;
  entry.probeLink = 0;
  entry.place = object.getWorldTransform();
  entry.body = &body;
  entry.self = body.self;
  entry.mover = body.mover;
  grid.put(body, entry);
}

// Each awake body looks at the boxes around its own in the grid; a pair of two awake bodies is
// told by the one whose turn comes first. A pair none of whose bodies is awake is not looked at
// and keeps its state. Turns go along a curve through the ground (Morton order of 4 cm cells),
// so that neighbours, who share most of the cubes they stand on, come one after the other: their
// calls then find those cubes in the cache, which took a fifth off the step of 1,000 cats on
// 10,000 cubes.
void PhysicsWorld::Impl::findTriggers() {
  ++pass;
  nearTriggers = 0;
  turns.clear();
  for (Body* body : awake) {
    mirror(*body);
    const Entry& entry = grid.at(*body);
    auto cell = [](float v) {
      return static_cast<uint32_t>(std::clamp(std::floor(v / detail::Grid::kSide), -2e9, 2e9) + 2147483648.0);
    };
    turns.emplace_back(spread(cell(entry.lo[0])) | spread(cell(entry.lo[2])) << 1, body);
  }
  // Ties by place in the awake list: the same turns every run.
  std::stable_sort(turns.begin(), turns.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (size_t i = 0; i < turns.size(); ++i) {
    Entry& entry = grid.at(*turns[i].second);
    entry.scanPass = pass;
    entry.scanIndex = static_cast<uint32_t>(i);
  }
  for (auto& turn : turns) scan(*turn.second);
}

void PhysicsWorld::Impl::scan(Body& body) {
  Entry& self = grid.at(body);
  if (++turn == 0) {  // after four billion turns: no old mark may pass for new
    grid.forEach([](Entry& e) { e.probe = 0; });
    turn = 1;
  }
  for (size_t i = 0; i < body.links.size(); ++i) {
    Entry& other = grid.at(*body.links[i].other);
    other.probe = turn;
    other.probeLink = static_cast<uint32_t>(i);
  }
  met.clear();
  grid.near(self, [&](Entry& other) {
    if (other.uid == self.uid || self.lo[0] > other.hi[0] || self.hi[0] < other.lo[0] ||
        self.lo[1] > other.hi[1] || self.hi[1] < other.lo[1] || self.lo[2] > other.hi[2] ||
        self.hi[2] < other.lo[2])
      return;
    meet(body, self, other);
  });
  // Linked after the look, so that the links keep their places during it.
  for (Body* other : met) link(body, *other);
  // Those not found again have ended; when the other side had the earlier turn it has ended them.
  // Backwards: unlinking swaps the last link, looked at already, into this place.
  for (size_t i = body.links.size(); i-- > 0;) {
    Body::Link& link = body.links[i];
    if (link.seen == pass) continue;
    Entry& other = grid.at(*link.other);
    record(Call::TriggerExit, body.uid < link.uid ? self : other, body.uid < link.uid ? other : self);
    unlink(body, *link.other);
  }
}

void PhysicsWorld::Impl::meet(Body& body, Entry& self, Entry& other) {
  if (self.group != 0 && self.group == other.group) return;
  if (!self.trigger && !other.trigger) return;
  Body::Link* link = other.probe == turn ? &body.links[other.probeLink] : nullptr;
  // Both awake: the earlier turn has told and linked what overlaps, on the same boxes.
  if (other.scanPass == pass && other.scanIndex < self.scanIndex) {
    if (link) link->seen = pass;
    return;
  }
  ++nearTriggers;
  // The side made first is `a`, as Bullet orders its pairs.
  const bool first = self.uid < other.uid;
  const Entry& a = first ? self : other;
  const Entry& b = first ? other : self;
  if (!boxesMeet(a.place, btVector3(a.half[0], a.half[1], a.half[2]), a.aligned, b.place,
                 btVector3(b.half[0], b.half[1], b.half[2]), b.aligned))
    return;
  if (link) {
    link->seen = pass;
  } else {
    met.push_back(other.body);
    record(Call::TriggerEnter, a, b);
  }
  record(Call::TriggerStay, a, b);
}

void PhysicsWorld::Impl::link(Body& a, Body& b) {
  a.links.push_back({b.uid, pass, &b});
  b.links.push_back({a.uid, pass, &a});
  links += 2;
}

// Swaps the last link into the place of the one dropped: a walk backwards over the links may
// unlink as it goes.
void PhysicsWorld::Impl::unlink(Body& body, Body& other) {
  auto drop = [](Body& from, int uid) {
    for (size_t i = 0; i < from.links.size(); ++i)
      if (from.links[i].uid == uid) {
        from.links[i] = from.links.back();
        from.links.pop_back();
        return;
      }
  };
  drop(body, other.uid);
  drop(other, body.uid);
  links -= 2;
}

void PhysicsWorld::Impl::deliver() {
  // Indexing, and a copy of each: a call that disables a collider adds its exits to the list.
  for (size_t i = 0; i < events.size(); ++i) {
    const Event event = events[i];
    deliver(event);
  }
  events.clear();
}

void PhysicsWorld::Impl::deliver(const Event& event) {
  BoxCollider* a = event.pair.a.get();
  BoxCollider* b = event.pair.b.get();
  if (!a || !b) return;
  tell(a->gameObject(), a->audience_, *a, *b, event);
  if (Rigidbody* mover = event.pair.moverA.get(); mover && &mover->gameObject() != &a->gameObject())
    tell(mover->gameObject(), mover->audience_, *a, *b, event);
  tell(b->gameObject(), b->audience_, *b, *a, event);
  if (Rigidbody* mover = event.pair.moverB.get(); mover && &mover->gameObject() != &b->gameObject())
    tell(mover->gameObject(), mover->audience_, *b, *a, event);
}

void PhysicsWorld::Impl::tell(GameObject& target, detail::Audience& audience, BoxCollider& self,
                              BoxCollider& other, const Event& event) {
  if (audience.components != target.components().size()) hear(target, audience);
  // Checked before every call: the previous one may have taken either side out.
  auto call = [&](size_t i) {
    if (target.destroying() || !target.activeInHierarchy()) return false;
    if (event.call != Call::TriggerExit && (!live(self) || !live(other))) return false;
    Component& c = *target.components()[i];
    if (!c.isActiveAndEnabled()) return true;
    const uint8_t deafBefore = c.deafTo();
    switch (event.call) {
      case Call::TriggerEnter: c.OnTriggerEnter(other); break;
      case Call::TriggerStay: c.OnTriggerStay(other); break;
      case Call::TriggerExit: c.OnTriggerExit(other); break;
      case Call::CollisionEnter:
        c.OnCollisionEnter(Collision{&other.gameObject(), &other, event.point});
        break;
    }
    // The base call just marked it deaf: skip it from now on. Components are only ever added,
    // so bit i still stands for this one.
    if (c.deafTo() != deafBefore && i < audience.heard)
      audience.listeners[static_cast<int>(event.call)] &= ~(uint64_t{1} << i);
    return true;
  };
  const size_t heard = audience.heard;
  for (uint64_t rest = audience.listeners[static_cast<int>(event.call)]; rest; rest &= rest - 1)
    if (!call(static_cast<size_t>(std::countr_zero(rest)))) return;
  // Components added by a call (or all of them, on an object with more than 64) may listen.
  for (size_t i = heard; i < target.components().size(); ++i)
    if (!call(i)) return;
}

// --- PhysicsWorld

PhysicsWorld::PhysicsWorld(Runtime& runtime) : impl_(std::make_unique<Impl>()) {
  runtime.addFixedStep([this](float seconds) { Step(seconds); });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SyncTransforms() {
  impl_->flush();
  impl_->syncAll(true);
}

void PhysicsWorld::Step(float seconds) {
  const auto start = std::chrono::steady_clock::now();
  impl_->flush();
  impl_->syncAll(false);
  // No substeps and no interpolation: exactly one Bullet step of `seconds`.
  impl_->world->stepSimulation(seconds, 0, seconds);
  for (Body* body : impl_->touchedWhileParked) impl_->wake(*body);
  impl_->touchedWhileParked.clear();
  impl_->writeBack(stats_);
  impl_->deliver();
  stats_.bodies = static_cast<int>(impl_->bodies.size());
  stats_.touchingPairs = static_cast<int>(impl_->links / 2 + static_cast<long>(impl_->touching.size()));
  stats_.nearPairs =
      impl_->broadphase->getOverlappingPairCache()->getNumOverlappingPairs() + impl_->nearTriggers;
  stats_.lastStepMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::optional<RaycastHit> PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance) {
  const float length = glm::length(direction);
  if (!(length > 0) || !(maxDistance > 0)) return std::nullopt;
  maxDistance = std::min(maxDistance, kMaxRay);
  impl_->flush();
  const btVector3 from = toBt(origin), to = toBt(origin + direction / length * maxDistance);
  btCollisionWorld::ClosestRayResultCallback result(from, to);
  impl_->world->rayTest(from, to, result);
  if (!result.hasHit()) return std::nullopt;
  const auto* body = static_cast<const Body*>(result.m_collisionObject->getUserPointer());
  return RaycastHit{&body->collider->gameObject(), body->collider, body->mover, toGlm(result.m_hitPointWorld),
                    result.m_closestHitFraction * maxDistance};
}

void PhysicsWorld::add(BoxCollider& collider) { impl_->pending.push_back(&collider); }

void PhysicsWorld::remove(BoxCollider& collider) {
  if (!collider.body_) {
    std::erase(impl_->pending, &collider);
    return;
  }
  impl_->destroy(collider);
  // Hidden or on its way out: the object's other colliders leave too, no need to re-sort them.
  GameObject& object = collider.gameObject();
  if (!object.destroying() && object.activeInHierarchy()) impl_->refresh(object, false);
}

void PhysicsWorld::rigidbodyChanged(Rigidbody& rigidbody, bool enabled) {
  GameObject& object = rigidbody.gameObject();
  // Hidden or on its way out: its colliders leave the world in the same breath.
  if (!enabled && (object.destroying() || !object.activeInHierarchy())) {
    if (rigidbody.body_) rigidbody.body_->rigidbody = nullptr;
    rigidbody.body_ = nullptr;
    return;
  }
  impl_->refresh(object, true);
}

// --- Components

// A body made this frame is built on first use, so it can be pushed and asked at once.
detail::Body* Rigidbody::body() const {
  if (!body_ && Runtime::exists())
    if (auto* world = Runtime::current().findSystem<PhysicsWorld>()) world->impl_->flush();
  return body_;
}

glm::vec3 Rigidbody::velocity() const {
  return body() ? toGlm(body_->object->getLinearVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  if (!body() || body_->kinematic) return;
  Runtime::current().system<PhysicsWorld>().impl_->wake(*body_);
  btRigidBody& object = *body_->object;
  switch (mode) {
    case ForceMode::Force: object.applyCentralForce(toBt(force)); break;
    case ForceMode::Acceleration: object.applyCentralForce(toBt(force * body_->mass)); break;
    case ForceMode::Impulse: object.applyCentralImpulse(toBt(force)); break;
    case ForceMode::VelocityChange: object.applyCentralImpulse(toBt(force * body_->mass)); break;
  }
}

bool Rigidbody::IsSleeping() const { return body() && sleeping_; }

void Rigidbody::Fields(FieldVisitor& f) {
  f("mass", mass);
  f("isKinematic", isKinematic);
  f("useGravity", useGravity);
  f("drag", drag);
  f("angularDrag", angularDrag);
}

void Rigidbody::OnEnable() { Runtime::current().system<PhysicsWorld>().rigidbodyChanged(*this, true); }
void Rigidbody::OnDisable() { Runtime::current().system<PhysicsWorld>().rigidbodyChanged(*this, false); }
Rigidbody::~Rigidbody() { assert(!body_ && "a rigidbody outlived its disabling"); }

void BoxCollider::Fields(FieldVisitor& f) { f("isTrigger", isTrigger); }
void BoxCollider::OnEnable() { Runtime::current().system<PhysicsWorld>().add(*this); }
void BoxCollider::OnDisable() { Runtime::current().system<PhysicsWorld>().remove(*this); }
BoxCollider::~BoxCollider() { assert(!body_ && "a collider outlived its disabling"); }

}  // namespace cc
