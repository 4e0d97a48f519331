#include <iterator>

#include <glm/gtc/quaternion.hpp>

#include "game/fade_screen.h"
#include "platform/engine.h"
#include "scenes/art.h"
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

/// The title cat's slow turn, in real time so that it turns on while the screen darkens.
class Turntable : public Component {
  CC_COMPONENT(Turntable)
 public:
  float degreesPerSecond = 0;
  void Update() override {
    transform().localRotation =
        glm::angleAxis(glm::radians(degreesPerSecond * static_cast<float>(Time::unscaledDeltaTime())), glm::vec3(0, 1, 0)) *
        transform().localRotation;
  }
};

/// The yard of the game, a cat of the game's own on it, and the camera close in on the cat.
void buildTitleYard() {
  GameObject* world = GameObject::Create("World");
  GameObject* camera = GameObject::Create("Main Camera", world);
  camera->transform.localPosition = layout::kTitleCamera;
  camera->transform.localRotation = glm::quatLookAtLH(
      glm::normalize(layout::kTitleCameraTarget - layout::kTitleCamera), glm::vec3(0, 1, 0));
  camera->AddComponent<Camera>()->fieldOfView = layout::kCameraFieldOfView;

  GameObject* ground = GameObject::Create("Ground", world);
  MeshRenderer* groundLook = ground->AddComponent<MeshRenderer>();
  groundLook->mesh = art::mesh("ground");
  groundLook->castShadows = false;
  GameObject* scenery = GameObject::Create("Scenery", world);
  MeshRenderer* field = scenery->AddComponent<MeshRenderer>();
  field->mesh = art::mesh("scenery_0");
  field->castShadows = false;
  field->receiveShadows = false;

  GameObject* cat = GameObject::Create("TitleCat", world);
  cat->transform.localPosition = layout::kTitleCat;
  // Three quarters toward the camera (which looks along +x) to begin with.
  cat->transform.localRotation = glm::angleAxis(glm::radians(-120.0f), glm::vec3(0, 1, 0));
  cat->AddComponent<MeshRenderer>()->mesh = art::mesh("cat_look_0");
  cat->AddComponent<Turntable>()->degreesPerSecond = layout::kTitleCatTurn;

  // A few of the wooden blocks the cats carry, dropped round its feet.
  const glm::vec3 blocks[] = {{0.07f, 0.015f, -0.055f}, {0.07f, 0.045f, -0.05f}, {0.1f, 0.015f, 0.065f},
                              {0.03f, 0.015f, 0.08f}};
  for (size_t i = 0; i < std::size(blocks); ++i) {
    GameObject* block = GameObject::Create("Block", world);
    block->transform.localPosition = layout::kTitleCat + blocks[i];
    block->transform.localRotation =
        glm::angleAxis(glm::radians(25.0f * static_cast<float>(i) + 10), glm::vec3(0, 1, 0));
    MeshRenderer* look = block->AddComponent<MeshRenderer>();
    look->mesh = art::mesh("cube");
    look->color = art::cubeTint(static_cast<int>(i));
  }
}

}  // namespace

void buildStartScene() {
  buildTitleYard();
  GameObject* canvas = &makeCanvas("Canvas")->gameObject();
  makeLabel("Title", canvas, layout::kTitle, "Cat Crew", layout::kTitleSize);
  makeLabel("Tagline", canvas, layout::kTagline, "Build a town, one cube at a time", layout::kTaglineSize);

  Button* button = makeButton("LoadGame", canvas, layout::kPlayButton, "button_play");
  StartGameSignal* signal = button->gameObject().AddComponent<StartGameSignal>();
  makeLabel("Text", &button->gameObject(), layout::kFill, "PLAY", layout::kPlaySize);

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
