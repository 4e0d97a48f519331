#pragma once
// The small pieces the screens are put together from: placed controls, labels, images, buttons.
// Each gets a RectTransform laid out in its parent (scenes/layout.h has the layouts).

#include <functional>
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
/// A screen-space canvas at the scene root, for the 1080 × 1920 reference layout and the
/// landscape arrangement (engine/canvas.h).
Canvas* makeCanvas(const std::string& name);

/// What a panel's show animation calls: `action` runs each time its object is shown (not when the
/// scene starts with it hidden).
class OnShown : public Component {
  CC_COMPONENT(OnShown)
 public:
  std::function<void()> action;
  void OnEnable() override;
};

/// A switch drawn as its animator's state: "switch" while it is in "Switch On", "switch_off" in any
/// other state.
class SwitchLook : public Component {
  CC_COMPONENT(SwitchLook)
 public:
  void Update() override;

 private:
  int shown_ = -1;  // 1 on, 0 off, -1 not drawn yet
};

/// A world-space label kept whole on the screen, on an object of its own under the thing it
/// labels: while that thing is off the screen the label hides (by its alpha, so its text stays as
/// the game set it), and while the thing is on screen but near the edge the label moves in just
/// far enough to be read whole. The money cat's bonus walks in from beyond the edge and sits near
/// it, and a number cut by the edge ("27" of "270") would be read wrong.
/// [Limit: the label's width is judged from its length at `advance` ems a character, which holds
/// for the digits of the game's faces]
class WholeLabelOnScreen : public Component {
  CC_COMPONENT(WholeLabelOnScreen)
 public:
  float advance = 0.7f;  ///< ems, a character's width and the margin it is judged with
  void Update() override;
};

/// The banner's backdrop along the bottom edge: as tall as the banner the ad manager asks for on
/// the screen as it is now (an adaptive banner's height follows its slot's width), so that no
/// empty band shows above the banner.
class BannerStrip : public Component {
  CC_COMPONENT(BannerStrip)
 public:
  void Update() override;
};

/// The town camera's lens for the window's shape. The yard is framed for portrait; a wider window
/// shows it with its top bar and its cards taking the same share of the height, so the yard fits
/// a narrower lens there and the cats read larger. Portrait and narrower windows keep
/// `portraitFieldOfView` and look at `target`; from square to 16:9 the lens narrows evenly to
/// `wideFieldOfView` and the camera turns evenly to look at `wideTarget`, which keeps the house
/// counter under the window's top edge. The camera stays where it stands.
class CameraLens : public Component {
  CC_COMPONENT(CameraLens)
 public:
  float portraitFieldOfView = 35;    ///< degrees, vertical
  float wideFieldOfView = 30;        ///< degrees, vertical, at 16:9 and wider
  glm::vec3 target{0.0f};            ///< world point in the middle of a portrait window, metres
  glm::vec3 wideTarget{0.0f};        ///< world point in the middle of a 16:9 window, metres
  void Update() override;
};

}  // namespace cc
