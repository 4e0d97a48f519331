#include "game/fade_screen.h"
#include "platform/engine.h"
#include "scenes/layout.h"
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
  GameObject* canvas = GameObject::Create("Canvas");
  GameObject* title = GameObject::Create("Title", canvas);
  title->transform.localPosition = {0, 300, 0};
  Text* titleText = title->AddComponent<Text>();
  titleText->text = "Cat Crew";
  titleText->fontSize = 120;

  GameObject* play = GameObject::Create("LoadGame", canvas);
  play->transform.localPosition = layout::kPlayButton;
  play->AddComponent<Image>()->sprite = "button_play";
  Button* button = play->AddComponent<Button>();
  StartGameSignal* signal = play->AddComponent<StartGameSignal>();
  GameObject* label = GameObject::Create("Text", play);
  label->AddComponent<Text>()->text = "PLAY";

  // Made last, so that it covers everything else; clear until play is pressed.
  GameObject* overlay = GameObject::Create("FadeScreen", canvas);
  Image* overlayImage = overlay->AddComponent<Image>();
  overlayImage->sprite = "white";
  overlayImage->color = {0, 0, 0, 0};
  FadeScreen* fade = overlay->AddComponent<FadeScreen>();
  fade->FadeRate = layout::kStartFadeRate;

  StartTransition* transition = play->AddComponent<StartTransition>();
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
