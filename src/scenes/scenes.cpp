/*
 * Registers the start and game scenes, each with its build index, name and building function.
 */
#include "scenes/scenes.h"

#include "engine/runtime.h"

namespace cc {

void registerScenes(Runtime& runtime) {
  runtime.registerScene(kStartSceneIndex, kStartSceneName, buildStartScene);
  runtime.registerScene(kGameSceneIndex, kGameSceneName, buildGameScene);
}

}  // namespace cc
