/*
 * Keeps the name of an object's current animation state, moved by triggers or cross-fades.
 */
#include "engine/animator.h"

#include <algorithm>

#include "core/log.h"
#include "engine/fields.h"

namespace cc {

void Animator::Awake() {
  // A state set before Awake is kept.
  if (state_.empty() && !states.empty()) state_ = states.front();
}

void Animator::SetTrigger(std::string_view trigger) {
  // Remembered even when no transition matches.
  lastTrigger_ = trigger;
  auto it = transitions.find(trigger);
  if (it != transitions.end()) {
    state_ = it->second;
    // A trigger switches at once, dropping any fade share left by CrossFade().
    transition_ = 0;
  }
}

void Animator::CrossFade(std::string_view stateName, float normalizedDuration) {
  if (std::find(states.begin(), states.end(), stateName) == states.end()) {
    log::warning("Animator on " + gameObject().name + " has no state " + std::string(stateName));
    return;
  }
  state_ = stateName;
  transition_ = std::clamp(normalizedDuration, 0.0f, 1.0f);
}

void Animator::Fields(FieldVisitor& f) {
  f("state", state_);
  f("lastTrigger", lastTrigger_);
  f("transition", transition_);
}

}  // namespace cc
