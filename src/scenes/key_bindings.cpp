#include "scenes/key_bindings.h"

#include <array>
#include <initializer_list>

#include "game/tolvane_controller.h"
#include "platform/engine.h"
#include "shell/debug_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

/// A key and the controls it clicks, the first shown one taking it.
struct KeyBinding {
  std::string_view key;
  std::initializer_list<const char*> controls;
};

// The top panel's close control comes before what it covers.
const std::array kBindings = {
    KeyBinding{"1", {"BT1"}},
    KeyBinding{"2", {"BT2"}},
    KeyBinding{"3", {"BT3"}},
    KeyBinding{"space", {"NextButton", "LoadGame"}},
    KeyBinding{"enter", {"NextButton", "LoadGame"}},
    KeyBinding{"m", {"MapCloseButton", "PauseGame"}},
    KeyBinding{"escape", {"Paused", "CancelReset", "DebugCloseButton", "SettingsCloseButton", "ContinueNoThanks", "MapCloseButton", "SettingsButton"}},
    KeyBinding{"p", {"Paused"}},
};

enum class Outcome { Hidden, Refused, Clicked };

/// Clicks the control when a pointer on its centre would: shown, interactable and on top there.
Outcome click(const char* name) {
  GameObject* object = GameObject::Find(name);
  Button* button = object ? object->GetComponent<Button>() : nullptr;
  if (!button || !button->isActiveAndEnabled()) return Outcome::Hidden;
  if (!button->interactable || UiHitTest(ScreenRect(*object).center()) != object) return Outcome::Refused;
  return button->Press() ? Outcome::Clicked : Outcome::Refused;
}

/// P during play: the map's pause without the map, under the "Paused" overlay, which the next P
/// (or a click on it) takes away. Play is where the map button could be clicked.
void pauseUnderOverlay() {
  GameObject* holder = GameObject::Find("PauseOverlay");
  GameObject* tolvane = GameObject::Find("Tolvane");
  TolvaneController* map = tolvane ? tolvane->GetComponent<TolvaneController>() : nullptr;
  GameObject* mapButton = GameObject::Find("PauseGame");
  if (!holder || holder->transform.childCount() == 0 || !map || !mapButton) return;
  const Button* button = mapButton->GetComponent<Button>();
  if (!button || !button->interactable || UiHitTest(ScreenRect(*mapButton).center()) != mapButton) return;
  holder->transform.GetChild(0)->SetActive(true);
  map->PauseGame();
}

}  // namespace

void HandleGameKey(std::string_view key) {
  if (key == "ctrl+m") {
    if (AudioManager* audio = AudioManager::instance.get()) audio->Mute();
    return;
  }
  if (key == "ctrl+q") {
    Application::Quit();
    return;
  }
  if (key == "f3") {
    if (GameObject* object = GameObject::Find("DebugManager"))
      if (DebugManager* debug = object->GetComponent<DebugManager>()) debug->ToggleDebugPanel();
    return;
  }
  for (const KeyBinding& binding : kBindings) {
    if (binding.key != key) continue;
    for (const char* control : binding.controls) {
      const Outcome outcome = click(control);
      if (outcome != Outcome::Hidden) return;
    }
    if (key == "p") pauseUnderOverlay();
    return;
  }
}

}  // namespace cc
