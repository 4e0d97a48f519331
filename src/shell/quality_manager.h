#pragma once
// The quality governor: every 5 seconds of scaled time it compares the measured frame rate with
// 28 and moves the engine's quality one level down (0 the lowest) or up (5 the highest), laying
// shadow, anti-aliasing and screen-resolution settings over the engine's preset of that level,
// and keeps the level in "QualityIndex". The stored level takes effect at the first check that
// changes it; until then the engine keeps its starting level.
//
// The player may fix the level instead (the `quality.fixed` setting, 0 to 5; -1 lets the governor
// decide): the next check applies it and no check moves it while it is set. The setting is read
// at every check, so a change while playing takes effect within 5 seconds.

#include "platform/engine.h"
#include "shell/singleton.h"

namespace cc {

class QualityManager : public Singleton<QualityManager> {
  CC_COMPONENT(QualityManager)
 public:
  int QUALITY_INDEX = 5;   ///< current level, 0 (lowest) to 5 (highest)
  int MIN_FPS = 28;        ///< below this many frames per second the level steps down
  Ref<Text> qualityUIText; ///< shows QUALITY_INDEX
  int w = 0;               ///< screen width when the governor started, pixels
  int h = 0;               ///< screen height when the governor started, pixels

  void Start() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine CheckFrameRate();
  void UpdateSettings();
  void ShowShadows();
  void HideShadows();
  /// The player's fixed level from `quality.fixed`, or -1 when the governor decides.
  int FixedLevel();

  int appliedFixed_ = -1;  // the fixed level the last check applied; -1 none
  std::string badFixed_;   // a `quality.fixed` already warned about
};

}  // namespace cc
