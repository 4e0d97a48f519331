#pragma once
// Scene objects, their transforms, components and templates.
//
// A scene object has a name, a tag, an active flag, a transform (local position, rotation and
// scale, a parent and ordered children) and components. Components are plain classes with public
// fields; the engine calls them in this order over their lives:
//
//   Awake      once, at creation — or when the object is first active, if created inactive
//   OnEnable   after Awake and each time the component becomes active and enabled again
//   Start      once, on the frame after creation, before the first Update
//   Update     every frame while active and enabled (FixedUpdate at every physics step)
//   OnDisable  when deactivated, disabled or destroyed
//   OnDestroy  once, when destroyed (at the end of the frame that asked for it)
//
// Objects made while a scene or a template is being built get Awake only once the whole build
// is done, so every reference the build sets is in place before any component looks at it.
// The tree is never changed under a walk: destruction waits for the end of the frame.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/routine.h"

namespace cc {

class Component;
class FieldVisitor;
class GameObject;
class BoxCollider;
/// The collider that trigger calls name; boxes are the only shape (engine/physics.h).
using Collider = BoxCollider;
struct Collision;

/// Position, rotation and scale relative to the parent, and the place in the tree.
class Transform {
 public:
  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};

  /// The parent object, or null at the root of the scene.
  GameObject* parent() const { return parent_.get(); }
  /// Moves the object under `parent` (null: to the root). With `worldPositionStays` the object
  /// keeps its place in the world; otherwise it keeps its local placement under the new parent.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  /// [Limit: 0 <= index < childCount()]
  GameObject* GetChild(int index) const;

  /// Placement in the world, through every parent.
  glm::mat4 localToWorld() const;
  glm::vec3 position() const;
  glm::quat rotation() const;
  void SetPosition(glm::vec3 world);
  void SetRotation(glm::quat world);

 private:
  friend class GameObject;
  friend class Runtime;
  GameObject* owner_ = nullptr;
  Ref<GameObject> parent_;
  std::vector<GameObject*> children_;  // ordered; children are owned by the scene, not the parent
};

/// Marks an object may carry for an editor and the asset unloader (bits of `GameObject::hideFlags`).
/// Nothing in the game sets them; they exist so code that asks about them reads as written.
enum HideFlags : uint8_t {
  kHideNone = 0,
  kDontSaveInEditor = 1,
  kDontSaveInBuild = 2,
  kDontUnloadUnusedAsset = 4,
  kDontSave = kDontSaveInEditor | kDontSaveInBuild | kDontUnloadUnusedAsset,
};

namespace detail {
/// Which components of one object listen to each contact call (bit i: the i-th component), worked
/// out by the physics world when the object is told of a contact after gaining a component
/// (components are only ever added) and kept on the object: a collider, and a Rigidbody whose
/// parts on other objects make calls, share their object's.
struct Audience {
  uint64_t listeners[4] = {};  // by contact call: TriggerEnter, TriggerStay, TriggerExit, CollisionEnter
  uint8_t heard = 0;           // the first this many are in `listeners`; the others are all told
};
}  // namespace detail

/// A node of the scene. Made with `GameObject::Create` or by copying a `Template`.
class GameObject final : public Object {
 public:
  std::string name;
  Transform transform;
  uint8_t hideFlags = kHideNone;  ///< `HideFlags` bits

  /// A new, active object at the scene root.
  static GameObject* Create(std::string name, GameObject* parent = nullptr);
  /// The first active object of that name, or null. Walks the scene: not for every frame.
  static GameObject* Find(std::string_view name);
  /// Every active object with the tag, in creation order. Costs the answer, not a scene walk.
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  const std::string& tag() const { return tag_; }
  /// Whether the tag is `tag`: inline, for a handler that asks it of every collider it meets.
  bool CompareTag(std::string_view tag) const { return std::string_view(tag_) == tag; }
  void SetTag(std::string tag);

  bool activeSelf() const { return activeSelf_; }
  /// Active itself and through every parent.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Shows or hides the object and its subtree. Hiding stops the routines of its components.
  void SetActive(bool active);

  /// Adds a component; it is awake before this returns unless a build is under way or the
  /// object is inactive.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    attach(std::move(component));
    return raw;
  }
  /// The first component of that type on this object, or null.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// The first component of that type on this object or a descendant, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* child : transform.children_)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  /// True once Destroy has been asked for it (it still exists until the end of the frame).
  bool destroying() const { return destroying_; }

  ~GameObject() override;

 private:
  GameObject();  // only the runtime makes objects: use Create or Instantiate
  friend class Runtime;
  friend class Transform;
  void attach(std::unique_ptr<Component> component);
  void refreshActive(bool parentActive);

  uint32_t sceneSlot_ = 0;  // place in the runtime's creation-ordered list
  uint32_t tagSlot_ = 0;
  // What a contact call reads of both sides, in one cache line: a cat is told of every cube it
  // stands on at every step, tens of thousands of calls that find the cube's object anywhere in
  // memory. The cube's side checks that nothing on it listens; the cat's side checks that the cube
  // is still active and reads its tag.
  alignas(64) std::string tag_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  // Bit c: a component may take contact call c. Set in full with kUnheard whenever a component
  // is added, until the physics world works out `audience_` again.
  static constexpr uint8_t kUnheard = 0xFF;
  uint8_t contactCalls_ = kUnheard;
  std::vector<std::unique_ptr<Component>> components_;
  detail::Audience audience_;
  friend class PhysicsWorld;  // keeps the audience
};

/// A recipe for an object tree, set up in the scene. Copying it builds a fresh tree.
struct Template {
  std::string name;
  /// Fills the new root object (components, children, local placement).
  std::function<void(GameObject&)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

/// A copy of the template under `parent`, keeping the template's local placement.
GameObject* Instantiate(const Template& recipe, GameObject* parent = nullptr);
/// A copy of the template placed at a world position and rotation, under `parent`.
GameObject* Instantiate(const Template& recipe, glm::vec3 position, glm::quat rotation,
                        GameObject* parent = nullptr);
/// Destroys the object and its subtree at the end of this frame, or after `delay` seconds of
/// scaled time. Destroying an already destroyed object does nothing.
void Destroy(GameObject* object, float delay = 0.0f);
void Destroy(const Ref<GameObject>& object, float delay = 0.0f);

/// Declares the type name under which a component is dumped, called and configured.
#define CC_COMPONENT(Type)                                                 \
 public:                                                                   \
  static constexpr std::string_view kTypeName = #Type;                     \
  std::string_view typeName() const override { return kTypeName; }

/// Base of every behaviour on a scene object. See the top of this file for the call order.
class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return owner_->transform; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy(); }

  /// Runs the routine at once up to its first wait; it belongs to this component from then on.
  /// A component whose object is inactive cannot start routines (warning, nothing runs).
  RoutineRef StartCoroutine(Routine routine);
  /// Stops one routine of this component at its current wait.
  void StopCoroutine(RoutineRef routine);
  void StopAllCoroutines();

  /// The single-instance pattern: claims `instance` when it is empty (a destroyed holder counts as
  /// empty); when another component holds it, destroys this component's object at the end of the
  /// frame and returns false. The caller decides what else a duplicate still does.
  template <class T>
  bool ClaimInstance(Ref<T>& instance) {
    if (!instance) {
      instance = static_cast<T*>(this);
      return true;
    }
    if (instance.get() == this) return true;
    Destroy(owner_);
    return false;
  }

  virtual std::string_view typeName() const = 0;
  /// Visits the fields a dump shows, a scenario condition reads and a setting may override.
  virtual void Fields(FieldVisitor&) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  /// The base version marks the component as one that never needs a per-frame call, so idle
  /// components cost nothing per frame.
  virtual void Update() { wantsUpdate_ = false; }
  /// At every fixed physics step of 0.02 s of scaled time, before the step; none while the time
  /// scale is 0. Like Update, the base version takes the component off the list.
  virtual void FixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  /// The app went to the background (`paused` true) or came back.
  virtual void OnApplicationPause(bool /*paused*/) {}
  /// Physics contacts, after each fixed step, once per step and collider pair, to both objects
  /// (engine/physics.h has the rules). A trigger volume and `other` started to overlap / overlap
  /// this step (the first step too) / stopped overlapping. Like Update, each base version marks
  /// the component as deaf to that call, and physics stops making it.
  virtual void OnTriggerEnter(Collider& /*other*/) { deafTo_ |= kDeafTriggerEnter; }
  virtual void OnTriggerStay(Collider& /*other*/) { deafTo_ |= kDeafTriggerStay; }
  virtual void OnTriggerExit(Collider& /*other*/) { deafTo_ |= kDeafTriggerExit; }
  /// Two solid colliders, at least one moved by physics, started touching.
  virtual void OnCollisionEnter(const Collision& /*collision*/) { deafTo_ |= kDeafCollisionEnter; }
  /// The player tapped the object's collider (engine/input.h, `Input::Tap`).
  virtual void OnTap() {}

  /// Bits of the contact calls this component has shown it does not take (see above).
  static constexpr uint8_t kDeafTriggerEnter = 1, kDeafTriggerStay = 2, kDeafTriggerExit = 4,
                           kDeafCollisionEnter = 8;
  uint8_t deafTo() const { return deafTo_; }

 protected:
  /// Takes the component off the FixedUpdate list for good, as the base FixedUpdate does: for one
  /// whose per-step work is over (a cube come to rest).
  void StopFixedUpdates() { wantsFixedUpdate_ = false; }

 private:
  friend class GameObject;
  friend class Runtime;
  friend class RoutineScheduler;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awake_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool wantsUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  uint8_t deafTo_ = 0;
  bool destroyed_ = false;
  uint32_t listSlot_ = 0;
  uint32_t updateSlot_ = 0;
  uint32_t fixedSlot_ = 0;
  uint64_t sequence_ = 0;  // registration order: where the component stands in the per-frame lists
  std::vector<RoutineId> routines_;
};

/// Every component of an active object of the loaded scene, in creation order (none that is
/// being destroyed). Walks the scene: not for every frame.
void ForEachActiveComponent(const std::function<void(Component&)>& fn);
/// The components of type T on active objects, in creation order.
template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> found;
  ForEachActiveComponent([&](Component& c) {
    if (auto* t = dynamic_cast<T*>(&c)) found.push_back(t);
  });
  return found;
}
/// The first of them, or null.
template <class T>
T* FindObjectOfType() {
  std::vector<T*> found = FindObjectsOfType<T>();
  return found.empty() ? nullptr : found.front();
}

}  // namespace cc
