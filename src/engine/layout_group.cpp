#include "engine/layout_group.h"

#include <algorithm>
#include <vector>

#include "engine/canvas.h"
#include "engine/fields.h"

namespace cc {

void HorizontalLayoutGroup::Arrange() {
  RectTransform* row = gameObject().GetComponent<RectTransform>();
  if (!row) return;
  std::vector<RectTransform*>& shown = shown_;
  shown.clear();
  float total = 0;
  for (int i = 0; i < transform().childCount(); ++i) {
    GameObject* child = transform().GetChild(i);
    if (!child->activeSelf() || child->destroying()) continue;
    shown.push_back(&RectTransform::Of(*child));
    total += shown.back()->sizeDelta.x;
  }
  if (!shown.empty()) total += spacing * static_cast<float>(shown.size() - 1);

  bool changed = false;
  // The row's rectangle walks up to the canvas: taken once, and again only when the row changes.
  Rect box = row->rect();
  float width = box.width;
  if (fitWidth) {
    // Never narrower than the parent (a scroll view's window), so a short row can stand centred.
    const RectTransform* parent = transform().parent() ? transform().parent()->GetComponent<RectTransform>() : nullptr;
    width = std::max(total + 2 * padding, parent ? parent->rect().width : 0.0f);
    if (row->sizeDelta.x != width || row->pivot.x != 0) {
      // The left edge stays put while the row's width changes.
      const float left = row->anchoredPosition().x - row->pivot.x * box.width;
      row->SetLayout({.anchorMin = row->anchorMin, .anchorMax = row->anchorMax, .pivot = {0, row->pivot.y},
                      .sizeDelta = {width, row->sizeDelta.y}, .anchoredPosition = {left, row->anchoredPosition().y}});
      changed = true;
      box = row->rect();
    }
  }
  float x = centre ? std::max(padding, (width - total) / 2) : padding;
  for (RectTransform* r : shown) {
    const float w = r->sizeDelta.x;
    const RectLayout want{.anchorMin = {0, 0.5f}, .anchorMax = {0, 0.5f}, .pivot = {0.5f, 0.5f},
                          .sizeDelta = r->sizeDelta, .anchoredPosition = {x + w / 2, 0}};
    if (r->anchorMin != want.anchorMin || r->anchorMax != want.anchorMax || r->pivot != want.pivot ||
        r->anchoredPositionIn(box) != want.anchoredPosition) {
      r->SetLayout(want);
      changed = true;
    }
    x += w + spacing;
  }
  shown.clear();  // no pointer into the scene outlives the frame
  if (changed) Canvas::LayoutChanged();
}

void HorizontalLayoutGroup::Fields(FieldVisitor& f) {
  f("spacing", spacing);
  f("padding", padding);
  f("fitWidth", fitWidth);
  f("centre", centre);
}

}  // namespace cc
