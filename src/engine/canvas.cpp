/*
 * Lays out trees of controls and answers where each one is on the screen and which one a press
 * hits. Layout runs down from each canvas, handing every control its parent's rectangle, and is
 * repeated only when the screen size or the shared changed flag says so. Drawing and hit testing
 * use the same depth-first walk, which works out screen rectangles and clips from the transforms
 * that layout has set, so layout has to come first.
 */
#include "engine/canvas.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/camera.h"
#include "engine/fields.h"
#include "engine/input_field.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "platform/application.h"

namespace cc {

namespace {

/// The canvases of one runtime in the order they woke; each leaves in its OnDestroy.
struct CanvasList : System {
  explicit CanvasList(Runtime& rt) {
    // Before anything is drawn the anchors hold for this screen (the input step sees to presses).
    rt.addRenderHook([] { Canvas::UpdateLayout(); });
  }
  std::vector<Canvas*> canvases;
  bool changed = true;          // a control was added since the last layout
  glm::ivec2 laidOutFor{0, 0};  // the screen the last layout was for
};

CanvasList& canvasList() { return Runtime::current().system<CanvasList>(); }

glm::vec2 screenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

/// Lays the object's subtree out inside `parent`, the object's parent's rectangle, handing each
/// rectangle down so that no control looks its parents up again.
void followAnchors(GameObject& object, const Rect& parent, bool landscape) {
  // Objects on their way out are skipped with their subtree, but inactive ones are laid out, so
  // they are in place when shown.
  if (object.destroying()) return;
  Rect here{};
  if (RectTransform* rect = object.GetComponent<RectTransform>()) {
    // The arrangement comes first because it decides the place that the anchors are then worked
    // out from; rectIn is read last, for the children.
    rect->FollowArrangement(landscape);
    rect->FollowAnchorsIn(parent);
    // An object without a RectTransform hands its children an empty rectangle at zero, not its
    // parent's.
    here = rect->rectIn(parent);
  }
  for (int i = 0; i < object.transform.childCount(); ++i)
    followAnchors(*object.transform.GetChild(i), here, landscape);
}

Rect boundsOf(const std::array<glm::vec2, 4>& points) {
  // The limits start inside out, so the first point sets both. lowest() is needed because min() of
  // a float is the smallest positive value.
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (glm::vec2 p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Rect{.x = lo.x, .y = lo.y, .width = hi.x - lo.x, .height = hi.y - lo.y};
}

Rect intersect(const Rect& a, const Rect& b) {
  const glm::vec2 lo = glm::max(a.min(), b.min()), hi = glm::min(a.max(), b.max());
  // Rectangles that miss each other give a zero-sized one instead of a negative size: spans 0 to
  // 100 and 150 to 200 give x = 150, width 0.
  if (hi.x < lo.x || hi.y < lo.y) return Rect{.x = lo.x, .y = lo.y, .width = 0, .height = 0};
  return Rect{.x = lo.x, .y = lo.y, .width = hi.x - lo.x, .height = hi.y - lo.y};
}

// Takes the four corners of the object's own rectangle through its transforms and returns the
// upright box around them, so a rotated control gets a box larger than itself.
Rect screenRectOn(const Canvas& canvas, const GameObject& object) {
  const RectTransform* rt = object.GetComponent<RectTransform>();
  const Rect local = rt ? rt->rect() : Rect{};
  const glm::mat4 toWorld = object.transform.localToWorld();
  std::array<glm::vec2, 4> pixels;
  const std::array<glm::vec2, 4> corners = {local.min(), glm::vec2(local.max().x, local.min().y), local.max(),
                                            glm::vec2(local.min().x, local.max().y)};
  if (canvas.renderMode == Canvas::RenderMode::WorldSpace) {
    const Camera* camera = Camera::main();
    if (!camera) return Rect{};
    for (size_t i = 0; i < corners.size(); ++i) {
      const glm::vec3 p = camera->WorldToScreenPoint(glm::vec3(toWorld * glm::vec4(corners[i], 0.0f, 1.0f)));
      // One corner at or behind the camera empties the whole rectangle, because the projection has
      // no meaningful pixel for it.
      if (p.z <= 0) return Rect{};
      pixels[i] = glm::vec2(p);
    }
    return boundsOf(pixels);
  }
  // Going through the canvas's inverse cancels the canvas object's own transform, leaving canvas
  // units from its centre.
  const glm::mat4 toCanvas = glm::inverse(canvas.transform().localToWorld()) * toWorld;
  for (size_t i = 0; i < corners.size(); ++i)
    pixels[i] = CanvasToScreenPoint(canvas, glm::vec2(toCanvas * glm::vec4(corners[i], 0.0f, 1.0f)));
  return boundsOf(pixels);
}

void walk(GameObject& object, Canvas& canvas, Rect clip, int depth,
          const std::function<void(const UiElement&)>& visit) {
  if (!object.activeInHierarchy() || object.destroying()) return;
  UiElement element{.object = &object,
                    .rect = object.GetComponent<RectTransform>(),
                    .canvas = &canvas,
                    .screenRect = screenRectOn(canvas, object),
                    .clip = clip,
                    .depth = depth};
  visit(element);
  const ScrollRect* scroll = object.GetComponent<ScrollRect>();
  // Only the children are narrowed to the scroll view; the view itself keeps the clip it was
  // given. Nested views narrow further at each level.
  const Rect inner = scroll && scroll->enabled() ? intersect(clip, element.screenRect) : clip;
  for (int i = 0; i < object.transform.childCount(); ++i)
    walk(*object.transform.GetChild(i), canvas, inner, depth + 1, visit);
}

bool catchesPointers(const UiElement& e) {
  if (e.rect && (e.rect->raycastTarget || e.rect->backdrop)) return true;
  const Button* button = e.object->GetComponent<Button>();
  // Only enabled is asked, not interactable, so a greyed button still stops the press from
  // reaching what lies beneath.
  if (button && button->enabled()) return true;
  const InputField* field = e.object->GetComponent<InputField>();
  if (field && field->enabled()) return true;
  const ScrollRect* scroll = e.object->GetComponent<ScrollRect>();
  return scroll && scroll->enabled();
}

}  // namespace

// --- Canvas

float Canvas::scaleFactor() const {
  if (renderMode == RenderMode::WorldSpace) return 1.0f;
  return ArrangedScaleFactor(screenSize(), referenceResolution, landscapeReference);
}

bool Canvas::landscape() const {
  return renderMode == RenderMode::ScreenSpace && LandscapeArrangement(screenSize(), referenceResolution, landscapeReference);
}

glm::vec2 Canvas::size() const {
  if (renderMode == RenderMode::WorldSpace) {
    const RectTransform* rect = gameObject().GetComponent<RectTransform>();
    return rect ? rect->sizeDelta : referenceResolution;
  }
  // On a 1080 × 2400 screen with the default reference the factor is min(1, 1.25) = 1, so the
  // canvas is 1080 × 2400 units.
  return screenSize() / scaleFactor();
}

std::vector<Canvas*> Canvas::InDrawOrder() {
  std::vector<Canvas*> shown;
  for (Canvas* canvas : canvasList().canvases)
    if (canvas->isActiveAndEnabled() && !canvas->gameObject().destroying()) shown.push_back(canvas);
  // The sort has to be stable: canvases of equal order keep the order in which they woke.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return shown;
}

Canvas* Canvas::Of(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->transform.parent())
    if (Canvas* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

void Canvas::FollowAnchors() {
  GameObject& root = gameObject();
  const RectTransform* own = root.GetComponent<RectTransform>();
  const Rect here = own ? own->rect() : Rect{};
  const bool wide = landscape();
  // Starts at the children, since the canvas's own rectangle is what they are anchored to and is
  // not itself moved here.
  for (int i = 0; i < root.transform.childCount(); ++i) followAnchors(*root.transform.GetChild(i), here, wide);
}

void Canvas::UpdateLayout() {
  CanvasList& list = canvasList();
  const glm::ivec2 screen(Screen::width(), Screen::height());
  if (!list.changed && screen == list.laidOutFor) return;
  // Cleared before the pass, so a LayoutChanged made while laying out still brings about another
  // pass next time.
  list.changed = false;
  list.laidOutFor = screen;
  for (Canvas* canvas : list.canvases) canvas->FollowAnchors();
}

void Canvas::LayoutChanged() {
  // Without a runtime there is no list to mark.
  if (Runtime::exists()) canvasList().changed = true;
}

void Canvas::Awake() {
  canvasList().canvases.push_back(this);
  LayoutChanged();
  // Lays out this canvas at once, so its controls are in place before the next UpdateLayout.
  FollowAnchors();
}

void Canvas::OnDestroy() { std::erase(canvasList().canvases, this); }

void Canvas::Fields(FieldVisitor& f) {
  // The visitor is given a bool by reference in place of the enum, and whatever it leaves there is
  // written back.
  bool worldSpace = renderMode == RenderMode::WorldSpace;
  f("worldSpace", worldSpace);
  renderMode = worldSpace ? RenderMode::WorldSpace : RenderMode::ScreenSpace;
  f("referenceWidth", referenceResolution.x);
  f("referenceHeight", referenceResolution.y);
  f("sortingOrder", sortingOrder);
}

// --- Conversions

float CanvasScaleFactor(glm::vec2 screen, glm::vec2 reference) {
  // Falling back to 1 keeps the factor positive, which ScreenToCanvasPoint needs because it
  // divides by it.
  if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
  return std::min(screen.x / reference.x, screen.y / reference.y);
}

bool LandscapeArrangement(glm::vec2 screen, glm::vec2 reference, glm::vec2 landscape) {
  if (landscape.x <= 0 || landscape.y <= 0 || screen.x <= screen.y) return false;
  // Wider than tall is not enough: 1000 × 900 fits the game's landscape reference at 0.417 but the
  // portrait one at 0.469, so it stays portrait. A tie stays portrait too.
  return CanvasScaleFactor(screen, landscape) > CanvasScaleFactor(screen, reference);
}

float ArrangedScaleFactor(glm::vec2 screen, glm::vec2 reference, glm::vec2 landscape) {
  return CanvasScaleFactor(screen, LandscapeArrangement(screen, reference, landscape) ? landscape : reference);
}

float BannerSlotWidth(glm::vec2 screen) {
  if (!LandscapeArrangement(screen, kReferenceResolution, kLandscapeReference)) return screen.x;
  // A 1920 × 1080 screen has the landscape factor 0.72, so the slot is 1080 × 0.72 = 777.6 pixels
  // wide.
  return std::min(screen.x, kReferenceResolution.x * CanvasScaleFactor(screen, kLandscapeReference));
}

glm::vec2 CanvasToScreenPoint(const Canvas& canvas, glm::vec2 canvasUnits) {
  // Canvas units count from the centre and pixels from the corner, hence the half screen: on a
  // 1080 × 1920 screen (540, 0) becomes (1080, 960).
  return canvasUnits * canvas.scaleFactor() + screenSize() * 0.5f;
}

glm::vec2 ScreenToCanvasPoint(const Canvas& canvas, glm::vec2 screenPixel) {
  return (screenPixel - screenSize() * 0.5f) / canvas.scaleFactor();
}

Rect ScreenRect(const GameObject& object) {
  const Canvas* canvas = Canvas::Of(object);
  return canvas ? screenRectOn(*canvas, object) : Rect{};
}

void ForEachInDrawOrder(Canvas& canvas, const std::function<void(const UiElement&)>& visit) {
  const glm::vec2 screen = screenSize();
  walk(canvas.gameObject(), canvas, Rect{.x = 0, .y = 0, .width = screen.x, .height = screen.y}, 0, visit);
}

GameObject* UiHitTest(glm::vec2 screenPixel) {
  GameObject* top = nullptr;
  for (Canvas* canvas : Canvas::InDrawOrder())
    ForEachInDrawOrder(*canvas, [&](const UiElement& e) {
      if (!catchesPointers(e)) return;
      const bool modal = e.rect && e.rect->backdrop;
      // The last match wins, as it is drawn on top. A backdrop takes over from everything before
      // it wherever the press is, while its own children and later canvases can still win after
      // it.
      if (modal || (e.clip.Contains(screenPixel) && e.screenRect.Contains(screenPixel))) top = e.object;
    });
  return top;
}

}  // namespace cc
