/*
 * Both ways into the debug panel, the counted press and the toggle, end in StartDebug, which does
 * nothing until count reaches 6 and starts the count afresh once it has opened the panel.
 */
#include "shell/debug_manager.h"

#include "shell/velmora_manager.h"

namespace cc {

void DebugManager::Start() {
  if (EnabledOnStart && fpsQuality) fpsQuality->SetActive(true);
}

void DebugManager::OpenDebug() {
  count = count + 1;
  StartDebug();
}

void DebugManager::StartDebug() {
  if (count < 6) return;
  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (shell->SettingsMenu) shell->SettingsMenu->SetActive(false);
  if (debugPanel) debugPanel->SetActive(true);
  count = 0;
}

void DebugManager::fpsQualityToogle() {
  if (GameObject* readout = fpsQuality.get()) readout->SetActive(!readout->activeSelf());
}

void DebugManager::ToggleDebugPanel() {
  GameObject* panel = debugPanel.get();
  if (!panel) return;
  if (panel->activeSelf()) {
    panel->SetActive(false);
    return;
  }
  // Meets the threshold StartDebug checks, however many presses came before; StartDebug then puts
  // the count back to 0.
  count = 6;
  StartDebug();
}

void DebugManager::Fields(FieldVisitor& f) {
  f("EnabledOnStart", EnabledOnStart);
  f("fpsQuality", fpsQuality);
  f("debugPanel", debugPanel);
  f("count", count);
}

}  // namespace cc
