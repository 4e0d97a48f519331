#pragma once
// The online services' part of the game scene: the cross-promotion feed and its three button
// containers, the rating popup with its control in the settings panel, the daily gift button, the
// gallery page with its social links and share button, the visitor-counter pings and the
// analytics start-up.

#include "platform/engine.h"

namespace cc {

struct OnlineUiParents {
  GameObject* canvas = nullptr;        ///< the screen canvas
  GameObject* settingsMenu = nullptr;  ///< the settings panel
  GameObject* ribbon = nullptr;        ///< the cross-promotion ribbon
};

/// The full-screen online popups, which the scene orders over the panels they open from.
struct OnlineUi {
  GameObject* rateUs = nullptr;   ///< the rating popup's root (its backdrop, star panel and form)
  GameObject* gallery = nullptr;  ///< the gallery page
};

/// Builds the online objects under the given parents and binds their controls.
OnlineUi buildOnlineUi(const OnlineUiParents& parents);

}  // namespace cc
