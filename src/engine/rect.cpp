/*
 * Turns anchors, pivot and size into rectangles and keeps local positions in step with the
 * anchors. RectTransform stores no rectangle: rect() works it out on demand, climbing through the
 * parents to a canvas or to a parent without a RectTransform. It does store placedReference_, the
 * anchor point of the last placement, so FollowAnchors can add just the movement since. Scroll
 * views write their content's local position directly, and that scheme preserves such moves.
 */
#include "engine/rect.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/fields.h"

namespace cc {

Rect LayoutInParent(const Rect& parent, const RectLayout& l) {
  const glm::vec2 span = (l.anchorMax - l.anchorMin) * parent.size();
  const glm::vec2 size = l.sizeDelta + span;
  // For example, in a parent with x -540 and width 1080, anchors 0 to 1, pivot 0.5 and sizeDelta
  // -40 give width 1040, reference 0 and corner -520.
  const glm::vec2 reference = parent.min() + (l.anchorMin + (l.anchorMax - l.anchorMin) * l.pivot) * parent.size();
  const glm::vec2 corner = reference + l.anchoredPosition - l.pivot * size;
  return Rect{.x = corner.x, .y = corner.y, .width = size.x, .height = size.y};
}

// --- RectTransform

RectTransform::RectTransform() { Canvas::LayoutChanged(); }

Rect RectTransform::rect() const {
  if (const Canvas* canvas = gameObject().GetComponent<Canvas>()) {
    // A canvas is centred on its object whatever its pivot says: canvas units count from there.
    const glm::vec2 size = canvas->size();
    return Rect{.x = -size.x / 2, .y = -size.y / 2, .width = size.x, .height = size.y};
  }
  return rectIn(parentRect());
}

Rect RectTransform::rectIn(const Rect& parent) const {
  const glm::vec2 size = sizeDelta + (anchorMax - anchorMin) * parent.size();
  return Rect{.x = -pivot.x * size.x, .y = -pivot.y * size.y, .width = size.x, .height = size.y};
}

Rect RectTransform::parentRect() const {
  const GameObject* parent = transform().parent();
  const RectTransform* p = parent ? parent->GetComponent<RectTransform>() : nullptr;
  // With a zero rectangle, stretched anchors add no size and the reference point is (0, 0), the
  // parent's own position.
  return p ? p->rect() : Rect{};
}

glm::vec2 RectTransform::anchorReference() const { return anchorReferenceIn(parentRect()); }

glm::vec2 RectTransform::anchorReferenceIn(const Rect& parent) const {
  return parent.min() + (anchorMin + (anchorMax - anchorMin) * pivot) * parent.size();
}

glm::vec2 RectTransform::anchoredPosition() const {
  // Before the first placement the local position still is the anchored one, which is also how
  // FollowAnchorsIn will read it.
  return placed_ ? anchoredPositionIn(parentRect()) : glm::vec2(transform().localPosition);
}

glm::vec2 RectTransform::anchoredPositionIn(const Rect& parent) const {
  const glm::vec2 local(transform().localPosition);
  return placed_ ? local - anchorReferenceIn(parent) : local;
}

void RectTransform::SetAnchoredPosition(glm::vec2 position) {
  placedReference_ = anchorReference();
  placed_ = true;
  transform().localPosition.x = position.x + placedReference_.x;
  transform().localPosition.y = position.y + placedReference_.y;
}

void RectTransform::SetLayout(const RectLayout& layout) {
  if (landscape_) {
    portrait_ = layout;
    if (inLandscape_) return;
  }
  apply(layout);
}

void RectTransform::SetLandscapeLayout(const RectLayout& layout, float scale) {
  // Captured on the first call only: a later one may come while the landscape layout is in force,
  // and copying the fields then would lose the portrait place.
  if (!portrait_) {
    portrait_ = RectLayout{.anchorMin = anchorMin, .anchorMax = anchorMax, .pivot = pivot, .sizeDelta = sizeDelta,
                           .anchoredPosition = anchoredPosition()};
  }
  landscape_ = layout;
  landscapeScale_ = scale;
  if (inLandscape_) {
    apply(layout);
    transform().localScale = glm::vec3(scale);
  }
  Canvas::LayoutChanged();
}

void RectTransform::FollowArrangement(bool landscape) {
  if (!landscape_ || landscape == inLandscape_) return;
  inLandscape_ = landscape;
  apply(landscape ? *landscape_ : *portrait_);
  // Only a control given a landscape scale has its scale set, so a button's own pulse is kept.
  if (landscapeScale_ != 1.0f) transform().localScale = glm::vec3(landscape ? landscapeScale_ : 1.0f);
}

void RectTransform::apply(const RectLayout& layout) {
  anchorMin = layout.anchorMin;
  anchorMax = layout.anchorMax;
  pivot = layout.pivot;
  sizeDelta = layout.sizeDelta;
  // Comes last because it computes the reference point from the anchors and pivot set above.
  SetAnchoredPosition(layout.anchoredPosition);
}

void RectTransform::FollowAnchors() { FollowAnchorsIn(parentRect()); }

void RectTransform::FollowAnchorsIn(const Rect& parent) {
  const glm::vec2 reference = anchorReferenceIn(parent);
  // When a parent with a centred pivot grows from 1080 to 1280 wide, a control anchored to its
  // right edge sees its reference go from 540 to 640 and moves by 100, keeping its offset from
  // that edge.
  const glm::vec2 shift = placed_ ? reference - placedReference_ : reference;
  transform().localPosition.x += shift.x;
  transform().localPosition.y += shift.y;
  placedReference_ = reference;
  placed_ = true;
}

RectTransform& RectTransform::Of(GameObject& object) {
  if (RectTransform* rect = object.GetComponent<RectTransform>()) return *rect;
  RectTransform* rect = object.AddComponent<RectTransform>();
  rect->sizeDelta = {0.0f, 0.0f};
  // Placed where the object already stands: code that made it there meant that spot.
  rect->placedReference_ = rect->anchorReference();
  // Left unset, the next FollowAnchors would add the whole reference: under a 200-wide parent with
  // pivot 0 the object would jump 100 to the right.
  rect->placed_ = true;
  return *rect;
}

void RectTransform::Fields(FieldVisitor& f) {
  f("width", sizeDelta.x);
  f("height", sizeDelta.y);
  f("pivotX", pivot.x);
  f("pivotY", pivot.y);
  f("anchorMinX", anchorMin.x);
  f("anchorMinY", anchorMin.y);
  f("anchorMaxX", anchorMax.x);
  f("anchorMaxY", anchorMax.y);
  f("raycastTarget", raycastTarget);
  f("backdrop", backdrop);
}

void ScrollRect::SetHorizontalNormalizedPosition(float position) {
  horizontalNormalizedPosition = std::clamp(position, 0.0f, 1.0f);
  RectTransform* view = gameObject().GetComponent<RectTransform>();
  if (!content || !view) return;
  const Rect window = view->rect(), moved = content->rect();
  float overhang = moved.width - window.width;
  if (overhang <= 0) return;
  // The content's left edge sits at the view's left edge at 0 and `overhang` further left at 1.
  float left = window.x - horizontalNormalizedPosition * overhang;
  // Subtracting `moved.x`, the left edge measured from the content's pivot, turns an edge into a
  // pivot position. A 400-wide window at -200 over 1000-wide content at -500 has overhang 600;
  // position 0.5 gives left -500 and local x 0.
  content->transform().localPosition.x = left - moved.x;
}

// --- ScrollRect

void ScrollRect::ScrollBy(glm::vec2 delta) {
  RectTransform* moved = content.get();
  const RectTransform* view = gameObject().GetComponent<RectTransform>();
  if (!moved) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  glm::vec3& at = moved->transform().localPosition;
  glm::vec2 next = glm::vec2(at) + delta;
  // The content's rectangle keeps covering the window's centre, so a drag can never lose it; it
  // may leave the window's edges, as centring the first or last item needs.
  if (view && moved->transform().parent() == &gameObject()) {
    const glm::vec2 centre = view->rect().center();
    const Rect r = moved->rect();
    const glm::vec2 scale(moved->transform().localScale);
    // At `lo` the content's upper-right corner meets the centre, at `hi` its lower-left: content
    // spanning -500 to 500 may stand from -500 to 500 around centre 0. A negative scale swaps the
    // two, and std::clamp needs ordered bounds, hence the min and max.
    const glm::vec2 lo = centre - r.max() * scale, hi = centre - r.min() * scale;
    if (horizontal) next.x = std::clamp(next.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    if (vertical) next.y = std::clamp(next.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
  }
  at.x = next.x;
  at.y = next.y;
}

void ScrollRect::Fields(FieldVisitor& f) {
  f("content", content);
  f("horizontalNormalizedPosition", horizontalNormalizedPosition);
  f("horizontal", horizontal);
  f("vertical", vertical);
}

}  // namespace cc
