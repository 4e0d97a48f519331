#pragma once
// The frame-rate meter: the mean of the frames' own rates over windows of half a second of scaled
// game time, shown in a label as a whole number. The quality governor reads `FPS`.
//
// A frame that lasted no scaled time (the time scale is 0 while the town map pauses the game)
// is left out of the measure altogether: it neither shortens the window nor adds a rate or a
// frame. Its rate would be 0 / 0; counting it would drag the mean toward nothing and a paused map
// would make the governor step quality down.

#include "platform/engine.h"
#include "shell/singleton.h"

namespace cc {

class FPSCounter : public Singleton<FPSCounter> {
  CC_COMPONENT(FPSCounter)
 public:
  float updateInterval = 0.5f;  ///< length of a measuring window, seconds of scaled time
  float deltaFps = 0;           ///< sum of the per-frame rates in the current window
  int frames = 0;               ///< frames counted in the current window
  float timeleft = 0;           ///< scaled seconds left in the current window
  /// Shows the last measured rate; empty below 1. One made on demand has none and shows the rate
  /// only in `FPS`.
  Ref<Text> theText;
  float FPS = 0;                ///< the last measured rate, frames per second; 0 until a window ends

  void Start() override;
  void Update() override;
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
