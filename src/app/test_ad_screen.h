#pragma once
// The face of the local ads SDK's full-screen test ads, shared by the window's picture and the
// input: where the close control stands and what a press on an open ad does. An open ad covers
// the whole game, so while one is open the game sees no pointer and no key.

#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/input.h"
#include "services/local_ads_sdk.h"

namespace cc {

class TestAdScreen {
 public:
  /// The close control of an open full-screen ad on a back buffer of `width` × `height` pixels:
  /// left, bottom, right, top in pixels from the bottom-left corner, in the top-right corner and
  /// as large next to the controls as on the 1080 × 1920 reference. [Limit: >= 1 each]
  static glm::vec4 closeControl(int width, int height);

  /// For Input::Cover, with the screen as `Screen` reports it: while `sdk` has an ad open, takes
  /// every pointer event; a press on the close control that is released on it closes the ad (a
  /// rewarded video closed so before its end pays nothing). Takes nothing when no ad is open.
  bool pointer(LocalAdsSdk& sdk, Input::PointerPhase phase, glm::vec2 screenPixel);
  /// For Input::Cover: while an ad is open, takes every key but quitting and muting (Ctrl+Q,
  /// Ctrl+M); Escape closes the ad, as the back key does on a phone.
  bool key(LocalAdsSdk& sdk, std::string_view name);

 private:
  bool armed_ = false;  // the pointer went down on the close control and has not come up
};

}  // namespace cc
