#pragma once
// The user-interface object model: text labels (on screen or placed in the 3D scene), buttons,
// images with a fill amount, and sliders. Drawing is the renderer's business; these hold state.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"
#include "engine/material.h"
#include "engine/scene.h"

namespace cc {

/// A piece of text. `worldSpace` labels stand in the 3D scene, the others on the screen.
class Text : public Component {
  CC_COMPONENT(Text)
 public:
  std::string text;       ///< UTF-8
  FontHandle font;        ///< null: the renderer's default face
  glm::vec4 color{1.0f};  ///< red, green, blue, alpha; 0 to 1
  float fontSize = 36;    ///< canvas units (pixels of the 1080 × 1920 canvas); metres when worldSpace
  bool worldSpace = false;
  void Fields(FieldVisitor& f) override;
};

/// Listeners called in the order they were added.
struct ButtonEvent {
  std::vector<std::function<void()>> listeners;
  void AddListener(std::function<void()> fn) { listeners.push_back(std::move(fn)); }
  void RemoveAllListeners() { listeners.clear(); }
  void Invoke() const {
    auto copy = listeners;  // a listener may change the list
    for (auto& fn : copy) fn();
  }
};

/// A pressable control. Its look (scale) is the object's local scale.
class Button : public Component {
  CC_COMPONENT(Button)
 public:
  bool interactable = true;
  ButtonEvent onClick;
  /// A press by the player: refused (false) while hidden, disabled or not interactable.
  bool Press();
  void Fields(FieldVisitor& f) override;
};

/// How an image shows a fill amount below 1: a bar growing from the left, or a ring's arc
/// clockwise from the top.
enum class FillMethod { Horizontal, Radial360 };

/// A picture; `fillAmount` shows only that share of it (progress bars).
class Image : public Component {
  CC_COMPONENT(Image)
 public:
  SpriteHandle sprite;    ///< null: nothing is drawn
  glm::vec4 color{1.0f};
  float fillAmount = 1.0f;  ///< 0 to 1; values above 1 draw as full
  FillMethod fillMethod = FillMethod::Horizontal;
  /// Metres: a picture of this size stands in the world at its object's place, facing the camera
  /// upright, under every canvas (as a world label does). Zero: a canvas picture, sized by its
  /// RectTransform.
  glm::vec2 worldSize{0.0f};
  /// What the picture is drawn with; null for the plain sprite shader. May be shared with other
  /// pictures: give this one a copy before changing a value for it alone.
  std::shared_ptr<Material> material;
  void Fields(FieldVisitor& f) override;
};

/// A bar between `minValue` and `maxValue`, drawn across its rectangle: the track whole, the
/// handle centred on the value (its travel inset by half its width, so that it stays on the track)
/// and the fill from the left edge to the handle's centre. Track and fill are nine-sliced (their
/// borders keep their size); the handle is a square as high as the rectangle times `handleScale`
/// (at most as wide as the rectangle). A null picture is not drawn.
class Slider : public Component {
  CC_COMPONENT(Slider)
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  float value = 0.0f;  ///< drawn clamped to minValue..maxValue
  SpriteHandle track, fill, handle;
  float handleScale = 1.0f;  ///< [Limit: >= 0]
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
