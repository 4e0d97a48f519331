#pragma once
// Brings a chosen item of a scroll view to the middle of the view's window, by moving the
// scroll view's content. The town map uses it to show the current world's entry.

#include "platform/engine.h"

namespace cc {

/// Sits on the scroll view's object, beside its `ScrollRect`.
class ScrollToSelected : public Component {
  CC_COMPONENT(ScrollToSelected)
 public:
  float _AnimTime = 0.15f;  ///< seconds of scaled time a centring takes; 0 or less jumps at once
  bool _Snap = false;       ///< jump to the target position instead of moving there
  bool _LockX = false;      ///< keep the content's current x
  bool _LockY = true;       ///< keep the content's current y
  Ref<RectTransform> _MaskTransform;  ///< the window the item is centred in (scene set-up)
  Ref<ScrollRect> mScrollRect;        ///< the scroll view on this object, found at creation
  Ref<RectTransform> mContent;        ///< that scroll view's content, taken at creation

  void Awake() override;
  void Fields(FieldVisitor& f) override;

  /// Moves the content so that `target` (a rectangle inside it) comes to the centre of
  /// `_MaskTransform`, on the axes that are not locked: at once with `_Snap`, otherwise over
  /// `_AnimTime` with the tween library's default easing, replacing a centring still under way.
  /// A missing target, window or content is a warning and changes nothing.
  void CenterOnItem(RectTransform* target);
};

}  // namespace cc
