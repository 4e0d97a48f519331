#pragma once
// Every number the scenes are laid out with, in one place. Screen positions are pixels on the
// 1080 × 1920 reference screen, origin at the centre, y up; world positions are metres.

#include <glm/glm.hpp>

namespace cc::layout {

// Screen: the money bar at the top, the three upgrade buttons along the bottom.
inline constexpr glm::vec3 kMoneyLabel{0, 820, 0};
inline constexpr glm::vec3 kMoneyIcon{-230, 822, 0};  // the coin left of the money
inline constexpr glm::vec3 kCatsNumLabel{-380, 820, 0};
inline constexpr float kButtonRowY = -660;  // the cards stand clear of the banner strip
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

// World: the pile in the middle, the house beside it with its door toward the pile, and where
// cats appear. A level's cubes spread ±0.3 m across and ±0.005 m per house unit along the pile
// (±1.225 m for the largest house, 245 units), so the ground runs well past that and the house
// stands clear of it to the side. A fresh cat walks 0.2 m/s and carries a cube 0.45 to 1 m: one
// delivery every 5 to 10 s, and a first house of 25 units takes a few minutes with the first
// upgrades bought.
inline constexpr glm::vec3 kGroundCenter{0.2f, 0, 0};
inline constexpr glm::vec2 kGroundSize{2.2f, 3.0f};
inline constexpr float kGroundThickness = 0.02f;
inline constexpr glm::vec3 kHouse{0.75f, 0, 0};
inline constexpr float kHouseSide = 0.3f;       // outer walls, square
inline constexpr float kWallThickness = 0.02f;
inline constexpr float kWallHeight = 0.15f;
inline constexpr float kDoorWidth = 0.12f;      // the opening in the wall toward the pile (-x)
inline constexpr glm::vec3 kHouseInside{0.22f, 0.1f, 0.22f};  // the trigger volume a delivery needs
inline constexpr glm::vec3 kHouseCounter{0.75f, 0.38f, 0};  // clear of the finished roof
inline constexpr glm::vec3 kCubeSpawnPoint{0, 0.4f, 0};
inline constexpr float kCubeSide = 0.03f;
inline constexpr float kCubeMass = 0.05f;
inline constexpr glm::vec3 kCatSpawnPoint{-0.6f, 0, -0.3f};
inline constexpr glm::vec3 kCatSpawnPointButton{0.45f, 0, -0.4f};
inline constexpr glm::vec3 kTeamSpawn{-0.6f, 0, 0.5f};
// The money cat walks in from off screen on the right to sit beside the pile, and goes back there
// if nobody taps it within its patience.
inline constexpr glm::vec3 kMoneyCatHome{1.2f, 0, -1.3f};
inline constexpr glm::vec3 kMoneyCatTarget{0.42f, 0, -0.5f};
inline constexpr glm::vec3 kMoneyCatTargetVolume{0.02f, 0.02f, 0.02f};  // inside the seated cat: taps reach the cat
inline constexpr float kMoneyCatSpeed = 0.3f;
inline constexpr float kMoneyCatPatience = 30;  // seconds from walking out to going home
inline constexpr glm::vec3 kMoneyBag{0, 0.09f, 0};
inline constexpr int kMaxCats = 128;
// The walkable mesh's voxel: 1 cm keeps the 12 cm door 8 cells wide once the cats' 2 cm radius is
// taken off both sides, and builds in a quarter of the time 5 mm takes on this ground.
inline constexpr float kNavCellSize = 0.01f;  // owned, hired and a team of ten, with room to spare
inline constexpr float kCatRadius = 0.02f;
inline constexpr float kCatHeight = 0.05f;
inline constexpr glm::vec3 kCatBody{0.04f, 0.05f, 0.06f};
inline constexpr glm::vec3 kCarryPoint{0, 0.07f, 0};
// The camera looks down the yard from the cats' side (the house at the top of the portrait
// screen, its door toward the camera), about 40° down and from a little to the right, with a
// narrow 35° lens so the toy town reads without distortion.
inline constexpr glm::vec3 kCameraTarget{0.12f, 0, -0.05f};
inline constexpr glm::vec3 kCamera{-2.1f, 1.93f, -0.64f};
inline constexpr float kCameraFieldOfView = 35;

// Sound: effect and music volumes of the sound list.
inline constexpr float kEffectVolume = 0.8f;
inline constexpr float kMusicVolume = 0.5f;

// ---- Town map ---------------------------------------------------------------------------------
// The map panel covers the screen: a horizontal scroll view whose content holds one entry per
// world and one for the finished game, side by side; the win popup and the balloon over it.
inline constexpr glm::vec3 kMapScrollView{0, 60, 0};
inline constexpr glm::vec2 kMapViewSize{1080, 1300};
inline constexpr float kMapEntrySpacing = 900;  // entry k stands k × this right of entry 0
inline constexpr glm::vec2 kMapEntrySize{820, 1100};
inline constexpr glm::vec3 kMapRibbon{0, 480, 0};
inline constexpr glm::vec3 kMapTitle{0, -500, 0};
inline constexpr glm::vec3 kMapLock{0, 0, 0};
inline constexpr float kMapLockShake = 30;        // pixels either way
inline constexpr float kMapLockShakeTime = 0.5f;  // seconds
inline constexpr int kMapLockShakeSwings = 3;
// The four pieces between a world's base and its full picture, one per quarter of the picture.
inline constexpr glm::vec3 kMapPieces[] = {{-190, 240, 0}, {190, 240, 0}, {-190, -240, 0}, {190, -240, 0}};
// A reveal: the fade amount starts at 1 (hidden) and eases toward 0 (shown) over 1.5 s.
inline constexpr float kMapRevealStart = 1.0f;
inline constexpr float kMapRevealTarget = 0.0f;
inline constexpr float kMapRevealDuration = 1.5f;
inline constexpr glm::vec3 kMapCloseButton{430, 860, 0};
inline constexpr glm::vec3 kMapButton{440, 600, 0};  // on the game screen, below the settings button
inline constexpr glm::vec3 kCatBallon{-320, -560, 0};
inline constexpr glm::vec3 kBalloon{0, 260, 0};       // above the cat
inline constexpr glm::vec3 kWinPopUp{0, 0, 0};
inline constexpr glm::vec3 kWinLevelBonus{0, 120, 0};
inline constexpr glm::vec3 kWinLevelBonusX3{0, -20, 0};
inline constexpr glm::vec3 kWinRewardVideoX3{0, -200, 0};
inline constexpr glm::vec3 kWinNextButton{0, -360, 0};
inline constexpr glm::vec3 kWinNoThanks{0, -480, 0};

// The markers of running boosts, top left and top right under the money bar.
inline constexpr glm::vec3 kDoubleProfitFlag{-380, 680, 0};
inline constexpr glm::vec3 kDoubleSpeedFlag{380, 680, 0};
inline constexpr glm::vec3 kDoubleProfitButton{-400, 400, 0};
inline constexpr glm::vec3 kDoubleSpeedButton{400, 400, 0};
inline constexpr glm::vec3 kCatTeamButton{400, 200, 0};
// The continue panel: its ring, the watch control and the decline control below it.
inline constexpr glm::vec3 kContinueRing{0, 200, 0};
inline constexpr glm::vec3 kContinueButton{0, -150, 0};
inline constexpr glm::vec3 kContinueNoThanks{0, -320, 0};

}  // namespace cc::layout
