#pragma once
// The settings panel's choices that belong to the machine rather than to the saved game: full
// screen, and the picture quality, automatic (the governor follows the frame rate) or held at a
// level from 0 to 5. They are the app's player options ("window.fullscreen", "quality.fixed"):
// a window run remembers them for the next start, outside the preferences store.

#include "platform/engine.h"

namespace cc {

class OptionsMenu : public Component {
  CC_COMPONENT(OptionsMenu)
 public:
  /// The full-screen switch; carries an animator with "Switch On" and "Switch Off".
  Ref<GameObject> fullScreenBT;
  /// Shows the quality choice: "AUTO" or the level.
  Ref<Text> qualityText;

  /// The panel opens: the switch and the label show the choices in force.
  void OnEnable() override;
  void Fields(FieldVisitor& f) override;

  /// Full screen on when off, off when on.
  void FullScreen();
  /// One step along 0, 1, ... 5, AUTO; stays at the end.
  void QualityUp();
  /// One step back along AUTO, 5, ... 0; stays at 0.
  void QualityDown();

 private:
  void stepQuality(int by);
  void showQuality();
  void showFullScreen(float fade);
};

}  // namespace cc
