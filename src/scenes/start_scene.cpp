#include "platform/engine.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"
#include "scenes/scenes.h"
#include "shell/start_game_signal.h"

namespace cc {

void buildStartScene() {
  GameObject* canvas = &makeCanvas("Canvas")->gameObject();
  makeLabel("Title", canvas, layout::kTitle, "Cat Crew", 120);

  Button* button = makeButton("LoadGame", canvas, layout::kPlayButton, "button_play");
  StartGameSignal* signal = button->gameObject().AddComponent<StartGameSignal>();
  Ref<StartGameSignal> target = signal;
  button->onClick.AddListener([target] {
    if (target) target->LoadGame();
  });
  makeLabel("Text", &button->gameObject(), layout::kFill, "PLAY", 36);
}

}  // namespace cc
