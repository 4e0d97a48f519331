/*
 * Runs a player's effects in list order, counting the play even when the list is empty.
 */
#include "engine/feedback.h"

#include "engine/fields.h"

namespace cc {

void FeedbackPlayer::PlayFeedbacks() {
  if (!isActiveAndEnabled()) return;
  plays += 1;
  for (const Feedback& feedback : feedbacks)
    if (feedback.play) feedback.play();
}

void FeedbackPlayer::Fields(FieldVisitor& f) { f("plays", plays); }

}  // namespace cc
