#pragma once
// The town map's scene content: the map panel with its scroll view of world entries and map
// pieces, the balloon, the win popup, the end popup, the close control and the map button on the
// game screen.

#include "platform/engine.h"

namespace cc {

/// What the rest of the game scene needs of the map. Every object is made under the canvas and
/// owned by the scene.
struct TownMap {
  GameObject* worldsUI;        ///< the map panel, hidden at first
  GameObject* tolvane;         ///< carries the TolvaneController; active, outside the panel
  GameObject* mapCloseButton;  ///< hides the panel and resumes the game
  GameObject* winPopUp;        ///< hidden at first
  Text* levelBonus;            ///< UI_LevelBonus on the win popup
  Text* levelBonusX3;          ///< UI_levelbonusX3 on the win popup
  GameObject* videoX3;         ///< PlayRewardVideoX3, the triple-bonus offer, nothing bound
  GameObject* noThanks;        ///< NoThanksButton, hidden at first, nothing bound
  GameObject* nextButton;      ///< NextButton, the win popup's go-on control, nothing bound
  GameObject* endPopUp;        ///< hidden at first
  GameObject* rateUs;          ///< RateUs on the end popup: the store page, nothing bound
  GameObject* mapButton;       ///< PauseGame: shows the panel and pauses the game
};

/// Builds the map under `canvas`: three worlds of six pieces each (a base, four pieces, the full
/// picture), so five won levels per world and fifteen in all. Call it inside a scene build.
TownMap buildTownMap(GameObject* canvas);

}  // namespace cc
