#pragma once
// The debug part of the game scene: the frame-rate and quality readout in the top-left corner,
// the debug panel with its figures, graph and buttons, and the DebugManager that opens it (six
// presses of the settings panel's hidden "OpenDebug" control, or F3).

#include "platform/engine.h"

namespace cc {

struct DebugUi {
  GameObject* fpsQuality = nullptr;  ///< "FpsQuality": the readout, hidden until toggled on
  GameObject* debugPanel = nullptr;  ///< "debugPanel" (the manager's field), hidden until opened
};

/// Builds both under `canvas` and binds the settings panel's "OpenDebug" control (which must be
/// among `settingsMenu`'s children) and the panel's buttons.
DebugUi buildDebugUi(GameObject* canvas, GameObject* settingsMenu);

}  // namespace cc
