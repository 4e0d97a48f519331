#include "scenes/scene_parts.h"

#include <algorithm>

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
  if (action) action();
}

}  // namespace cc

namespace cc {

void SwitchLook::Update() {
  const Animator* animator = gameObject().GetComponent<Animator>();
  Image* image = gameObject().GetComponent<Image>();
  if (!animator || !image) return;
  const int on = animator->state() == "Switch On" ? 1 : 0;
  if (on == shown_) return;
  shown_ = on;
  image->sprite = art::sprite(on ? "switch" : "switch_off");
}

void CameraLens::Update() {
  Camera* camera = gameObject().GetComponent<Camera>();
  if (!camera || Screen::height() <= 0) return;
  const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
  const float wide = std::clamp((aspect - 1.0f) / (16.0f / 9.0f - 1.0f), 0.0f, 1.0f);
  camera->fieldOfView = portraitFieldOfView + (wideFieldOfView - portraitFieldOfView) * wide;
  // From where the camera stands in the world it belongs to, as the town block placed it.
  const glm::vec3 look = target + (wideTarget - target) * wide - transform().localPosition;
  if (glm::dot(look, look) > 0) transform().localRotation = glm::quatLookAtLH(glm::normalize(look), glm::vec3(0, 1, 0));
}

}  // namespace cc
