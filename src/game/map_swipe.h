#pragma once
// A swipe on the open town map pages it by one world when the finger lifts: a swipe to the left
// brings the next world's entry to the middle, a swipe to the right the previous one, as a phone's
// pages turn. It reads the SwipeControl beside it, once per swipe, and stops at the first and last
// world. An up or down swipe, or a tap, turns nothing.

#include "game/swipe_control.h"
#include "platform/engine.h"

namespace cc {

class ScrollToSelected;
class TolvaneController;

/// Sits on the map panel beside a SwipeControl, so it only listens while the map shows.
class MapSwipe : public Component {
  CC_COMPONENT(MapSwipe)
 public:
  Ref<TolvaneController> map;       ///< the world counters and the entries (scene set-up)
  Ref<ScrollToSelected> scroll;     ///< centres an entry in the map's window (scene set-up)
  int shownWorld = 0;               ///< the world whose entry is in the middle, 0 to kWorlds − 1

  /// The map opens on the current world.
  void OnEnable() override;
  void Update() override;
  void Fields(FieldVisitor& f) override;

 private:
  SwipeDirection pending_ = SwipeDirection::None;  // the held press's swipe, acted on at release
};

}  // namespace cc
