#pragma once
// The single instance of a shell component type T (the frame-rate counter, the quality governor),
// found in the scene the first time it is asked for, or made on the spot when the scene has none.
// Each T has its own three statics. Main thread only; the lock is there so the lookup stays one
// step should a second thread ever ask.

#include <mutex>
#include <string>

#include "platform/engine.h"

namespace cc {

template <class T>
class Singleton : public Component {
 public:
  /// The single instance; unset until first asked for, and a destroyed one reads as unset.
  static inline Ref<T> _instance;
  /// Taken by `Instance()` around the find-or-create step. Recursive: a T made on demand may ask
  /// for its own instance while it wakes.
  static inline std::recursive_mutex _lock;
  /// Set once an instance marked to survive scene loads is destroyed; from then on `Instance()`
  /// answers null.
  static inline bool applicationIsQuitting = false;

  /// The scene's T: the first one found, else a new object "(singleton) T" holding one (not
  /// marked to survive scene loads). Null, with a warning, once the application is quitting.
  /// Logs an error at a lookup that finds more than one T.
  static T* Instance() {
    const std::string name(T::kTypeName);
    if (applicationIsQuitting) {
      Debug::LogWarning("[Singleton] Instance '" + name +
                        "' already destroyed on application quit. Won't create again - returning null.");
      return nullptr;
    }
    const std::lock_guard lock(_lock);
    if (!_instance) {
      const std::vector<T*> found = FindObjectsOfType<T>();
      _instance = found.empty() ? nullptr : found.front();
      if (found.size() > 1) {
        Debug::LogError(
            "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the "
            "scene might fix it.");
        return _instance.get();
      }
      if (!_instance) {
        GameObject* singleton = GameObject::Create("(singleton) " + name);
        _instance = singleton->AddComponent<T>();
        Debug::Log("[Singleton] An instance of " + name + " is needed in the scene, so '" + singleton->name +
                   "' was created.");
      }
    }
    return _instance.get();
  }

  /// Whether the instance exists and its object carries all three do-not-save marks (which
  /// nothing in the game sets).
  static bool IsDontDestroyOnLoad() {
    T* instance = _instance.get();
    return instance && (instance->gameObject().hideFlags & kDontSave) == kDontSave;
  }

  void OnDestroy() override {
    if (IsDontDestroyOnLoad()) applicationIsQuitting = true;
  }
};

}  // namespace cc
