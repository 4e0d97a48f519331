#include "app/test_ad_screen.h"

#include <algorithm>

#include "engine/draw_list.h"
#include "platform/application.h"

namespace cc {

namespace {

// The close control, in canvas units of the reference screen: a wide pill away from the corner,
// large enough for a thumb.
constexpr glm::vec2 kCloseSize{240.0f, 110.0f};
constexpr float kCloseMargin = 48.0f;

bool inside(glm::vec4 box, glm::vec2 p) { return p.x >= box.x && p.x <= box.z && p.y >= box.y && p.y <= box.w; }

}  // namespace

glm::vec4 TestAdScreen::closeControl(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const float s = canvasScale(width, height);
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  return {w - (kCloseMargin + kCloseSize.x) * s, h - (kCloseMargin + kCloseSize.y) * s, w - kCloseMargin * s,
          h - kCloseMargin * s};
}

bool TestAdScreen::pointer(LocalAdsSdk& sdk, Input::PointerPhase phase, glm::vec2 screenPixel) {
  if (!sdk.adOpen()) {
    armed_ = false;
    return false;
  }
  const bool onClose = inside(closeControl(Screen::width(), Screen::height()), screenPixel);
  switch (phase) {
    case Input::PointerPhase::Down:
      armed_ = onClose;
      break;
    case Input::PointerPhase::Move:
      break;
    case Input::PointerPhase::Up:
      if (armed_ && onClose) sdk.close();
      armed_ = false;
      break;
  }
  return true;
}

bool TestAdScreen::key(LocalAdsSdk& sdk, std::string_view name) {
  // Quitting and muting are the app's, not the game's: they work over an ad too.
  if (!sdk.adOpen() || name == "ctrl+q" || name == "ctrl+m") return false;
  if (name == "escape") sdk.close();
  return true;
}

}  // namespace cc
