/*
 * Classifies a drag while the button is still held and keeps the result until release. Update
 * measures the drag from where the press began, calls FindSwipeDirection when it is long enough,
 * and clears the state on the first frame without the button. A reader that wants one action per
 * swipe must therefore remember that it has seen the direction.
 */
#include "game/swipe_control.h"

#include <cmath>

#include "platform/application.h"

namespace cc {

Ref<SwipeControl> SwipeControl::instance;

const char* swipeDirectionName(SwipeDirection direction) {
  switch (direction) {
    case SwipeDirection::Left: return "Left";
    case SwipeDirection::Right: return "Right";
    case SwipeDirection::Up: return "Up";
    case SwipeDirection::Down: return "Down";
    case SwipeDirection::None: break;
  }
  return "None";
}

void SwipeControl::Start() { instance = this; }

void SwipeControl::Update() {
  const bool held = Input::GetMouseButton(0);
  if (Input::GetMouseButtonDown(0)) startPos = Input::mousePosition();
  if (held) {
    endPos = Input::mousePosition();
    diff = endPos - startPos;
    distance = glm::length(diff);
    // At a width of 1080 and a sensitivity of 10 this takes 108 pixels. isCallOnce keeps the first
    // direction even if the finger turns back.
    if (distance >= static_cast<float>(Screen::width()) / sensitivity && !isCallOnce) FindSwipeDirection();
  } else if (held_) {
    isCallOnce = false;
    swipeDir = SwipeDirection::None;
    startPos = endPos = diff = glm::vec2(0.0f);
  }
  held_ = held;
}

void SwipeControl::FindSwipeDirection() {
  isCallOnce = true;
  // A purely vertical drag divides by zero: s is infinite and the drag is Up or Down.
  const float s = std::abs(diff.y / diff.x);
  // A drag of (120, 40) has s = 0.33 and is Right; (30, -90) has s = 3 and is Down.
  if (diff.x > 1 && s < 1)
    swipeDir = SwipeDirection::Right;
  else if (diff.x < 1 && s < 1)
    swipeDir = SwipeDirection::Left;
  else if (diff.y > 1 && s > 1)
    swipeDir = SwipeDirection::Up;
  else if (diff.y < 1 && s > 1)
    swipeDir = SwipeDirection::Down;
  else
    swipeDir = SwipeDirection::None;
  Debug::Log(swipeDirectionName(swipeDir));
}

void SwipeControl::Fields(FieldVisitor& f) {
  f("startPos.x", startPos.x);
  f("startPos.y", startPos.y);
  f("endPos.x", endPos.x);
  f("endPos.y", endPos.y);
  f("diff.x", diff.x);
  f("diff.y", diff.y);
  f("sensitivity", sensitivity);
  f("distance", distance);
  f("isCallOnce", isCallOnce);
  std::string dir = swipeDirectionName(swipeDir);
  f("swipeDir", dir);
}

}  // namespace cc
