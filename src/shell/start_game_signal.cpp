/*
 * Starts the game by having the engine load a scene by name.
 */
#include "shell/start_game_signal.h"

namespace cc {

void StartGameSignal::LoadGame() { SceneManager::LoadScene("velmora"); }

}  // namespace cc
