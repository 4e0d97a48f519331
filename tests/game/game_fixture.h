#pragma once
// A runtime with the game's scenes registered, driven at 60 frames per second.

#include <gtest/gtest.h>

#include "../engine/engine_fixture.h"
#include "platform/engine.h"
#include "scenes/scenes.h"
#include "services/prefs_store.h"

namespace cc {

/// The game's SQLite store in memory, made before the runtime and gone after it, whose teardown
/// may still save.
struct GameStore {
  std::unique_ptr<PrefsStore> prefs = PrefsStore::openInMemory();
};

class GameFixture : private GameStore, public EngineFixture {
 protected:
  void SetUp() override {
    rt.setPrefs(prefs.get());
    registerScenes(rt);
  }
  void load() { ASSERT_TRUE(rt.loadNow(kGameSceneIndex)); }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  PrefsStore& store() { return *prefs; }
  template <class T>
  T* find(const char* name) {
    GameObject* o = rt.findObject(name, true);
    return o ? o->GetComponent<T>() : nullptr;
  }
};

}  // namespace cc
