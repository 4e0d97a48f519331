#pragma once
// The continue panel: a ring that empties over 6 s with a tick every 0.2 s, offering the tripled
// level bonus for a video. Its decline control shows once the ring is below 0.6. When the ring is
// empty nothing more happens; the panel stays until one of its controls is used.

#include "platform/engine.h"

namespace cc {

class RewardedContinue : public Component {
  CC_COMPONENT(RewardedContinue)
 public:
  float time = 0.1f;             ///< seconds per countdown step; the ring loses time / 6 a step
  Ref<Image> circle;             ///< the ring; its fill runs from 1 down to 0
  Ref<GameObject> ContinueButton;
  Ref<GameObject> NoThanksButton;  ///< hidden at every opening, shown below 0.6
  bool showingVideo = false;     ///< the panel has asked for a video

  /// The opening steps run at every enabling and once more on the first frame: the first showing
  /// runs two countdowns and two tick sequences side by side.
  void OnEnable() override;
  void Start() override;
  void Fields(FieldVisitor& f) override;

  /// The watch-video control: asks for the tripled bonus (item 0) when a video is ready, else says
  /// "NO VIDEO AVAILABLE"; the panel closes either way.
  void WatchVideoAd();
  void CloseRewardContinue();
  Routine GoTimer();
  Routine PlayTick();

 private:
  void Open();
};

}  // namespace cc
