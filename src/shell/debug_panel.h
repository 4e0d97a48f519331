#pragma once
// What the debug panel shows and does, for whoever tunes the game: the frame rate with a graph of
// the last frames' times, where a frame's time goes (physics, navigation, components, render),
// the draw calls, the quality level; time scale 1× / 2× / 5×, $1,000 more, the house finished at
// once, and erasing all progress behind a confirming question.
//
// The figures are the machine's wall time (FrameProfile) and the frame's real duration, refreshed
// four times a second so they can be read; in a headless run a frame lasts what the driver hands
// it (1/60 s) and the draw calls read 0.

#include <array>
#include <vector>

#include "platform/engine.h"

namespace cc {

class DebugPanel : public Component {
  CC_COMPONENT(DebugPanel)
 public:
  /// Frames the graph shows, oldest on the left.
  static constexpr int kGraphFrames = 60;
  /// Frame time at the graph's top, in milliseconds (a 20 fps frame); longer frames stand full height.
  static constexpr float kGraphTopMs = 50;
  /// Seconds of real time between two refreshes of the figures.
  static constexpr float kRefreshSeconds = 0.25f;

  Ref<Text> fpsText;          ///< "60 fps  16.7 ms"
  Ref<Text> physicsText, navigationText, componentsText, renderText;  ///< "Physics 0.42 ms"
  Ref<Text> drawCallsText;    ///< "Draw calls 41"
  Ref<Text> qualityText;      ///< "Quality 5 (auto)" or "Quality 2 (fixed)"
  /// The graph's bars, one per frame, left to right; each stands on the graph's floor.
  std::vector<Ref<RectTransform>> bars;
  float graphHeight = 200;    ///< canvas units of a full-height bar
  /// The split bar's four parts (physics, navigation, components, render), side by side.
  std::array<Ref<RectTransform>, 4> splitParts;
  float splitWidth = 800;     ///< canvas units of the whole split bar
  /// The time-scale buttons 1×, 2×, 5×; the one in force shows `speedOn`, the others `speedOff`.
  std::array<Ref<Image>, 3> speedButtons;
  SpriteHandle speedOn, speedOff;
  Ref<GameObject> resetConfirm;  ///< "Erase all progress?" with its two answers
  float timeScale = 1;           ///< what the panel last set

  void OnEnable() override;
  void Update() override;
  void Fields(FieldVisitor& f) override;

  /// Runs the game at `scale` × speed. Refused while the map pauses the game (time scale 0).
  /// [Limit: 0 < scale <= 100]
  void SetTimeScale(float scale);
  /// $1,000 more, saved at once.
  void AddMoney();
  /// Fills the house: the level ends as if the last cube had come in.
  void FinishHouse();
  /// Asks whether to erase all progress.
  void AskReset();
  /// The answer yes: erases the saved game and starts again from the first level.
  void ConfirmReset();
  /// The answer no.
  void CancelReset();
  /// Closes the panel back to the game.
  void Close();

 private:
  void refresh();
  void showSpeed();

  std::array<float, kGraphFrames> frameMs_{};  // a ring, newest at next_ - 1
  int next_ = 0, filled_ = 0;
  float sinceRefresh_ = 0;
};

}  // namespace cc
