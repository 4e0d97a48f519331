#include "game/fade_screen.h"
#include "platform/engine.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"
#include "scenes/scenes.h"
#include "shell/start_game_signal.h"

namespace cc {

namespace {

/// The play control's wiring: the game scene loads once the overlay has darkened the screen; the
/// game scene's own fade then clears it. (A member routine: clang 14 cannot emit a free-standing
/// coroutine under the fuzzers' coverage instrumentation.)
class StartTransition : public Component {
  CC_COMPONENT(StartTransition)
 public:
  Ref<StartGameSignal> signal;
  Routine LoadWhenDark() {
    co_await WaitSeconds{layout::kStartFadeSeconds};
    if (signal) signal->LoadGame();
  }
};

}  // namespace

void buildStartScene() {
  GameObject* canvas = &makeCanvas("Canvas")->gameObject();
  makeLabel("Title", canvas, layout::kTitle, "Cat Crew", 120);

  Button* button = makeButton("LoadGame", canvas, layout::kPlayButton, "button_play");
  StartGameSignal* signal = button->gameObject().AddComponent<StartGameSignal>();
  makeLabel("Text", &button->gameObject(), layout::kFill, "PLAY", 36);

  // Made last, so that it covers everything else; clear until play is pressed. A picture, so it
  // never catches the pointer.
  Image* overlayImage = makeImage("FadeScreen", canvas, layout::kFill, "white");
  overlayImage->color = {0, 0, 0, 0};
  FadeScreen* fade = overlayImage->gameObject().AddComponent<FadeScreen>();
  fade->FadeRate = layout::kStartFadeRate;

  StartTransition* transition = button->gameObject().AddComponent<StartTransition>();
  transition->signal = signal;
  Ref<StartTransition> transitionRef = transition;
  Ref<FadeScreen> fadeRef = fade;
  Ref<Button> buttonRef = button;
  button->onClick.AddListener([transitionRef, fadeRef, buttonRef] {
    // One press starts the game; a second one while the screen darkens would load it twice.
    if (buttonRef) buttonRef->interactable = false;
    if (fadeRef) fadeRef->StartFade();
    if (transitionRef) transitionRef->StartCoroutine(transitionRef->LoadWhenDark());
  });
}

}  // namespace cc
