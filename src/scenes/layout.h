#pragma once
// Every number the scenes are laid out with, in one place. Screen positions are pixels on the
// 1080 × 1920 reference screen, origin at the centre, y up; world positions are metres.

#include <glm/glm.hpp>

namespace cc::layout {

// Screen: the money bar at the top, the three upgrade buttons along the bottom.
inline constexpr glm::vec3 kMoneyLabel{0, 820, 0};
inline constexpr glm::vec3 kCatsNumLabel{-380, 820, 0};
inline constexpr float kButtonRowY = -760;
inline constexpr float kButtonSpacing = 330;
inline constexpr glm::vec3 kButtonPriceOffset{0, -90, 0};
inline constexpr glm::vec3 kButtonLevelOffset{0, 90, 0};
inline constexpr float kButtonStartScale = 0.7f;  // the disabled look until the first check
inline constexpr glm::vec3 kPopupOffset{0, 300, 0};
inline constexpr glm::vec3 kPlayButton{0, -400, 0};
inline constexpr glm::vec3 kBannerBackground{0, -900, 0};  // behind the bottom banner
inline constexpr glm::vec3 kSettingsButton{440, 820, 0};
inline constexpr glm::vec3 kMoreGamesButton{-440, 600, 0};
inline constexpr glm::vec3 kRibbonOpen{-300, 600, 0};       // the ribbon slides in from the left
inline constexpr float kRibbonClosedX = -900;

// World: the house, the pile of cubes beside it and where cats appear.
inline constexpr glm::vec3 kHouse{0, 0, 0.6f};
inline constexpr glm::vec3 kHouseCounter{0, 0.45f, 0.6f};
inline constexpr glm::vec3 kCubeSpawnPoint{0, 0.5f, -0.6f};
inline constexpr glm::vec3 kCatSpawnPoint{-0.4f, 0, -0.2f};
inline constexpr glm::vec3 kCatSpawnPointButton{0.4f, 0, -0.2f};
inline constexpr glm::vec3 kTeamSpawn{0, 0, -0.9f};

// Sound: effect and music volumes of the sound list.
inline constexpr float kEffectVolume = 0.8f;
inline constexpr float kMusicVolume = 0.5f;

}  // namespace cc::layout
