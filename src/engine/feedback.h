#pragma once
// A feedback player: an authored set of effects (a punch of scale, a sound, a burst of
// particles...) that plays as one when game code asks. The scene fills the list; game code only
// plays it, so what a jump or a landing looks and sounds like is scene content.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace cc {

/// One authored effect of a feedback player.
struct Feedback {
  std::string label;           ///< what the effect is, for dumps ("punch", "dust")
  std::function<void()> play;  ///< runs the effect; owned by the player, may be empty
};

class FeedbackPlayer : public Component {
  CC_COMPONENT(FeedbackPlayer)
 public:
  std::vector<Feedback> feedbacks;  ///< played in this order
  int plays = 0;                    ///< times PlayFeedbacks ran; [Limit: >= 0]

  /// Plays every effect once, in order. A player that is not active and enabled plays nothing.
  void PlayFeedbacks();
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
