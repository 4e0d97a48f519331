#pragma once
// The control of the start scene that starts the game.

#include "platform/engine.h"

namespace cc {

class StartGameSignal : public Component {
  CC_COMPONENT(StartGameSignal)
 public:
  /// Replaces the current scene with the game scene "velmora".
  void LoadGame();
};

}  // namespace cc
