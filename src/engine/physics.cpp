#include "engine/physics.h"

#include <bullet/btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fields.h"
#include "engine/physics_internal.h"
#include "engine/runtime.h"

namespace cc {

namespace {

constexpr float kGravity = -9.81f;
constexpr float kMarginShare = 0.05f;  // of a box's smallest side
constexpr float kMaxMargin = 0.04f;
constexpr float kMinSide = 1e-4f;  // metres; thinner boxes are made this thick
constexpr float kMinMass = 1e-4f;
// A body falls asleep once it has moved slower than its limits for its delay. A kinematic body
// (a cat standing still) keeps Bullet's clock: it sleeps after kKinematicSleepDelay. A dynamic
// body's pile sleeps as one, when its last cube has, and every step with a pile awake is a full
// solver step over all of it (with the kinematic delay, half of the whole game's physics): its
// clock is given a head start (see writeBack) so that it sleeps after kDynamicSleepDelay, and its
// turning limit is low enough that a cube still rocking onto a face is not frozen on its edge (at
// 0.5 rad/s with this delay, 6 % of dropped cubes slept tilted by 3 to 10 degrees; at 0.25, 1.4 %).
constexpr float kLinearSleep = 0.05f;           // m/s
constexpr float kKinematicAngularSleep = 0.5f;  // rad/s
constexpr float kDynamicAngularSleep = 0.25f;   // rad/s
constexpr float kKinematicSleepDelay = 0.5f;    // seconds
constexpr float kDynamicSleepDelay = 0.15f;     // seconds
constexpr float kCcdShare = 0.5f;           // of the smallest side, per step
constexpr float kSweptSphereShare = 0.45f;  // of the smallest side; see applyDynamics
constexpr float kFriction = 0.8f;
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
  // Every body at rest, at every step. Differences, so that infinities (whose difference is NaN)
  // still go to the test below, which never takes them for the same.
  if (a.x - b.x == 0.0f && a.y - b.y == 0.0f && a.z - b.z == 0.0f) return true;
  return glm::all(glm::lessThanEqual(glm::abs(a - b), kScaleNoise * glm::max(glm::abs(a), glm::abs(b))));
}

// Kept in a broadphase pair's user slot (m_internalInfo1), which Bullet sets to 0 and leaves alone.
constexpr uintptr_t kTouching = 2;  // a solid pair in contact

uint64_t pairKey(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
  const auto lo = static_cast<uint32_t>(std::min(a.m_uniqueId, b.m_uniqueId));
  const auto hi = static_cast<uint32_t>(std::max(a.m_uniqueId, b.m_uniqueId));
  return uint64_t{lo} << 32 | hi;
}

bool live(const BoxCollider& c) { return c.isActiveAndEnabled() && !c.gameObject().destroying(); }

}  // namespace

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
  gDeactivationTime = kKinematicSleepDelay;
  // Bullet grows every box's bounds by this reach and keeps contact points this far apart; its
  // default of 2 cm, for metre-sized bodies, paired a walking cat with every cube within 2 cm.
  gContactBreakingThreshold = kContactReach;
  dispatcher->setDispatcherFlags(0);  // the same reach for every pair, not a share of each size
  gDbvtMargin = kBroadphaseSlack;
  dispatcher->setNearCallback(Dispatcher::nearCallback);
  broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(&watcher);
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  all().push_back(this);
}

PhysicsWorld::Impl::~Impl() {
  std::erase(all(), this);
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
  object.setSleepingThresholds(kLinearSleep, kKinematicAngularSleep);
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
  body->rigidbody = where.rigidbody;
  body->transform = &collider.transform();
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
  info.m_angularSleepingThreshold = kKinematicAngularSleep;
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
  ++awakeEdits;  // Bullet's list grows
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
  seen.emplace_back();
  seenParents.emplace_back();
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
    unlink(*body, body->links.size() - 1);
  }
  grid.remove(*body);
  unlist(*body);
  world->removeRigidBody(body->object.get());  // drops its contact caches
  ++awakeEdits;  // and moves Bullet's last body into its place
  if (body->rigidbody && body->rigidbody->body_ == body) body->rigidbody->body_ = nullptr;
  collider.body_ = nullptr;
  const size_t slot = body->slot;
  bodies[slot] = std::move(bodies.back());
  bodies[slot]->slot = slot;
  bodies.pop_back();
  seen[slot] = seen.back();
  seen.pop_back();
  seenParents[slot] = seenParents.back();
  seenParents.pop_back();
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
  object.setSleepingThresholds(kLinearSleep, kDynamicAngularSleep);
  const btVector3 side = body.shape->getHalfExtentsWithMargin() * 2;
  const btScalar smallest = std::min({side.x(), side.y(), side.z()});
  object.setCcdMotionThreshold(kCcdShare * smallest);
  object.setCcdSweptSphereRadius(kSweptSphereShare * smallest);
}

// --- Before the step: transforms and fields in

// Every body, asleep or not: anything may have moved a transform or switched a field. A body whose
// transform, collider and rigidbody hold, bit for bit, what they held when its last full look found
// nothing to do is passed over: that look would find nothing again, as nothing else changes what
// it compares them with. What that reads is spread over three objects (the transform, the
// collider, the rigidbody), asked for a few bodies ahead. (Shared with helper threads, the look
// was slower on a busy machine: a helper put off in the middle of its share held up the step.)
void PhysicsWorld::Impl::syncAll(bool bounds) {
  constexpr size_t kAhead = 8;
  const size_t n = bodies.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const Seen& far = seen[i + kAhead];
      if (far.transform) {
        // The transform's fields and its parent, which may straddle two lines.
        __builtin_prefetch(&far.transform->localPosition);
        __builtin_prefetch(&far.transform->localScale);
        __builtin_prefetch(&far.collider->center);
        if (far.rigidbody) __builtin_prefetch(&far.rigidbody->mass);
      } else {
        __builtin_prefetch(bodies[i + kAhead].get());
      }
    }
    if (unchanged(seen[i], seenParents[i])) continue;
    if (sync(*bodies[i], bounds))
      seen[i].transform = nullptr;  // looked at in full again next time
    else
      see(i);
  }
}

namespace {

bool sameBits(const void* now, const float* then, size_t bytes) { return std::memcmp(now, then, bytes) == 0; }

bool samePlace(const Transform& t, const float* place) {
  return sameBits(&t.localPosition, place, 12) && sameBits(&t.localRotation, place + 3, 16) &&
         sameBits(&t.localScale, place + 7, 12);
}

void copyPlace(const Transform& t, float* place) {
  std::memcpy(place, &t.localPosition, 12);
  std::memcpy(place + 3, &t.localRotation, 16);
  std::memcpy(place + 7, &t.localScale, 12);
}

}  // namespace

// Bits, not values: a NaN never passes for itself, so a body whose field is NaN, which every full
// look acts on, never gets a copy (see syncAll).
// Its own place compared first and the parents' apart: 10,000 roots at rest take the short path
// inline, in the loop over the bodies.
[[gnu::noinline]] bool PhysicsWorld::Impl::parentsUnchanged(const Seen& s, const SeenParents& up) {
  const Transform* t = s.transform;
  for (uint8_t i = 0; i < s.parents; ++i) {
    const GameObject* parent = t->parent();
    if (!parent || &parent->transform != up.transform[i] || !samePlace(parent->transform, up.place[i])) return false;
    t = up.transform[i];
  }
  return !t->parent();
}

[[gnu::always_inline]] inline bool PhysicsWorld::Impl::unchanged(const Seen& s, const SeenParents& up) {
  const Transform* t = s.transform;
  if (!t || !samePlace(*t, s.place)) return false;
  if (s.parents == 0 ? t->parent() != nullptr : !parentsUnchanged(s, up)) return false;
  const BoxCollider& c = *s.collider;
  if (c.isTrigger != s.trigger || !sameBits(&c.center, s.box, 12) || !sameBits(&c.size, s.box + 3, 12)) return false;
  if (const Rigidbody* rb = s.rigidbody)
    return rb->isKinematic == s.kinematic && rb->useGravity == s.gravity && sameBits(&rb->mass, s.dynamics, 4) &&
           sameBits(&rb->drag, s.dynamics + 1, 4) && sameBits(&rb->angularDrag, s.dynamics + 2, 4);
  return true;
}

// A copy of what the body's full look just found nothing to do about, its parents' places too.
void PhysicsWorld::Impl::see(size_t slot) {
  const Body& body = *bodies[slot];
  Seen& s = seen[slot];
  SeenParents& up = seenParents[slot];
  const Transform& t = *body.transform;
  s.parents = 0;
  for (const GameObject* parent = t.parent(); parent; parent = parent->transform.parent()) {
    if (s.parents == SeenParents::kDepth) {
      s.transform = nullptr;
      return;
    }
    up.transform[s.parents] = &parent->transform;
    copyPlace(parent->transform, up.place[s.parents]);
    ++s.parents;
  }
  s.transform = &t;
  s.collider = body.collider;
  copyPlace(t, s.place);
  s.trigger = body.collider->isTrigger;
  std::memcpy(s.box, &body.collider->center, 12);
  std::memcpy(s.box + 3, &body.collider->size, 12);
  s.rigidbody = body.kind == Body::Kind::Rigid ? body.rigidbody : nullptr;
  if (const Rigidbody* rb = s.rigidbody) {
    s.kinematic = rb->isKinematic;
    s.gravity = rb->useGravity;
    std::memcpy(s.dynamics, &rb->mass, 4);
    std::memcpy(s.dynamics + 1, &rb->drag, 4);
    std::memcpy(s.dynamics + 2, &rb->angularDrag, 4);
  }
}

// `bounds`: update the broadphase bounds of moved bodies now, for queries; a step does it itself.
// Whether it found anything to do.
bool PhysicsWorld::Impl::sync(Body& body, bool bounds) {
  BoxCollider& collider = *body.collider;
  bool acted = false;
  if (body.kind == Body::Kind::Rigid && body.rigidbody) {
    const Rigidbody& rb = *body.rigidbody;
    if (rb.isKinematic != body.kinematic) {
      setKinematic(body, rb.isKinematic);
      acted = true;
    }
    // A parked body takes its new fields when it wakes.
    if (!body.kinematic && !body.parked &&
        (std::max(rb.mass, kMinMass) != body.mass || rb.useGravity != body.gravity || rb.drag != body.drag ||
         rb.angularDrag != body.angularDrag)) {
      applyDynamics(body);
      acted = true;
    }
  }
  if (collider.isTrigger != body.trigger) {
    acted = true;
    body.trigger = collider.isTrigger;
    const int flags = body.object->getCollisionFlags();
    body.object->setCollisionFlags(body.trigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                                : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (body.kind == Body::Kind::Static)
      wakeAround(*body.object, body.object->getWorldTransform());
    else
      wake(body);
    if (body.trigger)
      shedPairs = true;
    else
      addPairs(body);
    mirror(body);
  }
  const Pose pose = worldPose(*body.transform);
  if (!sameScale(pose.scale, body.scale) || collider.size != body.size || collider.center != body.center) {
    reshape(body, pose);
    return true;
  }
  if (pose.position != body.position || pose.rotation != body.rotation) {
    place(body, pose, bounds);
    return true;
  }
  return acted;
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
  ++awakeEdits;
  if (body.rigidbody) body.rigidbody->sleeping_ = false;
  body.awakeSlot = awake.size();
  awake.push_back(&body);
}

void PhysicsWorld::Impl::unlist(Body& body) {
  if (body.awakeSlot == Body::kUnlisted) return;
  ++awakeEdits;
  awake[body.awakeSlot] = awake.back();
  awake[body.awakeSlot]->awakeSlot = body.awakeSlot;
  awake.pop_back();
  body.awakeSlot = Body::kUnlisted;
}

// Bullet drops a pair only when the boxes' leaves part, so a pile of cubes turned kinematic triggers
// kept every cube-cube pair it had (13,000 for 10,000 cubes), which every step with a body awake
// walked. Pairs that can no longer touch are dropped here, once for every step in which a body
// turned trigger or kinematic: Bullet moves its last pair into each place freed, so the order of
// the later pairs, and the solver's with them, is not what it would have been.
void PhysicsWorld::Impl::dropIdlePairs() {
  if (!shedPairs) return;
  shedPairs = false;
  btOverlappingPairCache& cache = *broadphase->getOverlappingPairCache();
  btBroadphasePairArray& pairs = cache.getOverlappingPairArray();
  for (int i = 0; i < pairs.size();) {
    const btBroadphasePair& pair = pairs[i];
    if (pairKind(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject),
                 static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject)) == PairKind::Collision)
      ++i;
    else
      cache.removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, dispatcher.get());  // the last comes here
  }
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
  if (kinematic)
    shedPairs = true;
  else
    addPairs(body);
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
      // Bullet's clock starts again from 0 at every step in which the body moved faster than its
      // limits: at its first step below them, it is moved on to what makes the shorter delay.
      constexpr float kHeadStart = kKinematicSleepDelay - kDynamicSleepDelay;
      const btScalar still = body.object->getDeactivationTime();
      if (active && still > 0 && still < kHeadStart) body.object->setDeactivationTime(still + kHeadStart);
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

// Calls noted between steps may outlive a side: its object deleted at the end of the frame. The
// calls noted so far are looked through once, before they are made: a scene unloaded deletes
// thousands of colliders, each of which noted exits.
void PhysicsWorld::Impl::forget(const BoxCollider& collider) {
  if (events.empty()) return;
  // The calls noted before the deletion: a collider made later at the same address is another.
  size_t& before = gone[&collider];
  before = std::max(before, events.size());
}

void PhysicsWorld::Impl::dropGone() {
  for (size_t i = 0; i < events.size(); ++i) {
    Event& event = events[i];
    for (BoxCollider** side : {&event.a, &event.b})
      if (auto it = gone.find(*side); it != gone.end() && i < it->second) *side = nullptr;
  }
  gone.clear();
}

// Every pair Bullet keeps, at every step, in the pair cache's (fixed) order: only notes calls. The
// filter lets in solid pairs alone, and a pair that a switch made one no longer able to touch is
// dropped before the step (dropIdlePairs); a solid pair whose bounds parted only drops its contacts.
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

// Which components of the object may take each contact call. A component that keeps the base
// class's empty call marks itself deaf to it the first time (as an idle Update does) and is not
// visited for it again: 10,000 cubes under 1,000 cats were told of 34,000 stays a step, and
// visiting their four components, none of which listens, was a quarter of the step.
void PhysicsWorld::Impl::hear(GameObject& object) {
  const auto& components = object.components_;
  detail::Audience& audience = object.audience_;
  audience.heard = static_cast<uint8_t>(std::min<size_t>(components.size(), 64));
  for (uint64_t& l : audience.listeners) l = 0;
  constexpr uint8_t kBits[] = {Component::kDeafTriggerEnter, Component::kDeafTriggerStay,
                               Component::kDeafTriggerExit, Component::kDeafCollisionEnter};
  for (size_t i = 0; i < audience.heard; ++i)
    for (int call = 0; call < 4; ++call)
      if (!(components[i]->deafTo() & kBits[call])) audience.listeners[call] |= uint64_t{1} << i;
  // Those past the first 64 are told every call.
  object.contactCalls_ = audience.heard != components.size() ? 0xF : 0;
  for (int call = 0; call < 4; ++call)
    if (audience.listeners[call]) object.contactCalls_ |= static_cast<uint8_t>(1u << call);
}

// What a call reads of a collider: its object and whether it is enabled, the component's first
// fields after those of every Object (which starts 16-byte aligned, so that they share a line).
void PhysicsWorld::Impl::ahead(const BoxCollider* collider) {
  // A prefetch never faults: a forgotten (null) side needs no test.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(collider) + sizeof(Object)));
}

// What a call reads of the collider's object, in one cache line: its flags, tag, components and
// whether any of them listens.
void PhysicsWorld::Impl::aheadObject(const BoxCollider* collider) {
  if (!collider) return;
  __builtin_prefetch(&collider->gameObject().tag_);
}

// The point of a call that has none, passed by reference so that a trigger call's walk keeps none.
constexpr glm::vec3 kNoPoint{0.0f};

// Most sides take no call (a cube under a cat is deaf to it): those cost a look at one bit of the
// object, made where the calls are handed out.
template <Call kCall, bool kOwn>
[[gnu::always_inline]] inline void PhysicsWorld::Impl::tell(GameObject& target, BoxCollider& self, BoxCollider& other,
                                                            const glm::vec3& point) {
  if (target.contactCalls_ & (1u << static_cast<int>(kCall))) tellListeners<kCall, kOwn>(target, self, other, point);
}

// One for each call, so that the call's own checks and its dispatch are settled when it is built;
// `kOwn`: the target is `self`'s own object, not that of the Rigidbody moving it. Inline where the
// calls are handed out: as a call of its own it took a tenth of the stays' instructions.
template <Call kCall, bool kOwn>
[[gnu::always_inline]] inline void PhysicsWorld::Impl::tellListeners(GameObject& target, BoxCollider& self,
                                                                     BoxCollider& other, const glm::vec3& point) {
  detail::Audience& audience = target.audience_;
  constexpr int kIndex = static_cast<int>(kCall);
  if (target.contactCalls_ == GameObject::kUnheard) {
    hear(target);
    if (!(target.contactCalls_ & (1u << kIndex))) return;
  }
  // Checked before every call: the previous one may have taken either side out. The component is
  // the target's, as `self` is when kOwn, whose activity was just checked.
  auto callOne = [&](size_t i) {
    if (target.destroying() || !target.activeInHierarchy()) return false;
    if constexpr (kCall != Call::TriggerExit)
      if (!(kOwn ? self.enabled() : live(self)) || !live(other)) return false;
    Component& c = *target.components()[i];
    if (!c.enabled()) return true;
    const uint8_t deafBefore = c.deafTo();
    if constexpr (kCall == Call::TriggerEnter) c.OnTriggerEnter(other);
    if constexpr (kCall == Call::TriggerStay) c.OnTriggerStay(other);
    if constexpr (kCall == Call::TriggerExit) c.OnTriggerExit(other);
    if constexpr (kCall == Call::CollisionEnter) c.OnCollisionEnter(Collision{&other.gameObject(), &other, point});
    // The base call just marked it deaf: skip it from now on. Components are only ever added,
    // so bit i still stands for this one.
    if (c.deafTo() != deafBefore && i < audience.heard) {
      audience.listeners[kIndex] &= ~(uint64_t{1} << i);
      if (!audience.listeners[kIndex] && audience.heard == target.components_.size() &&
          target.contactCalls_ != GameObject::kUnheard)
        target.contactCalls_ &= static_cast<uint8_t>(~(1u << kIndex));
    }
    return true;
  };
  const size_t heard = audience.heard;
  for (uint64_t rest = audience.listeners[kIndex]; rest; rest &= rest - 1)
    if (!callOne(static_cast<size_t>(std::countr_zero(rest)))) return;
  // Components added by a call (or all of them, on an object with more than 64) may listen.
  for (size_t i = heard; i < target.components().size(); ++i)
    if (!callOne(i)) return;
}

template <Call kCall>
[[gnu::noinline]] void PhysicsWorld::Impl::deliverOne(const Event& event) {
  BoxCollider& a = *event.a;
  BoxCollider& b = *event.b;
  if (!event.extra) {
    tell<kCall, true>(a.gameObject(), a, b, kNoPoint);
    tell<kCall, true>(b.gameObject(), b, a, kNoPoint);
    return;
  }
  const EventExtra extra = extras[event.extra - 1];
  tell<kCall, true>(a.gameObject(), a, b, extra.point);
  if (Rigidbody* mover = extra.moverA.get(); mover && &mover->gameObject() != &a.gameObject())
    tell<kCall, false>(mover->gameObject(), a, b, extra.point);
  tell<kCall, true>(b.gameObject(), b, a, extra.point);
  if (Rigidbody* mover = extra.moverB.get(); mover && &mover->gameObject() != &b.gameObject())
    tell<kCall, false>(mover->gameObject(), b, a, extra.point);
}

void PhysicsWorld::Impl::deliver() {
  // Indexing, and a copy of each: a call that disables a collider adds its exits to the list.
  // Tens of thousands of stays a step reach cubes all over the field: the colliders of the calls
  // sixteen ahead and then the line of their objects that a call reads eight ahead are asked of the
  // memory, so that the calls do not wait for it one after the other (at four and two, the calls
  // took a sixth longer). (Places compared, not counts: a count of 24-byte calls costs a division
  // at every call.)
  constexpr size_t kAhead = 16;
  for (size_t i = 0; events.begin() + static_cast<std::ptrdiff_t>(i) < events.end(); ++i) {
    if (!gone.empty()) dropGone();  // before the pointers are read, also those further on
    const auto at = events.begin() + static_cast<std::ptrdiff_t>(i);
    if (events.end() - at > static_cast<std::ptrdiff_t>(kAhead)) {
      ahead(at[kAhead].a);
      ahead(at[kAhead].b);
    }
    if (events.end() - at > static_cast<std::ptrdiff_t>(kAhead / 2)) {
      aheadObject(at[kAhead / 2].a);
      aheadObject(at[kAhead / 2].b);
    }
    const Event event = events[i];
    if (!event.a || !event.b) continue;
    // Nearly every call is a stay of a cat on a cube, with no movers and no point.
    if (event.call == Call::TriggerStay && !event.extra) [[likely]] {
      tell<Call::TriggerStay, true>(event.a->gameObject(), *event.a, *event.b, kNoPoint);
      tell<Call::TriggerStay, true>(event.b->gameObject(), *event.b, *event.a, kNoPoint);
      continue;
    }
    switch (event.call) {
      case Call::TriggerEnter: deliverOne<Call::TriggerEnter>(event); break;
      case Call::TriggerStay: deliverOne<Call::TriggerStay>(event); break;
      case Call::TriggerExit: deliverOne<Call::TriggerExit>(event); break;
      case Call::CollisionEnter: deliverOne<Call::CollisionEnter>(event); break;
    }
  }
  events.clear();
  extras.clear();
  gone.clear();
}

// A world whose awake bodies are all kinematic (cats walking over cubes at rest) is stepped
// without Bullet's passes over every body; see World::stepKinematic.
void PhysicsWorld::Impl::simulate(float seconds) {
  // The same bodies awake and in the same places of Bullet's list as at the last such step (a
  // thousand cats walking on): their order then still holds.
  const bool again = sortedEdits != awakeEdits;
  if (again) kinematicAwake.clear();
  for (Body* body : awake) {
    if (!body->object->isKinematicObject()) {
      world->stepSimulation(seconds, 0, seconds);
      return;
    }
    if (again) kinematicAwake.push_back(body->object.get());
  }
  if (again) {
    // The broadphase's tree takes new bounds in the order of the collision objects, as
    // updateAabbs gives them: in another order it grows another tree.
    std::sort(kinematicAwake.begin(), kinematicAwake.end(), [](const btCollisionObject* l, const btCollisionObject* r) {
      return l->getWorldArrayIndex() < r->getWorldArrayIndex();
    });
    sortedEdits = awakeEdits;
  }
#ifndef NDEBUG
  // It relies on Bullet having awake exactly the bodies listed: checked where a pass over every
  // body is affordable.
  size_t bulletAwake = 0;
  for (int i = 0; i < world->getNumCollisionObjects(); ++i)
    bulletAwake += world->getCollisionObjectArray()[i]->isActive() ? 1 : 0;
  assert(bulletAwake == awake.size() && "a body Bullet has awake is not listed");
#endif
  world->stepKinematic(seconds, kinematicAwake);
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
  impl_->dropIdlePairs();
  // No substeps and no interpolation: exactly one Bullet step of `seconds`. With nothing awake
  // after the sync (a moved transform or a switched field wakes its body there), the step would
  // change nothing: every pair is asleep or static, so it is neither examined nor tested. Bullet
  // still visits every body to find islands, 1 ms a step for 10,000 cubes at rest. The broadphase
  // keeps its turn: at every call its tree moves boxes that stopped into its fixed set and
  // rebalances a little, and without that later pairs came in another order, and the solver
  // with them (a whole game took 516.3 s of game time instead of 513.1).
  if (!impl_->awake.empty())
    impl_->simulate(seconds);
  else
    impl_->broadphase->calculateOverlappingPairs(impl_->dispatcher.get());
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
    if (Body* body = rigidbody.body_) {
      body->rigidbody = nullptr;
      impl_->seen[body->slot].transform = nullptr;  // its copy names the rigidbody
    }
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
BoxCollider::~BoxCollider() {
  assert(!body_ && "a collider outlived its disabling");
  for (PhysicsWorld::Impl* world : PhysicsWorld::Impl::all()) world->forget(*this);
}

}  // namespace cc
