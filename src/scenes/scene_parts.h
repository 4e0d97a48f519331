#pragma once
// The small pieces the scenes are put together from: placed objects, labels, images, buttons.

#include <functional>
#include <string>

#include "platform/engine.h"

namespace cc {

/// An empty object at a local position under `parent` (null: the scene root).
GameObject* makeObject(const std::string& name, GameObject* parent, glm::vec3 position);
/// A picture showing `sprite`.
Image* makeImage(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& sprite);
/// A text label, `fontSize` in pixels on the 1080-wide screen.
Text* makeLabel(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& text,
                float fontSize = 48);
/// A pressable picture.
Button* makeButton(const std::string& name, GameObject* parent, glm::vec3 position, const std::string& sprite);

/// What a panel's show animation calls: `action` runs each time its object is shown (not when the
/// scene starts with it hidden).
class OnShown : public Component {
  CC_COMPONENT(OnShown)
 public:
  std::function<void()> action;
  void OnEnable() override;
};

}  // namespace cc
