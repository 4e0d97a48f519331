#pragma once
// The animator: named states an object's animation can be in, triggers that move it from state to
// state, and cross-fades to a named state. It holds the state the renderer poses the object from;
// the window draws it, headless runs and tests read it.

#include <map>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace cc {

class Animator : public Component {
  CC_COMPONENT(Animator)
 public:
  /// The states authored for this object; the first is where it starts.
  std::vector<std::string> states;
  /// Trigger name → the state it leads to (from any state).
  std::map<std::string, std::string, std::less<>> transitions;

  /// The state shown now (after a cross-fade, the state it fades to).
  const std::string& state() const { return state_; }
  /// Seconds of the cross-fade still to run, as a share of the target state's length.
  float transition() const { return transition_; }
  const std::string& lastTrigger() const { return lastTrigger_; }

  /// Fires a trigger: moves to its state. A trigger with no transition is remembered only.
  void SetTrigger(std::string_view trigger);
  /// Cross-fades to the named state over `normalizedDuration` (0 to 1) of it. An unknown state
  /// is a scene error: warning, no change.
  void CrossFade(std::string_view stateName, float normalizedDuration);

  void Awake() override;
  void Fields(FieldVisitor& f) override;

 private:
  std::string state_, lastTrigger_;
  float transition_ = 0;
};

}  // namespace cc
