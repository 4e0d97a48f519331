#include "engine/runtime.h"

#include <algorithm>

#include "core/log.h"
#include "core/trace.h"
#include "engine/audio_backend.h"
#include "engine/memory_prefs.h"

namespace cc {

namespace {
// Durations come in as float seconds (0.1 s is really 0.1000000015 s) and the clock is a sum of
// frame times: without some slack a wait of six frames at 60 fps would take seven.
// Ten microseconds covers the float error of any wait under a few minutes and is far below a frame.
constexpr double kTimeSlack = 1e-5;
}  // namespace

Runtime* Runtime::current_ = nullptr;

Runtime::Runtime() : previous_(current_) {
  current_ = this;
  publishTrace();
}

Runtime::~Runtime() {
  unloadScene();
  for (RoutineSlot& s : routines_)
    if (s.handle) s.handle.destroy();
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

void Runtime::frame(double realSeconds) {
  if (realSeconds < 0) realSeconds = 0;
  // 1. time
  ++frameCount_;
  unscaledDeltaTime_ = static_cast<float>(realSeconds);
  realTime_ += realSeconds;
  trace::publishClock({realTime_, frameCount_});
  double scaled = realSeconds * timeScale_;
  deltaTime_ = static_cast<float>(scaled);
  time_ += scaled;
  // What waits for "the next frame" was asked for before this one began; waits asked for during
  // this frame's Start and Update belong to the frame after.
  resumingNow_.swap(nextFrame_);

  // 2. fixed steps
  fixedAccumulator_ += scaled;
  while (fixedAccumulator_ >= kFixedStep - 1e-9) {
    fixedAccumulator_ -= kFixedStep;
    runFixedUpdates();
    for (auto& step : fixedSteps_) step(kFixedStep);
  }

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
  for (auto& hook : preUpdateHooks_) hook();
  runUpdates();

  // 6. routines
  for (RoutineId id : resumingNow_) resume(id);
  resumingNow_.clear();
  resumeTimed(scaledTimers_, time_);
  resumeTimed(realTimers_, realTime_);

  // 7. render
  for (auto& hook : renderHooks_) hook();

  // 8. end of frame
  endingNow_.swap(endOfFrame_);
  for (RoutineId id : endingNow_) resume(id);
  endingNow_.clear();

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
    c->Start();
  }
}

// One pass over a per-frame list. A component whose call is the base one has just asked to be
// left out: its slot becomes a hole, swept up later.
template <void (Component::*Call)(), bool Component::*Wants>
void Runtime::runList(std::vector<Component*>& list, size_t& holes) {
  size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
    (c->*Call)();
    if (!(c->*Wants) && list[i] == c) {
      list[i] = nullptr;
      ++holes;
    }
  }
}

void Runtime::runUpdates() { runList<&Component::Update, &Component::wantsUpdate_>(updateList_, updateHoles_); }

void Runtime::runFixedUpdates() {
  runList<&Component::FixedUpdate, &Component::wantsFixedUpdate_>(fixedList_, fixedHoles_);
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
  c.updateSlot_ = static_cast<uint32_t>(updateList_.size());
  updateList_.push_back(&c);
  c.fixedSlot_ = static_cast<uint32_t>(fixedList_.size());
  fixedList_.push_back(&c);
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
      if (d.at > time_ + kTimeSlack) return false;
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
      if (c->updateSlot_ < updateList_.size() && updateList_[c->updateSlot_] == c.get()) {
        updateList_[c->updateSlot_] = nullptr;
        ++updateHoles_;
      }
      if (c->fixedSlot_ < fixedList_.size() && fixedList_[c->fixedSlot_] == c.get()) {
        fixedList_[c->fixedSlot_] = nullptr;
        ++fixedHoles_;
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
  if (updateHoles_ > 64 && updateHoles_ * 2 > updateList_.size()) {
    std::erase(updateList_, nullptr);
    for (size_t i = 0; i < updateList_.size(); ++i) updateList_[i]->updateSlot_ = static_cast<uint32_t>(i);
    updateHoles_ = 0;
  }
  if (fixedHoles_ > 64 && fixedHoles_ * 2 > fixedList_.size()) {
    std::erase(fixedList_, nullptr);
    for (size_t i = 0; i < fixedList_.size(); ++i) fixedList_[i]->fixedSlot_ = static_cast<uint32_t>(i);
    fixedHoles_ = 0;
  }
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

Runtime::RoutineSlot* Runtime::slot(RoutineId id) {
  if (id.index == 0 || id.index >= routines_.size()) return nullptr;
  RoutineSlot& s = routines_[id.index];
  return s.generation == id.generation && s.handle ? &s : nullptr;
}

bool Runtime::routineRunning(RoutineId id) const {
  return const_cast<Runtime*>(this)->slot(id) != nullptr;
}

RoutineRef Runtime::startRoutine(Component& owner, Routine routine) {
  detail::RoutineHandle handle = routine.release();
  if (!handle) return {};
  if (!owner.owner_->activeInHierarchy() || owner.destroyed_) {
    log::warning("Routine not started: " + owner.owner_->name + " is inactive");
    handle.destroy();
    return {};
  }
  uint32_t index;
  if (!freeRoutines_.empty()) {
    index = freeRoutines_.back();
    freeRoutines_.pop_back();
  } else {
    index = static_cast<uint32_t>(routines_.size());
    routines_.emplace_back();
  }
  RoutineSlot& s = routines_[index];
  s.handle = handle;
  s.owner = &owner;
  s.waiter = {};
  s.running = false;
  s.stopRequested = false;
  RoutineId id{index, s.generation};
  handle.promise().id = id;
  owner.routines_.push_back(id);
  ++liveRoutines_;
  resume(id);
  return RoutineRef{id};
}

void Runtime::resume(RoutineId id) {
  RoutineSlot* s = slot(id);
  if (!s || s->running) return;
  s->running = true;
  detail::RoutineHandle handle = s->handle;
  handle.resume();
  s = &routines_[id.index];  // the slot table may have grown while the routine ran
  s->running = false;
  if (handle.done()) {
    finishRoutine(id, true);
  } else if (s->stopRequested) {
    finishRoutine(id, false);
  }
}

void Runtime::finishRoutine(RoutineId id, bool resumeWaiter) {
  RoutineSlot& s = routines_[id.index];
  RoutineId waiter = s.waiter;
  if (s.owner) std::erase(s.owner->routines_, id);
  s.handle.destroy();
  s.handle = {};
  s.owner = nullptr;
  ++s.generation;
  freeRoutines_.push_back(id.index);
  --liveRoutines_;
  if (waiter.index == 0) return;
  // A stopped routine releases its waiter on the next frame, outside whatever stopped it.
  if (resumeWaiter)
    resume(waiter);
  else if (slot(waiter))
    nextFrame_.push_back(waiter);
}

void Runtime::stopRoutine(RoutineId id) {
  RoutineSlot* s = slot(id);
  if (!s) return;
  if (s->running) {
    // Stopping itself (its object was hidden from inside it): finish once it next suspends.
    s->stopRequested = true;
    return;
  }
  finishRoutine(id, false);
}

void Runtime::waitFrame(RoutineId id) { nextFrame_.push_back(id); }

void Runtime::waitScaled(RoutineId id, double seconds) {
  scaledTimers_.push_back({time_ + seconds, timerOrder_++, id, frameCount_});
  std::push_heap(scaledTimers_.begin(), scaledTimers_.end(), std::greater<>());
}

void Runtime::waitReal(RoutineId id, double seconds) {
  realTimers_.push_back({realTime_ + seconds, timerOrder_++, id, frameCount_});
  std::push_heap(realTimers_.begin(), realTimers_.end(), std::greater<>());
}

void Runtime::waitEndOfFrame(RoutineId id) { endOfFrame_.push_back(id); }

void Runtime::waitRoutine(RoutineId id, RoutineId other) {
  if (RoutineSlot* s = slot(other))
    s->waiter = id;
  else
    nextFrame_.push_back(id);
}

void Runtime::resumeTimed(std::vector<Timed>& heap, double now) {
  while (!heap.empty() && heap.front().at <= now + kTimeSlack) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    Timed due = heap.back();
    heap.pop_back();
    if (due.frame == frameCount_)
      nextFrame_.push_back(due.id);  // asked for this frame: at the earliest the next one
    else
      resume(due.id);
  }
}

}  // namespace cc
