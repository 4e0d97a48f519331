#include "engine/layout_group.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/fields.h"

namespace cc {

void HorizontalLayoutGroup::Arrange() {
  RectTransform* row = gameObject().GetComponent<RectTransform>();
  if (!row) return;
  float x = padding;
  if (centre && !fitWidth) {
    float total = 0;
    int shown = 0;
    for (int i = 0; i < transform().childCount(); ++i) {
      GameObject* child = transform().GetChild(i);
      if (!child->activeSelf() || child->destroying()) continue;
      total += RectTransform::Of(*child).sizeDelta.x;
      ++shown;
    }
    if (shown > 0) total += spacing * static_cast<float>(shown - 1);
    x = std::max(padding, (row->rect().width - total) / 2);
  }
  bool changed = false;
  for (int i = 0; i < transform().childCount(); ++i) {
    GameObject* child = transform().GetChild(i);
    if (!child->activeSelf() || child->destroying()) continue;
    RectTransform& r = RectTransform::Of(*child);
    const float width = r.sizeDelta.x;
    const RectLayout want{.anchorMin = {0, 0.5f}, .anchorMax = {0, 0.5f}, .pivot = {0.5f, 0.5f},
                          .sizeDelta = r.sizeDelta, .anchoredPosition = {x + width / 2, 0}};
    if (r.anchorMin != want.anchorMin || r.anchorMax != want.anchorMax || r.pivot != want.pivot ||
        r.anchoredPosition() != want.anchoredPosition) {
      r.SetLayout(want);
      changed = true;
    }
    x += width + spacing;
  }
  if (fitWidth) {
    const float width = x > padding ? x - spacing + padding : 2 * padding;
    if (row->sizeDelta.x != width || row->pivot.x != 0) {
      // The left edge stays put while the row's width changes.
      const float left = row->anchoredPosition().x - row->pivot.x * row->rect().width;
      RectLayout layout{.anchorMin = row->anchorMin, .anchorMax = row->anchorMax, .pivot = {0, row->pivot.y},
                        .sizeDelta = {width, row->sizeDelta.y}, .anchoredPosition = {left, row->anchoredPosition().y}};
      row->SetLayout(layout);
      changed = true;
    }
  }
  if (changed) Canvas::LayoutChanged();
}

void HorizontalLayoutGroup::Fields(FieldVisitor& f) {
  f("spacing", spacing);
  f("padding", padding);
  f("fitWidth", fitWidth);
  f("centre", centre);
}

}  // namespace cc
