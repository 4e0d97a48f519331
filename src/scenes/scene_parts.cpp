/*
 * Builds the placed objects of the screens and holds the small components that keep them fitted to
 * the window. The builders stack: a button is an image with a button added, and an image is a
 * plain laid-out object with a picture added. The updating components read the current screen,
 * camera, canvas or animator and derive their result afresh. They do nothing when a component they
 * need is absent.
 */
#include "scenes/scene_parts.h"

#include <algorithm>
#include <cmath>

#include "platform/ads.h"
#include "platform/application.h"
#include "scenes/art.h"

namespace cc {

GameObject* makeObject(const std::string& name, GameObject* parent, const RectLayout& layout) {
  GameObject* object = GameObject::Create(name, parent);
  object->AddComponent<RectTransform>()->SetLayout(layout);
  return object;
}

Image* makeImage(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& sprite) {
  Image* image = makeObject(name, parent, layout)->AddComponent<Image>();
  image->sprite = art::sprite(sprite);
  return image;
}

Text* makeLabel(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& text,
                float fontSize) {
  Text* label = makeObject(name, parent, layout)->AddComponent<Text>();
  label->text = text;
  label->fontSize = fontSize;
  return label;
}

Button* makeButton(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& sprite) {
  return makeImage(name, parent, layout, sprite)->gameObject().AddComponent<Button>();
}

Canvas* makeCanvas(const std::string& name) {
  GameObject* object = GameObject::Create(name);
  object->AddComponent<RectTransform>();
  Canvas* canvas = object->AddComponent<Canvas>();
  canvas->referenceResolution = kReferenceResolution;
  canvas->landscapeReference = kLandscapeReference;
  return canvas;
}

void OnShown::OnEnable() {
  // An action that was never set is simply skipped.
  if (action) action();
}

}  // namespace cc

namespace cc {

void SwitchLook::Update() {
  const Animator* animator = gameObject().GetComponent<Animator>();
  Image* image = gameObject().GetComponent<Image>();
  if (!animator || !image) return;
  const int on = animator->state() == "Switch On" ? 1 : 0;
  // The starting value of -1 matches neither state, so the first update sets the sprite whatever
  // the state; later ones only act on a change.
  if (on == shown_) return;
  shown_ = on;
  image->sprite = art::sprite(on ? "switch" : "switch_off");
}

void WholeLabelOnScreen::Update() {
  Text* label = gameObject().GetComponent<Text>();
  const Camera* camera = Camera::main();
  const GameObject* owner = transform().parent();
  if (!label || !camera || !owner) return;
  const glm::vec3 at = owner->transform.position();
  const glm::quat look = camera->transform().rotation();
  const glm::vec3 centre = camera->WorldToScreenPoint(at);
  // A point one font size above the label along the camera's up direction. Its distance from the
  // centre on screen is the size of one em in pixels at that depth.
  const glm::vec3 top = camera->WorldToScreenPoint(at + look * glm::vec3(0, label->fontSize, 0));
  const glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  // The depth test is needed because a point behind the camera can still project to coordinates
  // within the screen.
  const bool onScreen = centre.z > 0 && top.z > 0 && centre.x >= 0 && centre.y >= 0 && centre.x <= screen.x &&
                        centre.y <= screen.y;
  label->color.a = onScreen ? 1.0f : 0.0f;
  glm::vec2 shift{0.0f};  // screen pixels
  const float em = onScreen ? glm::length(glm::vec2(top - centre)) : 0.0f;
  if (em > 0) {
    // The extra character is the margin. "270" at an advance of 0.7 gives a half width of 0.7 * 4
    // / 2 = 1.4 em.
    const glm::vec2 half{em * advance * (static_cast<float>(label->text.size()) + 1) / 2, em};
    const glm::vec2 lo = glm::vec2(centre) - half, hi = glm::vec2(centre) + half;
    // Overlap past the left or bottom edge pushes inwards, past the right or top edge pulls back:
    // lo.x = -12 shifts by +12. A label that fits gets zero.
    shift = glm::max(-lo, glm::vec2(0.0f)) - glm::max(hi - screen, glm::vec2(0.0f));
  }
  // Pixels to metres at the label's depth, along the screen's axes as the camera sees them.
  const glm::vec3 world = em > 0 ? look * glm::vec3(shift.x, shift.y, 0) * (label->fontSize / em) : glm::vec3(0.0f);
  // The shift is in world axes, so the owner's rotation is undone for the local position. With no
  // shift the label returns to its owner's origin.
  transform().localPosition = glm::inverse(owner->transform.rotation()) * world;
}

void BannerStrip::Update() {
  RectTransform* rect = gameObject().GetComponent<RectTransform>();
  const Canvas* canvas = Canvas::Of(gameObject());
  if (!rect || !canvas) return;
  const glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  // The banner height is divided by the canvas scale to get canvas units.
  const float height =
      ads::AnchoredAdaptiveBannerHeight(BannerSlotWidth(screen), Screen::deviceScale()) / canvas->scaleFactor();
  // Without this tolerance the layout would be marked as changed on every update.
  if (std::abs(rect->sizeDelta.y - height) < 0.01f) return;
  rect->sizeDelta.y = height;
  Canvas::LayoutChanged();
}

void CameraLens::Update() {
  Camera* camera = gameObject().GetComponent<Camera>();
  if (!camera || Screen::height() <= 0) return;
  const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
  // 0 up to a square window, 1 from 16:9 on. A 4:3 window gives 0.333 / 0.778 = 0.43, so the
  // default lens is about 32.9 degrees.
  const float wide = std::clamp((aspect - 1.0f) / (16.0f / 9.0f - 1.0f), 0.0f, 1.0f);
  camera->fieldOfView = portraitFieldOfView + (wideFieldOfView - portraitFieldOfView) * wide;
  // From where the camera stands in the world it belongs to, as the town block placed it.
  const glm::vec3 look = target + (wideTarget - target) * wide - transform().localPosition;
  // A target at the camera's own position has no direction to normalize, so the rotation is then
  // left alone.
  if (glm::dot(look, look) > 0) transform().localRotation = glm::quatLookAtLH(glm::normalize(look), glm::vec3(0, 1, 0));
}

}  // namespace cc
