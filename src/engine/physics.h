#pragma once
// Rigid bodies, box colliders, contact calls and rays, for a world of cubes a few centimetres
// across. Bullet does the work; none of its types show here.
//
// Who owns an object's placement:
//   - a dynamic Rigidbody (not kinematic): physics. After each fixed step its world position and
//     rotation are written to the object's transform. Moving the transform yourself (or moving a
//     parent above it) teleports the body there at the next step, keeping its velocity.
//   - a kinematic Rigidbody: the transform. Its world placement is read before every step, so a
//     kinematic cube parented under a walking cat moves with the cat and wakes what it touches.
//   - a BoxCollider without a Rigidbody on its object but with one on an ancestor: the transform,
//     as a kinematic part of that ancestor's body (never collides with it; contact and tap calls
//     also reach the ancestor's object). Further colliders beside a Rigidbody's first one are such
//     parts too.
//   - a BoxCollider with no Rigidbody on it or above it: static (ground, walls, the house). It is
//     still read before every step, so moving one works; bodies asleep around it are woken.
//   A collider joins the world at the first step, ray, tap or SyncTransforms after it is enabled,
//   so fields set right after AddComponent count. Which of the above it is gets decided then and
//   when a Rigidbody on it or above it is enabled or disabled; re-parenting a collider without a
//   Rigidbody of its own does not change it. The fields of both components are read before every
//   step: switching `isKinematic` or `isTrigger` at run time takes effect at the next step, in
//   place, without breaking current contacts. Sizes take the object's world scale.
//
// Contacts, after every fixed step, once per step and collider pair, to every active and enabled
// component of both objects:
//   - a pair with a trigger (and at least one side not static): OnTriggerEnter when the boxes start
//     to overlap, then OnTriggerStay at every step they overlap, the first one included, so a cat
//     that crosses a trigger volume within one step is still told; OnTriggerExit when they stop,
//     or when one side leaves the world (disabled, hidden), to the sides still active — not when
//     one side was destroyed.
//   - two solid colliders, at least one dynamic: OnCollisionEnter when they start touching.
//   - a pair whose two bodies are both asleep or static is not looked at and gets no calls: it
//     keeps its state and goes on when either wakes (a kinematic body sleeps after standing still
//     for the sleep delay, like a dynamic one), as in the phone engine.
//   Calls are collected during the step and made after it, so components may destroy objects,
//   add colliders or switch flags in them. A pair whose collider was disabled, hidden or marked for
//   destruction earlier in the same round gets no further calls in it; an exit that this causes
//   comes in the same round.
//
// How pairs are found, so that a step costs what is awake, not what exists:
//   - Bullet keeps only pairs that can touch: two solids, one of them dynamic. A trigger's box
//     follows it in Bullet's tree (rays and taps find it there) without looking for pairs. Bullet
//     drops a pair only when the boxes' leaves part, so a body that turns trigger or kinematic
//     has the pairs it can no longer make dropped before the next step (10,000 cubes turned
//     kinematic triggers left 12,000, which every step with a body awake walked). Bullet moves its
//     last pair into each place freed: the later pairs, and the solver's order with them, are not
//     in the order Bullet alone would have kept.
//   - The look at every body before a step compares each root body's transform, collider and
//     rigidbody fields, bit for bit, with a copy taken when its last full look found nothing to do
//     (one array in the bodies' order), and passes over a body that matches: that look would find
//     nothing again. The fields are public and written in many places, so no change notice could
//     cover every writer; the comparison does, at a read of those three objects. A child's place
//     follows its parents: it is looked at in full at every step.
//   - Trigger pairs are our own. Every body awake at a step looks at the boxes near its own in a
//     grid of copies (over x and z, one cell side per size class: 4 cm, 8 cm, ... 1.3 km), tests
//     those whose bounds meet by the separating-axis test and keeps the pairs that overlap, on
//     both sides. Of two awake bodies, the one whose turn comes first tests and tells. Turns run
//     along a Morton curve over the ground, so that cats side by side, who stand on the same
//     cubes, come one after the other and find those cubes still in the cache. The calls of a step
//     come in that order: body by body, a pair's enter right before its first stay, the body's
//     exits after its stays; solid pairs' collisions before all of them.
//   - A body keeps the grid cells its last look read and reads them again while its bounds reach
//     the same cells and the grid has made none among them since (cells made elsewhere, as cats
//     walk onto new ground, leave it its cells): a walking cat changes cells about every tenth
//     step. A pair's two sides know where the other keeps it, so an exit costs no search.
//   - The pair test is the separating-axis test over the boxes' 15 axes, three at a time in SIMD
//     lanes, each sum in the order Bullet's matrix products make it, so that it decides every pair
//     as the same test in Bullet's types does, to the last bit. Before it, a pair whose boxes surely
//     share a point (the ball inside one, its smallest half extent about its centre, reaches into
//     the other box, with a thousandth of the reach to spare for rounding) is taken to meet: that
//     settles nearly every cube under a cat, whose full test would say the same. A box whose basis is
//     exactly the identity (a cube put down unturned) spares the products with it, as the test in
//     Bullet's types does: where every coordinate is finite, that changes no bit of the outcome.
//   - A noted call is 24 bytes (the movers of parts and a collision's point kept aside) and names
//     its colliders by pointer, not through the object table: a collider deleted with calls pending
//     (at the end of a frame, after its exits were noted) is dropped from them before they are made.
//     A side on which no component listens to the call is passed over after a look at one bit of
//     its object, in the cache line of the object that a call reads (its flags, tag and components).
//     Each kind of call has its own walk of the listeners, and a stay without movers or point (nearly
//     every call: a cat on a cube) is handed out without the general dispatch.
//   - A step whose awake bodies are all kinematic (cats walking over cubes at rest) does not run
//     Bullet's step, which passes over every body and pair: it does what that step would do for
//     them, as Bullet does it — their velocities from their moves, their bounds in Bullet's order,
//     the pairs with an awake side in the pair cache's order (when every awake body is a trigger,
//     which is in no pair, there are none, and the cache is not walked), their sleep. Nothing is
//     integrated, solved or put in an island then, and Bullet wakes nothing by itself: a kinematic
//     body wakes only dynamic bodies it touches, and every dynamic body asleep is parked as
//     kinematic.
//   - Only awake bodies are written back and looked at; they are listed as our calls wake them
//     (nothing else does: Bullet wakes only dynamic bodies, and a dynamic body asleep is parked)
//     and dropped when Bullet puts them to sleep.
//   - A component whose class keeps the base class's empty contact call is visited for it once:
//     the base call marks the component deaf to it, and it is skipped from then on. Objects only
//     ever gain components, so an object's listeners are worked out again after it gains one.
//
// Sleep: a dynamic body sleeps when it and every body it touches stayed below 0.05 m/s and
// 0.5 rad/s for 0.5 s (Bullet's defaults, 0.8 m/s, 1 rad/s and 2 s, are for metre-sized bodies:
// 0.8 m/s is 25 cube widths a second). Dropped 25 at a time as a level does, every cube slept
// within 2.2 s of landing, 1.0 s on average (bench/physics_bench.cpp). Asleep, it is held as a
// kinematic body inside Bullet, so Bullet's per-body work skips it; it wakes when a moving body
// touches it (it stays put for the step of the touch), when pushed, moved or switched, or when a
// static under it moves.
//
// Numbers chosen for 3 cm cubes (why, in short). Those marked * are Bullet's process-wide settings;
// every PhysicsWorld sets them to the same values.
//   - collision margin: 5 % of a box's smallest side, at most Bullet's default 0.04 m: 1.5 mm for
//     a cube, whose whole size the default exceeds.
//   - contact reach*: 2 mm (Bullet: 2 cm). Bullet grows every box's bounds by it and keeps contact
//     points up to it apart; 2 cm paired each walking cat with every cube within 2 cm of it.
//   - broadphase slack*: 2 cm (Bullet: 5 cm), how far a moving box may go before its entry in the
//     bounds tree is redone and its new solid pairs are looked for; pairs within it are only
//     compared by bounds, not tested.
//   - touching: boxes within 1 mm. Trigger pairs are told by a separating-axis test, not by
//     Bullet's contact points, which cost several times as much and which a trigger never uses.
//   - sleep delay* 0.5 s; thresholds as above.
//   - continuous collision for dynamic bodies that would move more than half their smallest side
//     in a step (a cube reaches 3 m/s, 6 cm a step, from 0.5 m), with a swept sphere of 45 % of that
//     side: it stops a cube 1.5 mm deep, where the next step's box test finds the contact; the full
//     inscribed sphere stopped it just short, the contact was missed and the cube sank 12 mm. The
//     penetration Bullet allows before it sweeps at all is 1 mm (its 4 cm let a cube sink 3 cm).
//   - split-impulse correction for every penetration (threshold 0 instead of -0.04 m), so pushing
//     stacked cubes apart adds no velocity that would keep them awake.
//   - friction 0.8 per collider: Bullet multiplies the two, so two colliders meet at 0.64,
//     about the phone engine's average of 0.6. No bounce.
//   - scale: a change of less than 1e-5 of it keeps the shape. Read back from a turning parent's
//     matrix it wobbles in its last bits, which made a new shape at every step for a carried cube.
//
// Cost (Release, bench/physics_bench.cpp, on a shared machine whose figures vary by half; the
// instructions and first-level cache misses by callgrind, a step's mean over the bench's 200):
//   - 10,000 resting cubes in piles, asleep or kinematic triggers: 0.2 to 0.4 ms a step (0.3 to
//     0.6 before resting bodies were passed over and turned cubes lost their pairs), reading every
//     body's transform and fields (Bullet is not stepped while nothing is awake; its pass over
//     every body for islands was 1 ms more). With 1,000 cat boxes walking through them and 2,100
//     trigger calls a step, 1.5 to 3 ms, medians 2.0 asleep and 2.9 kinematic (whose bench also
//     walks every cube's components before each step): 5.4 M instructions a step either way (6.8 M
//     before) and 163 to 166 thousand misses (180 thousand). Of those, the cats' trigger pass takes
//     50 % of the instructions and 29 % of the misses, the look at every body 22 % and 43 % (six
//     cache lines a body: its copy, its transform, collider and rigidbody), Bullet's own work for
//     the cats (velocities, bounds, the tree, sleep) 18 % and 16 %, the calls 8 %.
//   - 1,000 cat boxes on a carpet of 10,000 overlapping trigger cubes, 33,000 stays a step
//     (CatsOnACarpet): 4 to 6 ms a step, 15.8 M instructions (6 to 8 ms and 21 M before a pair
//     surely meeting skipped the fifteen axes and the calls went by pointer; 8.2 to 10 ms before
//     the reused cells, the links that know their other side and the memory asked for ahead, 20 to
//     24 ms before the trigger pass was our own).
//   - the same with the game's cats (`catcrew bench`, stress figure; 34,000 stays a step, which
//     the cats' own calls also cost): 8.5 to 10 ms of physics a frame, 43.2 M instructions and 589
//     thousand misses a step (44.0 M and 603 thousand before the resting cubes were passed over).
//     The pass waits on the memory more than it computes. The trigger pass (the look through the
//     cells, the box test, noting the calls) takes 54 % of the instructions and 35 % of the misses,
//     handing out the calls and the cats' own calls 34 % and 25 %, the look at every body 3 % and
//     12 %, Bullet's full steps (at a step with a dynamic body awake) 2 % and 9 %.
//   - In instructions, which a busy machine does not blur: the 15 axes three at a time took a fifth
//     off the pair test (CatsOnACarpet: 14.4 to 11.4 M instructions a step for the test and its
//     caller); looks that keep their cells while cats make new ones elsewhere took choosing cells
//     from 1.4 M instructions a step to 0.27 M among the resting piles. A whole game played by the
//     bot spends 7.25 G instructions in physics (7.32 G before): Bullet's solver 31 % of them while
//     piles fall and settle, its narrow phase 5 %, the trigger pass and choosing cells 16 %.
//   - The stress figure's steps once its cats walk (55,000 stays, 60,000 box tests a step): 36.8 M
//     instructions a step, 43.0 M before unturned cubes' pairs left out their basis's products, stays
//     were noted without a call and handed out without the general dispatch, and the look took in its
//     pair test's caller (CatsOnACarpet: 18 % fewer). Of those, the look through the cells with the
//     pair logic 9.9 M, the box test 7.0 M, handing out the calls 8.0 M and the cats' own stays
//     4.3 M, Bullet's steps and the look at every body the rest.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <optional>

#include "engine/handle.h"
#include "engine/scene.h"
#include "engine/system.h"

namespace cc {

namespace detail {
struct Body;
}

/// How `Rigidbody::AddForce` reads its vector.
enum class ForceMode {
  Force,           ///< newtons, over the next step (mass matters)
  Impulse,         ///< newton-seconds, at once (mass matters)
  VelocityChange,  ///< metres per second added at once (mass ignored)
  Acceleration,    ///< metres per second squared, over the next step (mass ignored)
};

/// Makes the object a body moved by physics (or, kinematic, by its transform). Needs a
/// BoxCollider on the same object to take part; without one it does nothing.
class Rigidbody : public Component {
  CC_COMPONENT(Rigidbody)
 public:
  float mass = 1;  ///< kilograms [Limit: > 0]
  /// Moved by its transform, not by physics; pushes dynamic bodies it meets. Settable at run time.
  bool isKinematic = false;
  bool useGravity = true;     ///< gravity is (0, -9.81, 0) m/s²
  float drag = 0;             ///< per second: velocity shrinks by drag × 0.02 each step [Limit: >= 0]
  float angularDrag = 0.05f;  ///< per second, the same for spin [Limit: >= 0]

  /// Metres per second, world space; zero when not in the world.
  glm::vec3 velocity() const;
  /// Pushes a dynamic body (wakes it); ignored for kinematic ones and when not in the world.
  void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
  /// True while Bullet has the body's island asleep (ISLAND_SLEEPING): it and every body it
  /// touches stayed below the sleep thresholds for the sleep delay, so a pile falls asleep as one.
  /// A body that only wants to sleep (WANTS_DEACTIVATION) while a neighbour still moves is awake.
  bool IsSleeping() const;

  void Fields(FieldVisitor& f) override;
  void OnEnable() override;
  void OnDisable() override;
  ~Rigidbody() override;

 private:
  friend class PhysicsWorld;
  detail::Body* body() const;
  detail::Body* body_ = nullptr;  // owned by the PhysicsWorld
  // Bullet's ISLAND_SLEEPING, copied whenever the world sees it change: asking costs no visit to
  // Bullet's body, which a cube asks at every step.
  bool sleeping_ = false;
};

/// A box in the object's local space. See the top of this file for static, kinematic and dynamic.
class BoxCollider : public Component {
  CC_COMPONENT(BoxCollider)
 public:
  glm::vec3 center{0.0f};  ///< metres, local
  glm::vec3 size{1.0f};    ///< metres, local, before the object's scale [Limit: > 0 each]
  /// A trigger reports overlaps and lets everything pass. Switchable at run time.
  bool isTrigger = false;

  void Fields(FieldVisitor& f) override;
  void OnEnable() override;
  void OnDisable() override;
  ~BoxCollider() override;

 private:
  friend class PhysicsWorld;
  detail::Body* body_ = nullptr;  // owned by the PhysicsWorld
};

/// What OnCollisionEnter gets: the other side.
struct Collision {
  Ref<GameObject> gameObject;  ///< the other collider's object
  Ref<Collider> collider;      ///< the other collider
  glm::vec3 point{0.0f};       ///< metres, world: the deepest contact point
};

/// The nearest collider along a ray.
struct RaycastHit {
  Ref<GameObject> object;  ///< the collider's object
  Ref<Collider> collider;
  /// The Rigidbody that moves the collider (its own or an ancestor's); unset for statics.
  Ref<Rigidbody> rigidbody;
  glm::vec3 point{0.0f};  ///< metres, world
  float distance = 0;     ///< metres from the ray's origin
};

/// The physics of one runtime: made by `Runtime::system<PhysicsWorld>()` (the components do it on
/// first use) and stepped by the runtime at every fixed step of 0.02 s of scaled time.
class PhysicsWorld : public System {
 public:
  explicit PhysicsWorld(Runtime& runtime);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The nearest collider the ray meets within `maxDistance` metres, triggers included (taps must
  /// reach cubes at rest, which are triggers). Sees colliders where the last step put them, and
  /// new ones as they are now: call SyncTransforms first to see transforms moved since. A ray that
  /// starts inside a box does not report that box. A zero direction meets nothing.
  std::optional<RaycastHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance);
  /// Reads every collider's transform and fields now, as the next step would.
  void SyncTransforms();
  /// One Bullet step of `seconds` (the runtime passes 0.02): read transforms and fields, simulate,
  /// write dynamic bodies back, make the contact calls.
  void Step(float seconds);

  struct Stats {
    double lastStepMs = 0;  ///< wall-clock milliseconds of the last Step, contact calls included
    int bodies = 0;         ///< colliders in the world
    int awake = 0;          ///< of those, not asleep (statics count as asleep)
    int touchingPairs = 0;  ///< collider pairs in contact, asleep or not
    /// Solid pairs Bullet keeps (their bounds overlap), plus the trigger pairs whose bounds met in
    /// the last step's look and were tested (a pair of two awake bodies counts once).
    int nearPairs = 0;
  };
  const Stats& stats() const { return stats_; }

 private:
  struct Impl;
  friend class Rigidbody;
  friend class BoxCollider;
  void add(BoxCollider& collider);
  void remove(BoxCollider& collider);
  void rigidbodyChanged(Rigidbody& rigidbody, bool enabled);

  std::unique_ptr<Impl> impl_;
  Stats stats_;
};

}  // namespace cc
