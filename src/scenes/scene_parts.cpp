#include "scenes/scene_parts.h"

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
  return object->AddComponent<Canvas>();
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

}  // namespace cc
