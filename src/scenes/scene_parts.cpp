#include "scenes/scene_parts.h"

#include "scenes/art.h"

namespace cc {

GameObject* makeObject(const std::string& name, GameObject* parent, glm::vec3 position) {
  GameObject* object = GameObject::Create(name, parent);
  object->transform.localPosition = position;
  return object;
}

Image* makeImage(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& sprite) {
  Image* image = makeObject(name, parent, position)->AddComponent<Image>();
  image->sprite = art::sprite(sprite);
  return image;
}

Text* makeLabel(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& text,
                float fontSize) {
  Text* label = makeObject(name, parent, position)->AddComponent<Text>();
  label->text = text;
  label->fontSize = fontSize;
  return label;
}

Button* makeButton(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& sprite) {
  return makeImage(name, parent, position, sprite)->gameObject().AddComponent<Button>();
}

}  // namespace cc
