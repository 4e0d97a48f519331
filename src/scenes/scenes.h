#pragma once
// The game's scenes, as a scene editor would hold them: build index 0 is the start scene that
// leads into the game, build index 1 is the game scene "velmora".

namespace cc {

class Runtime;

inline constexpr int kStartSceneIndex = 0;
inline constexpr int kGameSceneIndex = 1;
inline constexpr const char* kStartSceneName = "start";
inline constexpr const char* kGameSceneName = "velmora";

/// Registers both scenes with the runtime.
void registerScenes(Runtime& runtime);

void buildStartScene();
void buildGameScene();

/// Starts making the game's sounds (a few tens of milliseconds) on a thread of their own, so the
/// first level finds them made; a window calls it as it opens. The clips are the same either way.
void prepareSounds();
/// Waits until the sounds prepareSounds started are made. The making thread reads names and
/// tables that live until the program ends, so a window that closes or fails to open at once
/// calls this before it returns.
void awaitSounds();

}  // namespace cc
