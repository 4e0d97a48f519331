#pragma once
// The boot splash: while the loading canvas covers the screen it fills a progress bar over 7
// seconds, counts five one-second ticks, asks for the splash interstitial, sets the app state to
// "MENU" and, 5 seconds later, uncovers the screen.

#include "platform/engine.h"

namespace cc {

class Loading : public Component {
  CC_COMPONENT(Loading)
 public:
  Ref<Image> slide;        ///< the progress bar; its fill amount shows the splash progress
  int timer = 0;           ///< one-second ticks counted so far
  float currentTime = 0;   ///< seconds of scaled game time since the splash started

  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine Timer();
};

}  // namespace cc
