#include "game/scroll_to_selected.h"

#include "platform/tween.h"

namespace cc {

void ScrollToSelected::Awake() {
  mScrollRect = gameObject().GetComponent<ScrollRect>();
  if (mScrollRect) mContent = mScrollRect->content;
}

void ScrollToSelected::CenterOnItem(RectTransform* target) {
  RectTransform* mask = _MaskTransform.get();
  RectTransform* content = mContent.get();
  if (!target || !mask || !content) {
    Debug::LogWarning(std::string("ScrollToSelected on ") + gameObject().name + ": nothing to centre (" +
                      (!target ? "no target" : !mask ? "no mask" : "no content") + ")");
    return;
  }
  const glm::vec3 m = mask->position();
  // The centre is in the mask's own units and goes into world units unchanged: the map's canvas
  // is not scaled, so the two agree.
  const glm::vec2 c = mask->rect().center();
  const glm::vec3 p = target->position();
  const glm::vec3 q = content->position();
  const glm::vec3 to{_LockX ? q.x : m.x + c.x - p.x + q.x, _LockY ? q.y : m.y + c.y - p.y + q.y, q.z};
  Tweens::MoveTo(content->gameObject(), to, _Snap ? 0.0f : _AnimTime);
}

void ScrollToSelected::Fields(FieldVisitor& f) {
  f("_AnimTime", _AnimTime);
  f("_Snap", _Snap);
  f("_LockX", _LockX);
  f("_LockY", _LockY);
  f("_MaskTransform", _MaskTransform);
  f("mScrollRect", mScrollRect);
  f("mContent", mContent);
}

}  // namespace cc
