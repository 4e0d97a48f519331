// The physics world's insides, shared by physics.cpp (bodies, the step, contact calls) and
// physics_triggers.cpp (the trigger pass). Only those two include it: game code and the rest of the
// engine use engine/physics.h.
#pragma once

#include <bullet/btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/physics_grid.h"

namespace cc {

namespace detail {

constexpr float kTouchDistance = 0.001f;

struct Pose {
  glm::vec3 position;
  glm::quat rotation;
  glm::vec3 scale;
};

enum class PairKind : uint8_t { None, Trigger, Collision };

// A dynamic body whose island is asleep is parked as kinematic inside Bullet, marked in user
// index 3, so that Bullet's per-body work (damping, prediction, islands) skips it.
inline bool parked(const btCollisionObject* o) { return o->getUserIndex3() == 1; }
inline bool dynamic(const btCollisionObject* o) { return !o->isStaticOrKinematicObject() || parked(o); }

// Which calls a pair can make. Parts of one body share a group in user index 2 and never meet.
inline PairKind pairKind(const btCollisionObject* a, const btCollisionObject* b) {
  const int group = a->getUserIndex2();
  if (group != 0 && group == b->getUserIndex2()) return PairKind::None;
  if (!a->hasContactResponse() || !b->hasContactResponse()) return PairKind::Trigger;
  if (dynamic(a) || dynamic(b)) return PairKind::Collision;
  return PairKind::None;
}

// A collider without contact response (a trigger) never needs Bullet's contact points: every pair
// it is in is a trigger pair, which our own pass finds (see findTriggers).
inline bool silent(const btCollisionObject* o) { return !o->hasContactResponse(); }

enum class Call : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

// A contact call noted for after the step. 34,000 stays a step are written and read again: the
// movers and the point, which few calls have, are kept aside (at 72 bytes with them, writing the
// list was an eighth of the step).
struct Event {
  Call call;
  uint32_t extra;  // 1 + its place in Impl::extras, or 0
  // The colliders, forgotten (null) when deleted before the call: a call once noted names them
  // without a look in the object table, which reads all over a table of every object.
  BoxCollider* a;
  BoxCollider* b;
};
static_assert(sizeof(Event) == 24);

struct EventExtra {
  Ref<Rigidbody> moverA, moverB;  // of parts only (Entry::part)
  glm::vec3 point{0.0f};          // of a collision
};

// What every step reads of all bodies, asleep ones too, comes first: the first two cache lines.
struct alignas(64) Body {
  enum class Kind : uint8_t { Static, Part, Rigid };
  Kind kind = Kind::Static;
  BoxCollider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // Rigid only: the Rigidbody on the collider's own object
  // What the Bullet body was last made from.
  glm::vec3 position{0.0f}, scale{1.0f}, center{0.0f}, size{1.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool trigger = false, kinematic = false, gravity = true, parked = false;
  float mass = 0, drag = 0, angularDrag = 0;
  // The collider's transform, which the collider reaches only through its object: the look at
  // every body before a step reads one cache line less of each.
  const Transform* transform = nullptr;
  Ref<Rigidbody> mover;            // what moves it: its own Rigidbody, or an ancestor's for a part
  size_t slot = 0;
  static constexpr size_t kUnlisted = ~size_t{0};
  size_t awakeSlot = kUnlisted;  // place in Impl::awake
  int uid = 0;                   // its broadphase id: of a pair, the lower one is told first
  static constexpr uint32_t kNoCell = kNoGridCell;
  uint32_t cell = kNoCell, pos = 0;  // its entry in the grid
  // The trigger pairs it overlaps, in no order. Both sides hold the pair, each knowing where the
  // other keeps it, so that ending a pair costs no search through a cube's or a cat's links.
  struct Link {
    int uid;
    uint32_t seen;  // the last trigger pass of this body that found the pair
    Body* other;
    uint32_t back;  // the pair's place in other->links
  };
  std::vector<Link> links;
  // The grid cells its last look read, while its bounds name the same cells and the grid has
  // made none among them since: a walking cat looks up the same cells for about ten steps.
  NearCells nearCells;
  std::unique_ptr<btBoxShape> shape;
  std::unique_ptr<btRigidBody> object;
};

// What a body was last made from, as its transform, collider and rigidbody hold it, bit for bit:
// the look before a step compares these and passes over a body whose inputs are as they were when
// its last full look found nothing to do, without reading the body. Kept apart from the bodies, in
// the same order, so that the look at 10,000 bodies at rest reads one array and the three objects
// of each that anything may write (the transform's fields are public and written in many places:
// no change notice could cover them all, a comparison does).
struct alignas(64) Seen {
  const Transform* transform = nullptr;  // null: look in full next time
  const BoxCollider* collider = nullptr;
  const Rigidbody* rigidbody = nullptr;  // a Rigid body's own, or null
  float place[10] = {};                  // localPosition, localRotation, localScale
  float box[6] = {};                     // center, size
  float dynamics[3] = {};                // mass, drag, angularDrag
  bool trigger = false, kinematic = false, gravity = false;
  uint8_t parents = 0;  // how many of SeenParents hold the transform's parents, nearest first
};
static_assert(sizeof(Seen) == 128);

// The parents of a child's transform, as its Seen copy was made: a child's place follows all of
// theirs. The walls of a house and the cubes cats carry are children; a static wall looked at in
// full worked out its place from its parents' at every step. A child deeper than kDepth is looked
// at in full every time.
struct SeenParents {
  static constexpr uint8_t kDepth = 3;
  const Transform* transform[kDepth] = {};
  float place[kDepth][10] = {};  // localPosition, localRotation, localScale of each
};

// What the trigger pass needs of a body, copied into the grid below: a neighbour costs one
// contiguous read instead of a walk through a tree and three Bullet objects. Refreshed for every
// awake body at every pass and, for one that sleeps or is static, wherever it changes. Two cache
// lines: 10,000 cubes' entries are 1.3 MB, which a pass reads all over (as a Bullet transform,
// 64 bytes with its padding, the place took a third line and the entries 1.9 MB).
struct alignas(64) Entry {
  // What every look reads, in the first cache line.
  float lo[3], hi[3];  // Bullet's bounds of the body: its box and the contact reach
  float half[3];       // half extents, margin included
  int uid, group;
  uint32_t scanPass, scanIndex;  // the pass that has it awake, and its turn in that pass
  bool trigger, dynamic;
  bool part;  // moved by another object's Rigidbody (Body::mover), which its calls also tell
  uint8_t placing;  // kIdentityBasis, kFinitePlace: set by placeEntry
  // The box test's, in the second line: the world placement, rows of the rotation as Bullet's.
  alignas(64) float basis[3][3];
  float origin[3];
  Body* body;
  BoxCollider* collider;  // the body's, for the calls noted while no collider is deleted
};
static_assert(sizeof(Entry) == 128, "an entry is two cache lines");

/// Bits of `Entry::placing`. A cube put down unturned has the identity for its basis; its box
/// test with anything then skips the products with that basis (see boxesMeet).
inline constexpr uint8_t kIdentityBasis = 1;  // every element exactly 1 or 0
inline constexpr uint8_t kFinitePlace = 2;    // basis finite, origin finite and within 1e18 m

/// Copies a world placement into the entry (`basis`, `origin`, `placing`).
void placeEntry(Entry& entry, const btTransform& place);

/// Whether the boxes of two entries (`half`, `basis`, `origin`) come within the
/// touching distance of each other (kTouchDistance, added to `a`'s half extents): the separating-
/// axis test over their 15 axes. Pass the side made first as `a`, as Bullet orders its pairs: the
/// outcome near the boundary depends on it in the last bit.
bool boxesMeet(const Entry& a, const Entry& b);

}  // namespace detail

using Body = detail::Body;
using detail::Entry;
using detail::Call;
using detail::dynamic;
using detail::Event;
using detail::kTouchDistance;
using detail::NearCells;
using detail::EventExtra;
using detail::PairKind;
using detail::pairKind;
using detail::parked;
using detail::Pose;
using detail::Seen;
using detail::SeenParents;
using detail::silent;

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

    // What stepSimulation(seconds, 0, seconds) does when every body Bullet has awake is kinematic
    // (`active`: those bodies, in the order of Bullet's list of collision objects), without its passes over every body and pair, which
    // 10,000 cubes asleep made about a millisecond a step. With no dynamic body awake nothing is
    // integrated, solved or put in an island, and Bullet wakes nothing by itself (a kinematic
    // body wakes only dynamic bodies it touches, and every dynamic body asleep is parked as
    // kinematic): what is left is the kinematic bodies' velocities from their moves, their bounds,
    // the pairs, their sleep and their forces cleared, done here as Bullet does them, the bounds
    // in its own order. Bullet's other marks on bodies (island tags, companion ids, hit fractions)
    // are set afresh at the start of every full step before anything reads them.
    void stepKinematic(btScalar seconds, const std::vector<btCollisionObject*>& active) {
      m_localTime = m_latencyMotionStateInterpolation ? 0 : seconds;
      m_fixedTimeStep = 0;
      for (btCollisionObject* object : active)
        if (object->getActivationState() != ISLAND_SLEEPING && object->isKinematicObject())
          btRigidBody::upcast(object)->saveKinematicState(seconds);
      btDispatcherInfo& info = getDispatchInfo();
      info.m_timeStep = seconds;
      info.m_stepCount = 0;
      info.m_debugDraw = getDebugDrawer();
      releasePredictiveContacts();
      for (btCollisionObject* object : active)
        if (object->isActive()) updateSingleAabb(object);
      computeOverlappingPairs();
      // Bullet's dispatch looks at every pair in the cache's order; a pair of two bodies asleep or
      // static is not looked at (see examine), so only those with an awake side are, in that order.
      // A trigger is in no pair (the filter lets in solid pairs alone, and one that turns trigger
      // loses its pairs before the step): cats walking as triggers over piles asleep, whose
      // thousands of pairs have no awake side, skip the walk.
      if (std::any_of(active.begin(), active.end(),
                      [](const btCollisionObject* object) { return object->hasContactResponse(); })) {
        impl_.markAwake(active);
        btBroadphasePairArray& pairs = getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
          if (impl_.markedAwake(pairs[i].m_pProxy0) || impl_.markedAwake(pairs[i].m_pProxy1))
            impl_.examine(pairs[i], info);
      }
      impl_.findTriggers();
      getSolverInfo().m_timeStep = seconds;
      // btDiscreteDynamicsWorld::updateActivationState for kinematic bodies, then the end of the
      // step's clearForces: a push given just before a body turned kinematic is dropped there.
      for (btCollisionObject* object : active) {
        btRigidBody& body = *btRigidBody::upcast(object);
        body.updateDeactivation(seconds);
        if (body.wantsSleeping())
          body.setActivationState(ISLAND_SLEEPING);
        else if (body.getActivationState() != DISABLE_DEACTIVATION)
          body.setActivationState(ACTIVE_TAG);
      }
      for (btCollisionObject* object : active) btRigidBody::upcast(object)->clearForces();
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
  // Every physics world alive, so that a collider deleted with calls pending is forgotten by them.
  // Main thread only, as the runtime.
  static std::vector<Impl*>& all() {
    static std::vector<Impl*> worlds;
    return worlds;
  }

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
  bool sync(Body& body, bool bounds);
  void see(size_t slot);
  static bool unchanged(const detail::Seen& seen, const detail::SeenParents& parents);
  static bool parentsUnchanged(const detail::Seen& seen, const detail::SeenParents& parents);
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
  void dropIdlePairs();
  void examine(btBroadphasePair& pair, const btDispatcherInfo& info);
  bool contact(btBroadphasePair& pair, glm::vec3& point);
  void pairDropped(const btBroadphaseProxy& a, const btBroadphaseProxy& b);
  void mirror(Body& body);
  void simulate(float seconds);
  void findTriggers();
  void scan(Body& body);
  void meet(Entry& self, Entry& other);
  void link(Body& a, Body& b);
  void unlink(Body& body, size_t link);
  Body::Link* linkTo(int uid);
  // Notes a call for after the step. Inline: the trigger pass notes tens of thousands a step,
  // nearly all of them (a cat on a cube) naming two colliders and nothing else.
  void record(Call call, const Entry& a, const Entry& b, glm::vec3 point = {}) {
    uint32_t extra = 0;
    if (a.part || b.part || call == Call::CollisionEnter) [[unlikely]] {
      extras.push_back({a.part ? a.body->mover : nullptr, b.part ? b.body->mover : nullptr, point});
      extra = static_cast<uint32_t>(extras.size());
    }
    events.push_back({call, extra, a.collider, b.collider});
  }
  void forget(const BoxCollider& collider);
  void dropGone();
  void deliver();
  static void hear(GameObject& object);
  static void ahead(const BoxCollider* collider);
  static void aheadObject(const BoxCollider* collider);
  template <Call kCall>
  void deliverOne(const Event& event);
  template <Call kCall, bool kOwn>
  void tell(GameObject& target, BoxCollider& self, BoxCollider& other, const glm::vec3& point);
  template <Call kCall, bool kOwn>
  void tellListeners(GameObject& target, BoxCollider& self, BoxCollider& other, const glm::vec3& point);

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
  std::vector<detail::Seen> seen;  // of bodies[i], at i
  std::vector<detail::SeenParents> seenParents;  // of bodies[i], at i: read for children only
  // Every body not asleep and not static, so that the work of a step follows what moves, not the
  // thousands of cubes at rest. Only our own calls wake a body (Bullet's island pass wakes only
  // dynamic bodies, and every dynamic body asleep is parked, that is kinematic inside Bullet);
  // Bullet puts bodies to sleep, and writeBack takes those out after the step.
  std::vector<Body*> awake;
  detail::Grid<Entry, Body> grid;
  uint32_t pass = 0;                          // trigger passes so far
  uint32_t turn = 0;                          // turns so far, for `linked`
  // Scratch of a turn: the uids of the scanning body's links, hashed to their places, so that a
  // box found overlapping is told new or known without a visit to its body. A slot holds the turn
  // that filled it, so nothing is cleared between turns.
  struct LinkSlot {
    uint32_t turn;
    int uid;
    uint32_t link;
  };
  std::vector<LinkSlot> linked;
  size_t linkMask = 0;       // of `linked` this turn
  Body* scanning = nullptr;  // the body whose turn it is
  std::vector<Body*> met;                     // scratch: bodies a turn found newly overlapping
  std::vector<size_t> ended;                  // scratch: the places of the links a turn ends
  int nearTriggers = 0;                       // trigger pairs whose bounds met in the last pass
  long links = 0;                             // trigger pairs overlapping, counted on both sides
  std::vector<std::pair<uint64_t, Body*>> turns;  // the order of the last pass
  std::vector<uint64_t> turnKeys;                 // scratch: the awake bodies' places on the curve
  uint64_t turnsEdits = ~uint64_t{0};             // awakeEdits when `turns` was put in order
  btNodeStack nodes;                          // scratch of addPairs
  std::unordered_set<uint64_t> touching;     // solid pairs in contact, by pairKey
  std::vector<Event> events;                 // made during and between steps, called after the next step
  std::vector<EventExtra> extras;            // of the events that have any
  // Colliders deleted while calls were noted, and how many had been: those name them no more.
  std::unordered_map<const BoxCollider*, size_t> gone;
  std::vector<Body*> touchedWhileParked;     // noted during the step, woken after it
  std::vector<btCollisionObject*> kinematicAwake;  // of the last step without a dynamic body awake
  // Changes to the awake list or to Bullet's list of bodies, and their count when kinematicAwake
  // was put in order.
  uint64_t awakeEdits = 0, sortedEdits = ~uint64_t{0};
  // The broadphase entries of those, hashed: a pair is told to have an awake side without a visit
  // to either entry.
  std::vector<const btBroadphaseProxy*> awakeProxies;
  void markAwake(const std::vector<btCollisionObject*>& active) {
    awakeProxies.assign(std::bit_ceil(std::max<size_t>(16, active.size() * 4)), nullptr);
    for (const btCollisionObject* object : active) {
      const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
      size_t s = proxySlot(proxy);
      while (awakeProxies[s]) s = (s + 1) & (awakeProxies.size() - 1);
      awakeProxies[s] = proxy;
    }
  }
  bool markedAwake(const btBroadphaseProxy* proxy) const {
    for (size_t s = proxySlot(proxy);; s = (s + 1) & (awakeProxies.size() - 1)) {
      if (awakeProxies[s] == proxy) return true;
      if (!awakeProxies[s]) return false;
    }
  }
  size_t proxySlot(const btBroadphaseProxy* proxy) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(proxy) >> 4) * 0x9E3779B97F4A7C15ull >> 32) &
           (awakeProxies.size() - 1);
  }
  btManifoldArray manifolds;                 // scratch
  bool shedPairs = false;                    // a body turned trigger or kinematic since the last step
  bool closing = false;
};

}  // namespace cc
