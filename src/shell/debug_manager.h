#pragma once
// The hidden way into the debug panel and the on-screen frame-rate and quality readout. A control
// in the settings panel that shows nothing counts presses: the sixth (and every sixth after)
// swaps the settings panel for the debug panel. Presses need not follow each other quickly. On
// the desktop F3 opens the panel at once.

#include "platform/engine.h"

namespace cc {

class DebugManager : public Component {
  CC_COMPONENT(DebugManager)
 public:
  /// Show the readout from the first frame (the scene leaves it off; `DebugManager.EnabledOnStart`).
  bool EnabledOnStart = false;
  Ref<GameObject> fpsQuality;  ///< the readout: holds the frame-rate and the quality labels
  Ref<GameObject> debugPanel;
  int count = 0;               ///< presses since the panel last opened

  void Start() override;
  void Fields(FieldVisitor& f) override;

  /// One press of the hidden control; the sixth opens the debug panel.
  void OpenDebug();
  /// Shows the readout when it is hidden, hides it when it is shown.
  void fpsQualityToogle();
  /// F3: opens the debug panel as the sixth press does, or closes it when it is open.
  void ToggleDebugPanel();

 private:
  void StartDebug();
};

}  // namespace cc
