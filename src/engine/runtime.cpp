#include "engine/runtime.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "core/trace.h"
#include "engine/audio_backend.h"
#include "engine/memory_prefs.h"

namespace cc {

Runtime* Runtime::current_ = nullptr;

Runtime::Runtime() : previous_(current_) {
  current_ = this;
  publishTrace();
}

Runtime::~Runtime() {
  unloadScene();
  routines_.destroyAll();
  // Newest first: a system may use one made before it.
  while (!systems_.empty()) systems_.pop_back();
  current_ = previous_;
  if (current_) {
    current_->publishTrace();
  } else {
    trace::setCurrent(nullptr);
    trace::publishClock({});
  }
}

void Runtime::setTrace(Trace* trace) {
  trace_ = trace;
  if (current_ == this) trace::setCurrent(trace);
}

void Runtime::publishTrace() const {
  trace::setCurrent(trace_);
  trace::publishClock({realTime_, frameCount_});
}

Runtime& Runtime::current() {
  assert(current_ && "no runtime");
  return *current_;
}

bool Runtime::exists() { return current_ != nullptr; }

PrefsBackend* Runtime::prefs() {
  if (prefs_) return prefs_;
  if (!ownPrefs_) ownPrefs_ = std::make_unique<MemoryPrefs>();
  return ownPrefs_.get();
}

AudioBackend* Runtime::audio() {
  if (audio_) return audio_;
  if (!ownAudio_) ownAudio_ = makeNullAudioBackend();
  return ownAudio_.get();
}

// --- Scenes

void Runtime::registerScene(int index, std::string name, SceneBuilder build) {
  scenes_[index] = SceneEntry{std::move(name), std::move(build)};
}

int Runtime::sceneIndexOf(std::string_view name) const {
  for (auto& [index, entry] : scenes_)
    if (entry.name == name) return index;
  return -1;
}

bool Runtime::requestLoad(int index) {
  if (!scenes_.count(index)) {
    log::error("Scene with build index " + std::to_string(index) + " is not registered");
    return false;
  }
  pendingScene_ = index;
  return true;
}

bool Runtime::requestLoad(std::string_view name) {
  int index = sceneIndexOf(name);
  if (index < 0) {
    log::error("Scene '" + std::string(name) + "' is not registered");
    return false;
  }
  return requestLoad(index);
}

bool Runtime::loadNow(int index) {
  auto it = scenes_.find(index);
  if (it == scenes_.end()) {
    log::error("Scene with build index " + std::to_string(index) + " is not registered");
    return false;
  }
  pendingScene_ = -1;
  unloadScene();
  sceneIndex_ = index;
  sceneName_ = it->second.name;
  TraceRecord("scene").add("op", "load").add("index", index).add("name", sceneName_).emit();
  beginBuild();
  it->second.build();
  endBuild();
  return true;
}

void Runtime::unloadScene() {
  for (size_t i = 0; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (o && !o->transform.parent()) destroyNow(*o);
  }
  pendingDestroy_.clear();
  delayedDestroy_.clear();
  startQueue_.clear();
  compactLists();
}

// --- The frame

namespace {

using ProfileClock = std::chrono::steady_clock;

/// Milliseconds from `since` to now; `since` moves on to now, so phases can be timed one after
/// the other with one clock read each.
double lap(ProfileClock::time_point& since) {
  const ProfileClock::time_point now = ProfileClock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - since).count();
  since = now;
  return ms;
}

}  // namespace

void Runtime::frame(double realSeconds) {
  if (realSeconds < 0) realSeconds = 0;
  const bool timed = profiling_;
  ProfileClock::time_point mark = timed ? ProfileClock::now() : ProfileClock::time_point{};
  profile_ = FrameProfile{};
  // 1. time
  ++frameCount_;
  unscaledDeltaTime_ = static_cast<float>(realSeconds);
  realTime_ += realSeconds;
  trace::publishClock({realTime_, frameCount_});
  double scaled = realSeconds * timeScale_;
  deltaTime_ = static_cast<float>(scaled);
  exactDeltaTime_ = scaled;
  time_ += scaled;
  // What waits for "the next frame" was asked for before this one began; waits asked for during
  // this frame's Start and Update belong to the frame after.
  routines_.beginFrame();

  // 2. fixed steps
  fixedAccumulator_ += scaled;
  while (fixedAccumulator_ >= kFixedStep - 1e-9) {
    fixedAccumulator_ -= kFixedStep;
    runFixedUpdates();
    for (auto& step : fixedSteps_) step(kFixedStep);
  }
  if (timed) profile_.physics = lap(mark);

  // 3. input and work from other threads
  for (auto& hook : inputHooks_) hook();
  {
    std::lock_guard lock(dispatchMutex_);
    dispatchedNow_.swap(dispatched_);
  }
  for (auto& fn : dispatchedNow_) fn();
  dispatchedNow_.clear();

  // 4, 5
  runStarts();
  if (timed) profile_.components = lap(mark);
  for (auto& hook : preUpdateHooks_) hook();
  if (timed) profile_.navigation = lap(mark);
  runUpdates();

  // 6. routines
  routines_.resumeDue(time_, realTime_, frameCount_);
  if (timed) profile_.components += lap(mark);

  // 7. render
  for (auto& hook : renderHooks_) hook();
  if (timed) profile_.render = lap(mark);

  // 8. end of frame
  routines_.resumeEndOfFrame();
  if (timed) profile_.components += lap(mark);
  profile_.drawCalls = drawCalls_;
  profile_.measured = timed;
  lastProfile_ = profile_;

  // 9, 10
  destroyPending();
  if (pendingScene_ >= 0) loadNow(pendingScene_);
}

void Runtime::dispatchToMain(std::function<void()> fn) {
  std::lock_guard lock(dispatchMutex_);
  dispatched_.push_back(std::move(fn));
}

void Runtime::setApplicationPaused(bool paused) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c && c->awake_ && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
  }
}

void Runtime::runStarts() {
  std::vector<Ref<Component>> queue;
  queue.swap(startQueue_);
  for (Ref<Component>& ref : queue) {
    Component* c = ref.get();
    // An object already on its way out (a duplicate single instance) gets no first frame.
    if (!c || c->started_ || c->owner_->destroying_) continue;
    c->startQueued_ = false;
    // Disabled again before its first frame: it starts when it is next enabled.
    if (!c->isActiveAndEnabled()) continue;
    c->started_ = true;
    putBack(*c);
    c->Start();
  }
}

// One pass over a per-frame list. A component whose call is the base one has just asked to be
// left out: its slot becomes a hole, swept up later. One that cannot be called now leaves the
// list the same way, until `putBack` returns it to its place. The pass calls what stood on the
// list when it began, as far as it has not gone past them: a component put back behind the
// cursor waits for the next pass, one put back ahead of it is called in this one.
template <void (Component::*Call)(), bool Component::*Wants, uint32_t Component::*Slot>
void Runtime::runList(CallList& list) {
  list.running = true;
  list.end = list.items.size();
  for (list.cursor = 0; list.cursor < list.end; ++list.cursor) {
    Component* c = list.items[list.cursor].component;
    if (!c) continue;
    if (!c->started_ || !c->isActiveAndEnabled()) {
      list.items[list.cursor].component = nullptr;
      ++list.holes;
      continue;
    }
    (c->*Call)();
    // The call may have put others back before it, which moved it along the list.
    if (!(c->*Wants) && list.items[list.cursor].component == c) {
      list.items[list.cursor].component = nullptr;
      ++list.holes;
    }
  }
  list.running = false;
}

void Runtime::runUpdates() {
  runList<&Component::Update, &Component::wantsUpdate_, &Component::updateSlot_>(updateList_);
}

void Runtime::runFixedUpdates() {
  runList<&Component::FixedUpdate, &Component::wantsFixedUpdate_, &Component::fixedSlot_>(fixedList_);
}

template <bool Component::*Wants, uint32_t Component::*Slot>
void Runtime::putBack(CallList& list, Component& c) {
  if (!(c.*Wants)) return;  // its call is the base one: never again
  auto& items = list.items;
  const uint32_t slot = c.*Slot;
  if (slot < items.size() && items[slot].sequence == c.sequence_) {
    // Its own place is still there (a hole, or itself when it never left).
    if (!items[slot].component) {
      items[slot].component = &c;
      --list.holes;
    }
    return;
  }
  // The list was swept since it left: the place is where its registration order puts it.
  auto at = std::lower_bound(items.begin(), items.end(), c.sequence_,
                             [](const CallList::Entry& e, uint64_t sequence) { return e.sequence < sequence; });
  size_t pos = static_cast<size_t>(at - items.begin());
  if (pos > 0 && !items[pos - 1].component) {
    // A hole just before it stands between the same neighbours: take it.
    items[pos - 1] = {&c, c.sequence_};
    c.*Slot = static_cast<uint32_t>(pos - 1);
    --list.holes;
    return;
  }
  items.insert(at, CallList::Entry{&c, c.sequence_});
  for (size_t i = pos; i < items.size(); ++i)
    if (items[i].component) items[i].component->*Slot = static_cast<uint32_t>(i);
  if (list.running) {
    // Everything from `pos` on moved one along, the item being called too when it stood there.
    if (pos <= list.cursor) ++list.cursor;
    ++list.end;
  }
}

void Runtime::putBack(Component& c) {
  putBack<&Component::wantsUpdate_, &Component::updateSlot_>(updateList_, c);
  putBack<&Component::wantsFixedUpdate_, &Component::fixedSlot_>(fixedList_, c);
}

template <uint32_t Component::*Slot>
void Runtime::compact(CallList& list) {
  if (list.running || list.holes <= 64 || list.holes * 2 <= list.items.size()) return;
  std::erase_if(list.items, [](const CallList::Entry& e) { return !e.component; });
  for (size_t i = 0; i < list.items.size(); ++i) list.items[i].component->*Slot = static_cast<uint32_t>(i);
  list.holes = 0;
}

// --- Objects and components

GameObject* Runtime::createObject(std::string name, GameObject* parent) {
  std::unique_ptr<GameObject> object(new GameObject());
  GameObject* raw = object.get();
  raw->name = std::move(name);
  raw->sceneSlot_ = static_cast<uint32_t>(objects_.size());
  objects_.push_back(std::move(object));
  ++objectCount_;
  if (parent) raw->transform.SetParent(parent, false);
  return raw;
}

void Runtime::registerComponent(Component& c) {
  c.listSlot_ = static_cast<uint32_t>(components_.size());
  components_.push_back(&c);
  c.sequence_ = nextSequence_++;
  c.updateSlot_ = static_cast<uint32_t>(updateList_.items.size());
  updateList_.items.push_back({&c, c.sequence_});
  c.fixedSlot_ = static_cast<uint32_t>(fixedList_.items.size());
  fixedList_.items.push_back({&c, c.sequence_});
  if (buildDepth_ > 0)
    awakeQueue_.push_back(&c);
  else
    activate(c);
}

void Runtime::endBuild() {
  if (--buildDepth_ > 0) return;
  std::vector<Component*> queue;
  queue.swap(awakeQueue_);
  if (onComponentBuilt)
    for (Component* c : queue) onComponentBuilt(*c);
  for (Component* c : queue) activate(*c);
}

void Runtime::activate(Component& c) {
  if (c.destroyed_ || !c.owner_->activeInHierarchy()) return;
  if (!c.awake_) {
    c.awake_ = true;
    c.Awake();
  }
  if (!c.enabled_ || !c.owner_->activeInHierarchy() || c.enabledCalled_) return;
  c.enabledCalled_ = true;
  // Back on the per-frame lists before OnEnable, which may switch it off again: a pass that finds
  // it uncallable only takes it off once more.
  if (c.started_) putBack(c);
  c.OnEnable();
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.push_back(&c);
  }
}

void Runtime::deactivate(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  c.OnDisable();
}

void Runtime::destroyObject(GameObject& object, float delay) {
  if (object.destroying_) return;
  if (delay > 0) {
    delayedDestroy_.push_back({time_ + delay, &object});
    return;
  }
  object.destroying_ = true;
  pendingDestroy_.push_back(&object);
}

void Runtime::destroyPending() {
  if (!delayedDestroy_.empty()) {
    // Due ones join the pending list; the rest keep waiting.
    std::erase_if(delayedDestroy_, [&](DelayedDestroy& d) {
      GameObject* o = d.object.get();
      if (!o) return true;
      if (d.at > time_ + RoutineScheduler::kTimeSlack) return false;
      destroyObject(*o, 0);
      return true;
    });
  }
  // OnDestroy may destroy more: index, do not iterate.
  for (size_t i = 0; i < pendingDestroy_.size(); ++i)
    if (GameObject* o = pendingDestroy_[i].get()) destroyNow(*o);
  pendingDestroy_.clear();
  compactLists();
}

void Runtime::destroyNow(GameObject& root) {
  std::vector<GameObject*> subtree{&root};
  for (size_t i = 0; i < subtree.size(); ++i)
    for (GameObject* child : subtree[i]->transform.children_) subtree.push_back(child);

  for (GameObject* o : subtree) {
    o->destroying_ = true;
    for (auto& c : o->components_) {
      deactivate(*c);
      c->StopAllCoroutines();
    }
  }
  for (GameObject* o : subtree)
    for (auto& c : o->components_)
      if (c->awake_ && !c->destroyed_) {
        c->destroyed_ = true;
        c->OnDestroy();
      }

  if (GameObject* p = root.transform.parent()) std::erase(p->transform.children_, &root);
  // Children go before their parents so no object outlives the tree it hangs in.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* o = *it;
    if (!o->tag_.empty()) {
      TagList& list = tags_[o->tag_];
      list.items[o->tagSlot_] = nullptr;
      ++list.holes;
    }
    for (auto& c : o->components_) {
      components_[c->listSlot_] = nullptr;
      ++componentHoles_;
      if (c->updateSlot_ < updateList_.items.size() && updateList_.items[c->updateSlot_].component == c.get()) {
        updateList_.items[c->updateSlot_].component = nullptr;
        ++updateList_.holes;
      }
      if (c->fixedSlot_ < fixedList_.items.size() && fixedList_.items[c->fixedSlot_].component == c.get()) {
        fixedList_.items[c->fixedSlot_].component = nullptr;
        ++fixedList_.holes;
      }
    }
    o->transform.children_.clear();
    objects_[o->sceneSlot_].reset();
    --objectCount_;
    ++objectHoles_;
  }
}

void Runtime::compactLists() {
  if (objectHoles_ > 64 && objectHoles_ * 2 > objects_.size()) {
    std::erase_if(objects_, [](auto& o) { return !o; });
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->sceneSlot_ = static_cast<uint32_t>(i);
    objectHoles_ = 0;
  }
  if (componentHoles_ > 64 && componentHoles_ * 2 > components_.size()) {
    std::erase(components_, nullptr);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->listSlot_ = static_cast<uint32_t>(i);
    componentHoles_ = 0;
  }
  compact<&Component::updateSlot_>(updateList_);
  compact<&Component::fixedSlot_>(fixedList_);
  for (auto& [tag, list] : tags_) {
    if (list.holes > 64 && list.holes * 2 > list.items.size()) {
      std::erase(list.items, nullptr);
      for (size_t i = 0; i < list.items.size(); ++i) list.items[i]->tagSlot_ = static_cast<uint32_t>(i);
      list.holes = 0;
    }
  }
}

void Runtime::tagChanged(GameObject& object, const std::string& oldTag) {
  if (!oldTag.empty()) {
    TagList& old = tags_[oldTag];
    old.items[object.tagSlot_] = nullptr;
    ++old.holes;
  }
  if (!object.tag_.empty()) {
    TagList& list = tags_[object.tag_];
    // Usually the newest object goes at the end; one tagged later than a younger one goes back to
    // its place, so the tag's list stays in creation order.
    size_t at = list.items.size();
    while (at > 0 && (!list.items[at - 1] || list.items[at - 1]->sceneSlot_ > object.sceneSlot_)) --at;
    list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(at), &object);
    for (size_t i = at; i < list.items.size(); ++i)
      if (list.items[i]) list.items[i]->tagSlot_ = static_cast<uint32_t>(i);
  }
}

GameObject* Runtime::findObject(std::string_view name, bool includeInactive) const {
  for (auto& o : objects_)
    if (o && o->name == name && (includeInactive || o->activeInHierarchy())) return o.get();
  return nullptr;
}

std::vector<GameObject*> Runtime::objectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto it = tags_.find(std::string(tag));
  if (it == tags_.end()) return out;
  for (GameObject* o : it->second.items)
    if (o && o->activeInHierarchy()) out.push_back(o);
  return out;
}

std::map<std::string, int> Runtime::tagCounts() const {
  std::map<std::string, int> counts;
  for (auto& [tag, list] : tags_) {
    int n = static_cast<int>(list.items.size() - list.holes);
    if (n > 0) counts[tag] = n;
  }
  return counts;
}

// --- Routines

RoutineRef Runtime::startRoutine(Component& owner, Routine routine) {
  detail::RoutineHandle handle = routine.release();
  if (!handle) return {};
  if (!owner.owner_->activeInHierarchy() || owner.destroyed_) {
    log::warning("Routine not started: " + owner.owner_->name + " is inactive");
    handle.destroy();
    return {};
  }
  return routines_.start(owner, handle);
}

void Runtime::stopRoutine(RoutineId id) { routines_.stop(id); }
bool Runtime::routineRunning(RoutineId id) const { return routines_.running(id); }
void Runtime::waitFrame(RoutineId id) { routines_.waitFrame(id); }
void Runtime::waitScaled(RoutineId id, double seconds) { routines_.waitScaled(id, time_ + seconds, frameCount_); }
void Runtime::waitReal(RoutineId id, double seconds) { routines_.waitReal(id, realTime_ + seconds, frameCount_); }
void Runtime::waitEndOfFrame(RoutineId id) { routines_.waitEndOfFrame(id); }
void Runtime::waitRoutine(RoutineId id, RoutineId other) { routines_.waitRoutine(id, other); }

}  // namespace cc
