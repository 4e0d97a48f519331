#include "engine/rect.h"

#include "engine/fields.h"

namespace cc {

Rect RectTransform::rect() const {
  return Rect{.x = -pivot.x * sizeDelta.x, .y = -pivot.y * sizeDelta.y, .width = sizeDelta.x, .height = sizeDelta.y};
}

void RectTransform::Fields(FieldVisitor& f) {
  f("width", sizeDelta.x);
  f("height", sizeDelta.y);
  f("pivotX", pivot.x);
  f("pivotY", pivot.y);
}

void ScrollRect::Fields(FieldVisitor& f) { f("content", content); }

}  // namespace cc
