#include "engine/rect.h"

#include <algorithm>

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

void ScrollRect::SetHorizontalNormalizedPosition(float position) {
  horizontalNormalizedPosition = std::clamp(position, 0.0f, 1.0f);
  RectTransform* view = gameObject().GetComponent<RectTransform>();
  if (!content || !view) return;
  float overhang = content->sizeDelta.x - view->sizeDelta.x;
  if (overhang <= 0) return;
  // The content's left edge sits at the view's left edge at 0 and `overhang` further left at 1.
  float left = view->rect().x - horizontalNormalizedPosition * overhang;
  content->transform().localPosition.x = left - content->rect().x;
}

void ScrollRect::Fields(FieldVisitor& f) {
  f("content", content);
  f("horizontalNormalizedPosition", horizontalNormalizedPosition);
}

}  // namespace cc
