#pragma once
// The runtime: one scene, its objects and components, the routine scheduler, game time and the
// frame loop. Drivers (the window, the headless run, the scenario runner, tests) own one Runtime
// and call `frame()`; game code reaches it only through the static facades (`Time`,
// `SceneManager`, `Random`, `Instantiate`, `Destroy`).
//
// Frame order, written once here and followed by `frame()`:
//   1. advance time (scaled = real × time scale)
//   2. fixed steps of 0.02 s of scaled time (none while the time scale is 0): FixedUpdate calls,
//      then the physics step with its contact calls
//   3. input: work posted from other threads and from the drivers
//   4. Start of components that have not started
//   5. Update (navigation agents move first)
//   6. resume routines whose wait is over (next frame, scaled seconds, real seconds)
//   7. render (audio sources push their state to the output here)
//   8. routines waiting for the end of the frame
//   9. timed and pending destruction
//  10. a pending scene load

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/facades.h"
#include "engine/routine.h"
#include "engine/routine_scheduler.h"
#include "engine/scene.h"
#include "engine/system.h"

namespace cc {

class Asset;
class AudioBackend;
class PrefsBackend;
class Trace;

/// Builds the objects of one scene.
using SceneBuilder = std::function<void()>;

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The runtime the static facades talk to: the most recently made one that still exists.
  static Runtime& current();
  static bool exists();

  // --- Services the runtime hands to components. Not owned; must outlive the runtime's use.
  /// The preferences store the app wired at start-up (services' SQLite store).
  void setPrefs(PrefsBackend* prefs) { prefs_ = prefs; }
  /// The store; an in-memory one when none was set (tests).
  PrefsBackend* prefs();
  void setAudio(AudioBackend* audio) { audio_ = audio; }
  /// The audio output; a silent one when none was set.
  AudioBackend* audio();
  /// Where trace records go while this is the current runtime; its clock stamps them.
  void setTrace(Trace* trace);
  Trace* trace() const { return trace_; }

  // --- Scenes.
  /// Registers a scene under its build index and name.
  void registerScene(int index, std::string name, SceneBuilder build);
  /// Asks for a scene load at the end of this frame. False (and an error line) for an unknown one.
  bool requestLoad(int index);
  bool requestLoad(std::string_view name);
  /// Loads at once, between frames: destroys every object of the current scene, then builds.
  bool loadNow(int index);
  int sceneIndex() const { return sceneIndex_; }
  const std::string& sceneName() const { return sceneName_; }
  /// The build index of a registered scene name, or -1.
  int sceneIndexOf(std::string_view name) const;
  /// Called for each component a scene build or template copy makes, before any Awake — where the
  /// app applies settings keyed `Type.field`.
  std::function<void(Component&)> onComponentBuilt;
  /// Called when a scene configures a data asset (the app applies `Type.field` settings).
  std::function<void(Asset&)> onAssetBuilt;
  /// Reads a setting as text for game code; empty when unset.
  std::function<std::string(std::string_view key)> settingLookup;
  /// Takes a player's choice of setting for game code (AppSettings::SetPlayerChoice); unset:
  /// every choice is refused.
  std::function<bool(std::string_view key, std::string_view value)> playerChoice;

  // --- The frame loop.
  /// Runs one frame that lasted `realSeconds` of real time. [Limit: realSeconds >= 0]
  void frame(double realSeconds);
  /// Runs `fn` on the main thread at the input point of the next frame. Thread-safe: this is how
  /// events raised on other threads reach the game.
  void dispatchToMain(std::function<void()> fn);
  /// Called at every fixed step with its duration in scaled seconds (where physics plugs in).
  void addFixedStep(std::function<void(float)> step) { fixedSteps_.push_back(std::move(step)); }
  /// Called at the input point of every frame, before work posted from other threads runs (where
  /// a service hands its due events over).
  void addInputHook(std::function<void()> hook) { inputHooks_.push_back(std::move(hook)); }
  /// Called every frame right before the components' Update calls (where agents move).
  void addPreUpdateHook(std::function<void()> hook) { preUpdateHooks_.push_back(std::move(hook)); }
  /// Called at the render point of every frame.
  void addRenderHook(std::function<void()> hook) { renderHooks_.push_back(std::move(hook)); }
  /// The app goes to the background (true) or comes back (false): OnApplicationPause to every
  /// active component.
  void setApplicationPaused(bool paused);

  // --- Time. Scaled time stops while the time scale is 0; real time always runs.
  double time() const { return time_; }
  double realTime() const { return realTime_; }
  float deltaTime() const { return deltaTime_; }
  /// The frame's scaled duration before it is rounded to a float.
  double exactDeltaTime() const { return exactDeltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  uint64_t frameCount() const { return frameCount_; }
  static constexpr float kFixedStep = 0.02f;

  // --- Where frames spend their time (the debug panel).
  /// The last finished frame's phases and draw calls. The phases are measured (a few clock reads
  /// a frame) only once something has looked: the first look switches the measuring on, and the
  /// phases read 0 until the frame after it has ended.
  const FrameProfile& lastProfile() {
    profiling_ = true;
    return lastProfile_;
  }
  /// The window's renderer reports the draw calls of the frame it is drawing (at the render step).
  /// The count shows in the profile of the frame that ends next.
  void setDrawCalls(int calls) { drawCalls_ = calls; }

  // --- Randomness: one seeded generator per run, so a seed replays a run exactly.
  void seed(uint64_t seed) { rng_.seed(seed); }
  std::mt19937_64& rng() { return rng_; }

  // --- The scene's objects.
  /// Every live object in creation order (destroyed ones are skipped).
  template <class F>
  void forEachObject(F&& fn) const {
    for (size_t i = 0; i < objects_.size(); ++i)
      if (GameObject* o = objects_[i].get()) fn(*o);
  }
  /// Every live component in creation order.
  template <class F>
  void forEachComponent(F&& fn) const {
    for (size_t i = 0; i < components_.size(); ++i)
      if (Component* c = components_[i]) fn(*c);
  }
  /// The first object of that name, active or not, or null.
  GameObject* findObject(std::string_view name, bool includeInactive) const;
  std::vector<GameObject*> objectsWithTag(std::string_view tag) const;
  /// Tag → number of live objects with it.
  std::map<std::string, int> tagCounts() const;
  size_t objectCount() const { return objectCount_; }
  /// Quit was asked for (Application quit, the window closed).
  bool quitRequested = false;

  /// The runtime's one instance of a system, made on first use. Systems outlive the scene's
  /// objects, so components can still reach them in OnDestroy.
  template <class T>
  T& system() {
    for (auto& [type, sys] : systems_)
      if (type == std::type_index(typeid(T))) return static_cast<T&>(*sys);
    systems_.emplace_back(std::type_index(typeid(T)), std::make_unique<T>(*this));
    return static_cast<T&>(*systems_.back().second);
  }
  template <class T>
  T* findSystem() {
    for (auto& [type, sys] : systems_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(sys.get());
    return nullptr;
  }

  // --- Building: Awake waits until the outermost build ends.
  void beginBuild() { ++buildDepth_; }
  void endBuild();

  // --- Used by the scene and routine code.
  GameObject* createObject(std::string name, GameObject* parent);
  void registerComponent(Component& component);
  void activate(Component& component);  // Awake / OnEnable / queue Start as the state asks
  void deactivate(Component& component);
  void destroyObject(GameObject& object, float delay);
  void tagChanged(GameObject& object, const std::string& oldTag);

  RoutineRef startRoutine(Component& owner, Routine routine);
  void stopRoutine(RoutineId id);
  bool routineRunning(RoutineId id) const;
  void waitFrame(RoutineId id);
  void waitScaled(RoutineId id, double seconds);
  void waitReal(RoutineId id, double seconds);
  void waitEndOfFrame(RoutineId id);
  void waitRoutine(RoutineId id, RoutineId other);
  size_t routineCount() const { return routines_.count(); }

 private:
  struct SceneEntry {
    std::string name;
    SceneBuilder build;
  };
  struct DelayedDestroy {
    double at;
    Ref<GameObject> object;
  };

  /// A per-frame list (Update or FixedUpdate) in registration order. A component that cannot be
  /// called (not started, disabled, on an inactive object) leaves it when a pass finds it so, and
  /// goes back to its place when it is enabled or started: inactive popups and panels cost nothing
  /// per frame. Holes keep the sequence of who stood there, so a component put back finds its
  /// place by it.
  struct CallList {
    struct Entry {
      Component* component;
      uint64_t sequence;
    };
    std::vector<Entry> items;
    size_t holes = 0;
    size_t cursor = 0, end = 0;  // the pass under way: the item being called, where the pass stops
    bool running = false;
  };

  void runStarts();
  void runUpdates();
  void runFixedUpdates();
  template <void (Component::*Call)(), bool Component::*Wants, uint32_t Component::*Slot>
  void runList(CallList& list);
  /// Puts a component that may have become callable back on the list it left.
  template <bool Component::*Wants, uint32_t Component::*Slot>
  void putBack(CallList& list, Component& c);
  void putBack(Component& c);
  template <uint32_t Component::*Slot>
  static void compact(CallList& list);
  void destroyNow(GameObject& object);
  void destroyPending();
  void unloadScene();
  void compactLists();

  /// Hands this runtime's trace and clock to the trace, which any thread may read.
  void publishTrace() const;

  static Runtime* current_;
  Runtime* previous_ = nullptr;

  PrefsBackend* prefs_ = nullptr;
  AudioBackend* audio_ = nullptr;
  std::unique_ptr<PrefsBackend> ownPrefs_;
  std::unique_ptr<AudioBackend> ownAudio_;
  Trace* trace_ = nullptr;

  std::map<int, SceneEntry> scenes_;
  int sceneIndex_ = -1;
  std::string sceneName_;
  int pendingScene_ = -1;

  double time_ = 0, realTime_ = 0, fixedAccumulator_ = 0, exactDeltaTime_ = 0;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
  uint64_t frameCount_ = 0;
  std::mt19937_64 rng_{0};
  FrameProfile profile_, lastProfile_;  // the frame under way, the last one finished
  bool profiling_ = false;               // someone reads the profile: frames are timed
  int drawCalls_ = 0;

  // Creation-ordered lists with holes where something was destroyed; compacted now and then.
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;
  CallList updateList_, fixedList_;
  uint64_t nextSequence_ = 0;
  std::vector<Ref<Component>> startQueue_;
  std::vector<Component*> awakeQueue_;
  struct TagList {
    std::vector<GameObject*> items;  // creation order, with holes
    size_t holes = 0;
  };
  std::unordered_map<std::string, TagList> tags_;
  size_t objectCount_ = 0, objectHoles_ = 0, componentHoles_ = 0;
  int buildDepth_ = 0;

  RoutineScheduler routines_;

  std::vector<Ref<GameObject>> pendingDestroy_;
  std::vector<DelayedDestroy> delayedDestroy_;
  std::vector<std::function<void(float)>> fixedSteps_;
  std::vector<std::function<void()>> renderHooks_, inputHooks_, preUpdateHooks_;
  std::vector<std::pair<std::type_index, std::unique_ptr<System>>> systems_;

  std::mutex dispatchMutex_;
  std::vector<std::function<void()>> dispatched_, dispatchedNow_;
};

}  // namespace cc
