#pragma once
// Feeds the level's StatusBar from the game: the house's size as the maximum, the delivered units
// as the value, and the level number (one more than the levels won, from "balloon_index", which
// every won level advances) as the caption. It is the scene's wiring of the bar; the bar itself
// knows nothing of houses.

#include "platform/engine.h"

namespace cc {

class StatusBar;

/// Sits beside the StatusBar it feeds.
class LevelProgress : public Component {
  CC_COMPONENT(LevelProgress)
 public:
  Ref<StatusBar> bar;  ///< the bar on this object, found at creation

  void Awake() override;
  /// Sets the maximum, the caption and the units already in the house (a level loaded mid-way).
  void Start() override;
  /// Moves the bar when a unit is delivered.
  void Update() override;
  void Fields(FieldVisitor& f) override;

 private:
  int shown_ = -1;  // house units the bar was last given
};

}  // namespace cc
