/*
 * Keeps the object tree and its active state consistent, and hands creation, lookup, tags,
 * routines and destruction to the current Runtime. World placement is not stored: it is worked out
 * from the local fields up the parent chain at each call. Each object has its own flag and a
 * cached activeInHierarchy_; SetActive and SetParent both end in refreshActive, which carries a
 * change down the subtree and activates or deactivates the components on the way.
 */
#include "engine/scene.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "core/log.h"
#include "engine/runtime.h"

namespace cc {

// --- Transform

GameObject* Transform::GetChild(int index) const {
  assert(index >= 0 && index < childCount());
  return children_[static_cast<size_t>(index)];
}

namespace {

// Translation · rotation · scale, written out: a transform is asked for its place many times a
// frame (every cube and cat in every physics step), and the two full matrix products this
// stands for are mostly multiplications by 0 and 1. The numbers are the same; adding 0 makes
// a zero positive, as those products' sums do.
glm::mat4 localMatrix(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
  const glm::mat3 r = glm::mat3_cast(rotation);
  glm::mat4 m(1.0f);
  // Scale multiplies whole columns, so it acts along the object's own axes before the rotation: a
  // scale of (2, 1, 1) doubles column 0 only.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i) m[c][i] = r[c][i] * scale[c] + 0.0f;
  m[3] = glm::vec4(position + 0.0f, 1.0f);
  return m;
}

}  // namespace

glm::mat4 Transform::localToWorld() const {
  glm::mat4 local = localMatrix(localPosition, localRotation, localScale);
  if (GameObject* p = parent()) return p->transform.localToWorld() * local;
  return local;
}

// The object's own rotation and scale cannot move its own origin, so only the parent's matrix is
// needed. Under an unrotated root parent at x = 1 with scale 2, local x = 3 gives 1 + 2 * 3 = 7.
glm::vec3 Transform::position() const {
  if (GameObject* p = parent()) return glm::vec3(p->transform.localToWorld() * glm::vec4(localPosition, 1.0f));
  return localPosition;
}

glm::quat Transform::rotation() const {
  if (GameObject* p = parent()) return p->transform.rotation() * localRotation;
  return localRotation;
}

// Inverse of position(): with the parent of that example, world x = 7 is stored as local 3. The
// parent's matrix must be invertible, so no ancestor may have a scale of 0 on an axis.
void Transform::SetPosition(glm::vec3 world) {
  if (GameObject* p = parent())
    localPosition = glm::vec3(glm::inverse(p->transform.localToWorld()) * glm::vec4(world, 1.0f));
  else
    localPosition = world;
}

void Transform::SetRotation(glm::quat world) {
  if (GameObject* p = parent())
    localRotation = glm::inverse(p->transform.rotation()) * world;
  else
    localRotation = world;
}

void Transform::SetParent(GameObject* newParent, bool worldPositionStays) {
  GameObject* old = parent();
  if (old == newParent) return;
  // A loop in the tree would make every walk endless.
  for (GameObject* p = newParent; p; p = p->transform.parent())
    if (p == owner_) {
      log::error("SetParent refused: " + owner_->name + " cannot be its own ancestor");
      return;
    }
  // Read before the links change, because both getters go through parent().
  glm::vec3 worldPos = position();
  glm::quat worldRot = rotation();
  // Erasing keeps the order of the remaining siblings; the object joins its new parent as the last
  // child.
  if (old) std::erase(old->transform.children_, owner_);
  parent_ = newParent;
  if (newParent) newParent->transform.children_.push_back(owner_);
  // Only position and rotation are restored. localScale stays as it is, so the world size changes
  // when the parents' scales differ.
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
  }
  owner_->refreshActive(newParent ? newParent->activeInHierarchy() : true);
}

// --- GameObject

GameObject::GameObject() { transform.owner_ = this; }
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  return Runtime::current().createObject(std::move(name), parent);
}

GameObject* GameObject::Find(std::string_view name) { return Runtime::current().findObject(name, false); }

// The state is tested just before each call, so an object that fn deactivates gets no further
// calls for its remaining components.
void ForEachActiveComponent(const std::function<void(Component&)>& fn) {
  Runtime::current().forEachComponent([&](Component& c) {
    if (c.gameObject().activeInHierarchy() && !c.gameObject().destroying()) fn(c);
  });
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  return Runtime::current().objectsWithTag(tag);
}

void GameObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  // The old tag is kept because tagChanged receives both: the object already carrying the new tag,
  // and the one it had.
  std::string old = std::move(tag_);
  tag_ = std::move(tag);
  Runtime::current().tagChanged(*this, old);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  GameObject* p = transform.parent();
  refreshActive(p ? p->activeInHierarchy() : true);
}

// Stops at a node whose effective state does not change, which leaves its subtree alone.
// SetActive(true) under an inactive parent therefore only records activeSelf_; the components wake
// when the parent does.
void GameObject::refreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  Runtime& rt = Runtime::current();
  // Indexing, not iterating: a callback may add components to this object.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (now) {
      rt.activate(c);
    } else {
      rt.deactivate(c);
      // Only deactivating the object ends routines here; SetEnabled(false) leaves them alone.
      c.StopAllCoroutines();
    }
  }
  // A copy, so a callback that reparents a child cannot invalidate the loop.
  std::vector<GameObject*> children = transform.children_;
  for (GameObject* child : children) child->refreshActive(now);
}

void GameObject::attach(std::unique_ptr<Component> component) {
  component->owner_ = this;
  // The reference outlives the move: the component stays at its heap address even if components_
  // grows during registration.
  Component& c = *component;
  components_.push_back(std::move(component));
  contactCalls_ = kUnheard;
  Runtime::current().registerComponent(c);
}

// --- Component

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!owner_->activeInHierarchy()) return;
  if (enabled)
    Runtime::current().activate(*this);
  else
    Runtime::current().deactivate(*this);
}

RoutineRef Component::StartCoroutine(Routine routine) {
  return Runtime::current().startRoutine(*this, std::move(routine));
}

// An id that is not in this component's own list is ignored.
void Component::StopCoroutine(RoutineRef routine) {
  if (std::find(routines_.begin(), routines_.end(), routine.id) != routines_.end())
    Runtime::current().stopRoutine(routine.id);
}

void Component::StopAllCoroutines() {
  // A copy, so the loop stays valid if stopping a routine edits routines_.
  std::vector<RoutineId> ids = routines_;
  for (RoutineId id : ids) Runtime::current().stopRoutine(id);
}

// --- Templates and destruction

GameObject* Instantiate(const Template& recipe, GameObject* parent) {
  Runtime& rt = Runtime::current();
  rt.beginBuild();
  GameObject* root = rt.createObject(recipe.name, nullptr);
  if (recipe.build) recipe.build(*root);
  // Passing false keeps the local placement that build has just set.
  if (parent) root->transform.SetParent(parent, false);
  rt.endBuild();
  return root;
}

GameObject* Instantiate(const Template& recipe, glm::vec3 position, glm::quat rotation, GameObject* parent) {
  Runtime& rt = Runtime::current();
  rt.beginBuild();
  GameObject* root = rt.createObject(recipe.name, nullptr);
  if (recipe.build) recipe.build(*root);
  if (parent) root->transform.SetParent(parent, false);
  // Set after parenting, since the world values are converted through the parent. They replace the
  // root's position and rotation from build, but not its scale.
  root->transform.SetPosition(position);
  root->transform.SetRotation(rotation);
  rt.endBuild();
  return root;
}

void Destroy(GameObject* object, float delay) {
  if (object) Runtime::current().destroyObject(*object, delay);
}

void Destroy(const Ref<GameObject>& object, float delay) { Destroy(object.get(), delay); }

}  // namespace cc
