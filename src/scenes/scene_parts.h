#pragma once
// The small pieces the screens are put together from: placed controls, labels, images, buttons.
// Each gets a RectTransform laid out in its parent (scenes/layout.h has the layouts).

#include <string>

#include "platform/engine.h"

namespace cc {

/// An empty control laid out under `parent` (null: the scene root).
GameObject* makeObject(const std::string& name, GameObject* parent, const RectLayout& layout);
/// A picture showing `sprite`.
Image* makeImage(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& sprite);
/// A text label, `fontSize` in canvas units.
Text* makeLabel(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& text,
                float fontSize = 48);
/// A pressable picture.
Button* makeButton(const std::string& name, GameObject* parent, const RectLayout& layout, const std::string& sprite);
/// A screen-space canvas at the scene root, for the 1080 × 1920 reference layout.
Canvas* makeCanvas(const std::string& name);

}  // namespace cc
