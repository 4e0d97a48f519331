#pragma once
// UI rectangles and scroll views.
//
// Every control on a canvas (engine/canvas.h) has a `RectTransform`: a rectangle placed inside its
// parent's rectangle by anchors, a pivot, a size and an anchored position, in canvas units (pixels
// of the 1080 × 1920 reference screen). The object's transform stays the one source of where the
// control stands: its local position is the pivot's place relative to the parent's pivot, so
// `transform().position()` is where the control is drawn and tested. The canvas keeps the local
// positions true to the anchors when a parent rectangle changes size (a resized window), as the
// phone engine's layout does; code that moves a control may move its transform as always.
//
// A `ScrollRect` is a window onto a larger `content` rectangle that slides beneath it: code or a
// drag (engine/input.h) moves the content, and what the window shows follows.

#include <optional>

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

/// A rectangle: `x`, `y` its lower-left corner, y up.
struct Rect {
  float x = 0, y = 0;
  float width = 0, height = 0;
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
  /// Edges count as inside, so two rectangles side by side share their edge.
  bool Contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

/// How a rectangle sits in its parent's rectangle. Anchors and pivot are fractions: (0, 0) the
/// lower-left corner, (1, 1) the upper right.
struct RectLayout {
  /// Where the rectangle's lower-left / upper-right anchors sit in the parent. Equal anchors pin
  /// the rectangle to one point of the parent; apart, the rectangle stretches with the parent.
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  /// The point of the rectangle that its position places. [Limit: 0 to 1 on each axis]
  glm::vec2 pivot{0.5f, 0.5f};
  /// Canvas units added to the span between the anchors: the whole size when the anchors meet,
  /// a margin (negative: inset) when they stretch.
  glm::vec2 sizeDelta{100.0f, 100.0f};
  /// Canvas units from the anchors' reference point (between the anchors, by the pivot) to the
  /// pivot.
  glm::vec2 anchoredPosition{0.0f, 0.0f};
};

/// The rectangle a layout gives inside `parent`, in the parent's units (the same origin as
/// `parent`). The one formula of the layout: drawing, hit testing and the canvas all use it.
Rect LayoutInParent(const Rect& parent, const RectLayout& layout);

/// The rectangle of a control. See the top of this file.
class RectTransform : public Component {
  CC_COMPONENT(RectTransform)
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};  ///< fraction of the parent's rectangle, see RectLayout
  glm::vec2 anchorMax{0.5f, 0.5f};  ///< fraction of the parent's rectangle, see RectLayout
  /// Where the object's position sits inside the rectangle: (0, 0) lower left, (1, 1) upper right,
  /// (0.5, 0.5) the centre. [Limit: 0 to 1 on each axis]
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 sizeDelta{100.0f, 100.0f};  ///< canvas units, see RectLayout
  /// Takes pointer presses on its rectangle without acting on them (a panel), so nothing beneath
  /// gets them. Buttons and scroll views take presses without this.
  bool raycastTarget = false;
  /// A modal popup: while shown it takes every press anywhere on its canvas (what lies beneath
  /// gets none; its own controls, drawn over it, still do), and it is drawn over a dim veil of
  /// the whole canvas in `kBackdropColor`.
  bool backdrop = false;
  static constexpr glm::vec4 kBackdropColor{0.0f, 0.0f, 0.0f, 0.55f};

  /// A new control tells the canvases to lay out again before the next press or drawing.
  RectTransform();

  /// The rectangle in local units, relative to the pivot. Its size follows the parent's for
  /// stretched anchors; a canvas's own rectangle is the canvas's size.
  Rect rect() const;
  /// rect() for a parent rectangle the caller already has (a walk down the tree).
  Rect rectIn(const Rect& parent) const;
  /// The parent's rectangle in the parent's local units, relative to the parent's pivot: a zero
  /// rectangle at the parent's position when the parent has no RectTransform (or at the root).
  Rect parentRect() const;
  /// Canvas units from the anchors' reference point to the pivot.
  glm::vec2 anchoredPosition() const;
  /// anchoredPosition() for a parent rectangle the caller already has.
  glm::vec2 anchoredPositionIn(const Rect& parent) const;
  /// Moves the control so that its pivot stands `position` from its anchors' reference point.
  void SetAnchoredPosition(glm::vec2 position);
  /// Sets anchors, pivot, size and anchored position in one go: the control's place, or its
  /// portrait place when it has a landscape one.
  void SetLayout(const RectLayout& layout);
  /// Gives the control a second place for its canvas's landscape arrangement (Canvas::landscape).
  /// The canvas moves it between the two as the screen changes shape; a move of the control's
  /// own (SetAnchoredPosition) lasts until then. A `scale` other than 1 also draws the control
  /// and its children that much smaller or larger there (the transform's local scale, 1 in
  /// portrait): for a panel taller than the landscape screen, never for a control that animates
  /// its own scale.
  void SetLandscapeLayout(const RectLayout& layout, float scale = 1.0f);
  /// Puts the control at its landscape place or back at its portrait place; nothing for a control
  /// with one place, or one already there. The canvas calls it, parents first, before
  /// FollowAnchors.
  void FollowArrangement(bool landscape);
  /// The object's position in the world.
  glm::vec3 position() const { return transform().position(); }

  /// Keeps the local position true to the anchors: moves the control by as much as its anchors'
  /// reference point moved since the last call (the first call places it, taking the local
  /// position it was given as its anchored position). The canvas calls it for every control,
  /// parents before children (Canvas::FollowAnchors).
  void FollowAnchors();
  /// FollowAnchors for a parent rectangle the caller already has.
  void FollowAnchorsIn(const Rect& parent);

  /// The RectTransform of the object; when it has none, one is added: a point (size 0) pinned to
  /// the parent's centre, the object staying where it is.
  static RectTransform& Of(GameObject& object);

  void Fields(FieldVisitor& f) override;

 private:
  glm::vec2 anchorReference() const;  // in the parent's units, relative to the parent's pivot
  glm::vec2 anchorReferenceIn(const Rect& parent) const;
  void apply(const RectLayout& layout);
  bool placed_ = false;
  glm::vec2 placedReference_{0.0f};
  std::optional<RectLayout> portrait_, landscape_;  // both set, or neither
  float landscapeScale_ = 1.0f;
  bool inLandscape_ = false;
};

/// A scroll view: `content` is the rectangle that slides under the view's window. The view does not
/// own the content's position: whoever scrolls moves the content's object. A drag on the view moves
/// the content along the allowed axes, never so far that the content's rectangle leaves the
/// window's centre. What lies in the content is drawn and pressed only inside the view's rectangle.
class ScrollRect : public Component {
  CC_COMPONENT(ScrollRect)
 public:
  Ref<RectTransform> content;
  /// Where the view stands along the content: 0 its left end, 1 its right end.
  float horizontalNormalizedPosition = 0.0f;
  /// Scrolls to `position` (clamped to 0 to 1): the content slides so that share of its overhang
  /// lies left of the view. A content no wider than the view stays where it is.
  void SetHorizontalNormalizedPosition(float position);
  bool horizontal = true;  ///< a drag moves the content sideways
  bool vertical = true;    ///< a drag moves the content up and down
  /// Moves the content by `delta` canvas units (in the view's own units) on the allowed axes,
  /// within the limit above.
  void ScrollBy(glm::vec2 delta);
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
