#pragma once
// UI rectangles and scroll views.
//
// A `RectTransform` gives a screen object a size around its pivot; where it stands is its object's
// transform, so its world position is `transform().position()`. A `ScrollRect` is a window onto a
// larger `content` rectangle that slides beneath it: code moves the content, and what the window
// shows follows.

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

/// A rectangle in the local units of its object: `x`, `y` are its lower-left corner relative to
/// the pivot.
struct Rect {
  float x = 0, y = 0;
  float width = 0, height = 0;
  glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
};

/// The size of a screen object around its pivot.
class RectTransform : public Component {
  CC_COMPONENT(RectTransform)
 public:
  glm::vec2 sizeDelta{100.0f, 100.0f};  ///< width and height in local units (pixels of the canvas)
  /// Where the object's position sits inside the rectangle: (0, 0) lower left, (1, 1) upper right,
  /// (0.5, 0.5) the centre. [Limit: 0 to 1 on each axis]
  glm::vec2 pivot{0.5f, 0.5f};

  /// The rectangle in local units, relative to the pivot.
  Rect rect() const;
  /// The object's position in the world.
  glm::vec3 position() const { return transform().position(); }
  void Fields(FieldVisitor& f) override;
};

/// A scroll view: `content` is the rectangle that slides under the view's window. The view does not
/// own the content's position: whoever scrolls moves the content's object.
class ScrollRect : public Component {
  CC_COMPONENT(ScrollRect)
 public:
  Ref<RectTransform> content;
  /// Where the view stands along the content: 0 its left end, 1 its right end.
  float horizontalNormalizedPosition = 0.0f;
  /// Scrolls to `position` (clamped to 0 to 1): the content slides so that share of its overhang
  /// lies left of the view. A content no wider than the view stays where it is.
  void SetHorizontalNormalizedPosition(float position);
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
