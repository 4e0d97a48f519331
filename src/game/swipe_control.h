#pragma once
// Turns a drag of the primary pointer into one of four swipe directions, once per press, as soon
// as the drag is a tenth of the screen wide (with the default sensitivity). Readers look at
// `SwipeControl::instance->swipeDir`; it is None again once the pointer is released.

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace cc {

enum class SwipeDirection { None = 0, Left = 1, Right = 2, Up = 3, Down = 4 };

/// "None", "Left", "Right", "Up" or "Down".
const char* swipeDirectionName(SwipeDirection direction);

class SwipeControl : public Component {
  CC_COMPONENT(SwipeControl)
 public:
  /// The detector whose first frame ran last; unset once it is destroyed.
  static Ref<SwipeControl> instance;

  glm::vec2 startPos{0.0f};  ///< screen pixels where the press began
  glm::vec2 endPos{0.0f};    ///< screen pixels, the latest position while pressed
  glm::vec2 diff{0.0f};      ///< endPos − startPos
  float sensitivity = 10;    ///< the threshold is the screen width in pixels / sensitivity [Limit: > 0]
  float distance = 0;        ///< length of diff, pixels
  bool isCallOnce = false;   ///< a direction was already found for this press
  SwipeDirection swipeDir = SwipeDirection::None;

  void Start() override;
  /// Tracks the pointer: start on the press, classify once past the threshold, clear on release.
  void Update() override;
  void Fields(FieldVisitor& f) override;

  /// Classifies `diff` into `swipeDir` and logs the direction's name. The rules compare against
  /// +1 on both sides, so past the threshold a mostly sideways drag with diff.x < 1 is Left, and an
  /// exact diagonal is None.
  void FindSwipeDirection();

 private:
  bool held_ = false;  // the pointer was held during the previous frame: a release is its end
};

}  // namespace cc
