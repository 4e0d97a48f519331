#pragma once
// Canvases and every conversion between the three kinds of coordinates. Nothing else in the game
// converts between them; drawing, hit testing and the scenario dumps call these.
//
//   screen pixels   from the bottom-left corner of the screen `Screen` describes
//                   (platform/application.h), y up: pointer positions, `WorldToScreenPoint`
//   canvas units    pixels of the 1080 × 1920 reference screen, from the canvas's centre, y up:
//                   the sizes and positions of controls (engine/rect.h)
//   world metres    y up (engine/scene.h)
//
// A canvas stands at the root of the scene; canvases do not nest. A screen-space canvas covers
// the screen. It is scaled by one factor, screen pixels per canvas unit, chosen so that the whole
// reference rectangle fits on the screen: min(width / 1080, height / 1920). So the canvas is the
// reference size on a 1080 × 1920 screen and grows on the other axis on any other shape, and a
// control anchored to an edge follows that edge. The canvas's object stands at the world origin;
// the world position of a control on it is in canvas units.
//
// A canvas may also have a landscape arrangement (`landscapeReference`): controls that are given
// a landscape place (RectTransform::SetLandscapeLayout) stand there instead, and the rectangle
// that must fit is the landscape reference. The canvas takes the arrangement that shows its
// controls larger: a screen wide enough to fit the landscape reference at a larger factor than
// the portrait one is landscape. So a 1280 × 720 window draws its controls at 720 / 1500 = 0.48
// pixels a unit in the landscape arrangement rather than 720 / 1920 = 0.375 in the portrait one.
//
// A world-space canvas stands in the scene: its controls' rectangles are placed by their
// transforms in metres (give the canvas's object a small scale, e.g. 0.001 metres per unit) and
// reach the screen through the main camera.
//
// Draw order: canvases by `sortingOrder`, equal ones in the order they were made; inside a
// canvas, depth first, a parent before its children and children in sibling order, so what
// comes later is drawn over what came before and is the first to take a press.
//
// Drawing the screen: for each canvas of `Canvas::InDrawOrder()`, `ForEachInDrawOrder` hands over
// every shown element with its rectangle in screen pixels and the clip it must be drawn inside;
// an element with `RectTransform::backdrop` gets a veil over the whole screen first, and
// `Input::pressedControl()` (engine/input.h) is the button to draw pressed.

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/rect.h"
#include "engine/scene.h"

namespace cc {

/// The root of a tree of controls.
class Canvas : public Component {
  CC_COMPONENT(Canvas)
 public:
  enum class RenderMode { ScreenSpace, WorldSpace };
  RenderMode renderMode = RenderMode::ScreenSpace;
  /// Canvas units the layout was made for. [Limit: > 0 on each axis]
  glm::vec2 referenceResolution{1080.0f, 1920.0f};
  /// Canvas units the landscape arrangement was made for; zero: the canvas has none.
  glm::vec2 landscapeReference{0.0f, 0.0f};
  /// Canvases with a higher order are drawn over and pressed before lower ones.
  int sortingOrder = 0;

  /// Screen pixels per canvas unit of a screen-space canvas on the screen as it is now; 1 for a
  /// world-space canvas.
  float scaleFactor() const;
  /// Whether a screen-space canvas is in its landscape arrangement on the screen as it is now.
  bool landscape() const;
  /// The canvas's own size in canvas units: the screen over the scale factor for a screen-space
  /// canvas, its RectTransform's size for a world-space one.
  glm::vec2 size() const;

  /// Every active and enabled canvas of the scene in draw order.
  static std::vector<Canvas*> InDrawOrder();
  /// The nearest canvas at or above the object (active or not), or null.
  static Canvas* Of(const GameObject& object);

  /// Puts every control with a landscape place in the arrangement the canvas is in
  /// (RectTransform::FollowArrangement) and brings its local position in line with its anchors (RectTransform::FollowAnchors),
  /// hidden ones too, parents first.
  void FollowAnchors();
  /// FollowAnchors on every canvas that has woken, shown or not, when the screen changed size or
  /// a control was made since the last time. Runs at the input step of a frame with input and at
  /// every render step, so a resized screen moves anchored controls before they are tested or
  /// drawn, and a frame without changes costs nothing. Code that changes an existing control's
  /// anchors, pivot or size, or moves it to another parent, calls LayoutChanged.
  static void UpdateLayout();
  /// The layout changed: the next UpdateLayout lays every canvas out.
  static void LayoutChanged();

  void Awake() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& f) override;
};

/// Screen pixels per canvas unit for a screen of `screen` pixels and a layout made for
/// `reference` canvas units: the larger factor that still fits all of the reference on screen.
float CanvasScaleFactor(glm::vec2 screen, glm::vec2 reference);

/// The game's screen-space canvases: the portrait reference and the landscape arrangement's. The
/// landscape one holds the side columns and the popups at a larger scale than the portrait layout
/// would get: 1500 units keep the tallest popup (the win popup, 1240 units with its balloon) and
/// the settings panel (1440) on screen, and 2400 keep the columns at both sides clear of the
/// banner's slot in the middle of the bottom edge.
inline constexpr glm::vec2 kReferenceResolution{1080.0f, 1920.0f};
inline constexpr glm::vec2 kLandscapeReference{2400.0f, 1500.0f};

/// Whether a screen of `screen` pixels shows a canvas with these references in its landscape
/// arrangement: it has one (`landscape` not zero), the screen is wider than tall, and the
/// landscape reference fits at a larger factor than the portrait one.
bool LandscapeArrangement(glm::vec2 screen, glm::vec2 reference, glm::vec2 landscape);
/// The factor of the arrangement the screen takes (CanvasScaleFactor of its reference).
float ArrangedScaleFactor(glm::vec2 screen, glm::vec2 reference, glm::vec2 landscape);
/// The width in screen pixels the banner along the bottom edge gets on a screen of `screen` pixels
/// with the game's references: the whole width in the portrait arrangement; in the landscape one
/// the middle of the edge, as wide as the portrait reference, so that the controls at the sides
/// reach down past it.
float BannerSlotWidth(glm::vec2 screen);

/// A canvas-unit point of a screen-space canvas (relative to its centre) in screen pixels, and back.
glm::vec2 CanvasToScreenPoint(const Canvas& canvas, glm::vec2 canvasUnits);
glm::vec2 ScreenToCanvasPoint(const Canvas& canvas, glm::vec2 screenPixel);

/// Where an object of a canvas is on the screen, in pixels from the bottom-left corner: the
/// screen-aligned box around its rectangle, through every parent's position and scale (and, on a
/// world-space canvas, the main camera). An object without a RectTransform is a point at its
/// position. Empty (all zero) when the object is on no canvas, or on a world-space canvas with no
/// main camera or behind it.
Rect ScreenRect(const GameObject& object);

/// One shown control in a draw-order walk.
struct UiElement {
  GameObject* object = nullptr;
  RectTransform* rect = nullptr;  ///< null for an object without one (a point)
  Canvas* canvas = nullptr;
  Rect screenRect;  ///< as ScreenRect
  /// The part of the screen the element may be drawn and pressed in: the screen, narrowed by
  /// every scroll view it lies in.
  Rect clip;
  int depth = 0;  ///< 0 for the canvas's own object
};

/// Calls `visit` for the canvas's object and every active object under it, depth first in draw
/// order (see the top of this file). Hidden objects and their subtrees are skipped. The tree must
/// not change during the walk.
void ForEachInDrawOrder(Canvas& canvas, const std::function<void(const UiElement&)>& visit);

/// The topmost shown element under the screen pixel that catches pointers: a button (interactable
/// or not), a scroll view, a panel (`raycastTarget`) or a modal popup (`backdrop`, anywhere on
/// its canvas); null when nothing on any canvas catches there. Labels and pictures never do.
GameObject* UiHitTest(glm::vec2 screenPixel);

}  // namespace cc
