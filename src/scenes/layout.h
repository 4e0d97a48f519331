#pragma once
// Every number the scenes are laid out with, in one place. Screen layouts are in canvas units
// (engine/canvas.h); world positions are metres.

#include <glm/glm.hpp>

#include "engine/rect.h"

namespace cc::layout {

// ---- Screen -----------------------------------------------------------------------------------
// Controls are laid out on the 1080 × 1920 reference canvas (engine/canvas.h): sizes and offsets
// in canvas units, anchored to the edge or the point of their parent they belong to, so a taller
// or a landscape screen moves them with their edge. The top bar holds the money (left), the level
// (centre) and the settings gear (right); the offers stand at the left edge; the upgrade cards sit
// side by side above the banner's strip at the bottom; popups are centred.

inline constexpr glm::vec2 kCentre{0.5f, 0.5f};
inline constexpr glm::vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
inline constexpr glm::vec2 kLeft{0, 0.5f}, kRight{1, 0.5f};
inline constexpr glm::vec2 kBottomLeft{0, 0}, kBottom{0.5f, 0};

/// Pinned to one point of the parent: `size` canvas units, the pivot `at` canvas units from it.
constexpr RectLayout pinned(glm::vec2 anchor, glm::vec2 size, glm::vec2 at, glm::vec2 pivot = kCentre) {
  return RectLayout{
      .anchorMin = anchor, .anchorMax = anchor, .pivot = pivot, .sizeDelta = size, .anchoredPosition = at};
}
/// Pinned to the parent's centre.
constexpr RectLayout centred(glm::vec2 size, glm::vec2 at = {0, 0}) { return pinned(kCentre, size, at); }
/// Stretched over the whole parent.
inline constexpr RectLayout kFill{.anchorMin = {0, 0}, .anchorMax = {1, 1}, .pivot = kCentre, .sizeDelta = {0, 0}};

inline constexpr float kTopBarHeight = 200;
// The banner's strip at the reference scale, which the cards stand above: the tallest adaptive
// banner (90 dp at the reference 2.625 pixels a dp is 236 units), which a wide window gets; a
// narrower one is lower, and the banner's backdrop is only as tall as the banner (BannerStrip).
inline constexpr float kBannerHeight = 240;

// Top bar and what hangs under it: the boost markers beside the money.
inline constexpr RectLayout kMoneyLabel = pinned(kTopLeft, {440, 110}, {60, -70}, {0, 0.5f});
// The cat count under the money, after a small cat's head that says what the number counts.
inline constexpr RectLayout kCatsIcon = pinned(kTopLeft, {64, 64}, {92, -150});
inline constexpr RectLayout kCatsNumLabel = pinned(kTopLeft, {96, 60}, {126, -150}, {0, 0.5f});
inline constexpr RectLayout kSettingsButton = pinned(kTopRight, {150, 150}, {-100, -kTopBarHeight / 2});
inline constexpr RectLayout kDoubleProfitFlag = pinned(kTopLeft, {100, 100}, {110, -kTopBarHeight - 70});
inline constexpr RectLayout kDoubleSpeedFlag = pinned(kTopLeft, {100, 100}, {230, -kTopBarHeight - 70});

// The offers, stacked at the left edge; more games at the right edge with its ribbon sliding out
// from under that edge.
inline constexpr glm::vec2 kOfferSize{170, 170};
// The stack stands high enough that the lowest offer keeps a clear gap above the map button.
inline constexpr RectLayout kDoubleProfitButton = pinned(kLeft, kOfferSize, {115, 400});
inline constexpr RectLayout kDoubleSpeedButton = pinned(kLeft, kOfferSize, {115, 200});
inline constexpr RectLayout kCatTeamButton = pinned(kLeft, kOfferSize, {115, 0});
// The right edge's column leaves a gap over the yard where the money cat sits (the daily gift below
// it), so a tap on the cat reaches it; the open ribbon reaches from the offers' column to the
// more-games button and covers neither.
inline constexpr RectLayout kMoreGamesButton = pinned(kRight, kOfferSize, {-115, 330});
inline constexpr RectLayout kDailyReward = pinned(kRight, {170, 240}, {-115, -120});
inline constexpr float kRibbonWidth = 670;
inline constexpr float kRibbonOpenX = -200;            // beside the more-games button
inline constexpr float kRibbonClosedX = kRibbonWidth;  // its own width past the right edge
inline constexpr RectLayout kRibbon = pinned(kRight, {kRibbonWidth, 300}, {kRibbonClosedX, 330}, {1, 0.5f});

// The upgrade cards along the bottom, above the banner; each card's parts from the card's centre.
inline constexpr glm::vec2 kButtonSize{320, 380};
inline constexpr float kButtonRowY = kBannerHeight + 10;  // the cards' lower edge
inline constexpr float kButtonSpacing = 340;
constexpr RectLayout upgradeCard(float x) { return pinned(kBottom, kButtonSize, {x, kButtonRowY}, {0.5f, 0}); }
inline constexpr RectLayout kButtonName = centred({300, 60}, {0, 142});
inline constexpr float kButtonNameSize = 44;
inline constexpr RectLayout kButtonIcon = centred({170, 170}, {0, 40});
inline constexpr RectLayout kButtonLevel = centred({280, 56}, {0, -75});
inline constexpr RectLayout kButtonPrice = centred({280, 64}, {0, -140});
inline constexpr float kButtonStartScale = 0.7f;  // the disabled look until the first check
// The map button, above the cards on the left and below the lowest offer.
inline constexpr RectLayout kMapButton = pinned(kBottomLeft, {160, 160}, {120, kButtonRowY + kButtonSize.y + 90});
inline constexpr RectLayout kBannerBackground{
    .anchorMin = {0, 0}, .anchorMax = {1, 0}, .pivot = {0.5f, 0}, .sizeDelta = {0, kBannerHeight}};

// The landscape arrangement (engine/canvas.h: a canvas at least 2400 × 1500 units): the top bar as
// in portrait; the offers stand lower at the left edge, under the boost markers, with the map
// button below them; the upgrade cards are a column at the right, beside the edge's column of more
// games and the daily gift, which keep their portrait places; the banner takes the middle of the
// bottom edge only, as wide as the portrait canvas, so both columns reach down past it and the
// yard fills the height between.
inline constexpr RectLayout kLandscapeDoubleProfitButton = pinned(kLeft, kOfferSize, {115, 250});
inline constexpr RectLayout kLandscapeDoubleSpeedButton = pinned(kLeft, kOfferSize, {115, 50});
inline constexpr RectLayout kLandscapeCatTeamButton = pinned(kLeft, kOfferSize, {115, -150});
inline constexpr RectLayout kLandscapeMapButton = pinned(kBottomLeft, {160, 160}, {120, 300});
inline constexpr float kLandscapeCardsX = -420;  // the column's centre from the right edge
inline constexpr float kLandscapeCardSpacing = 400;
/// Card `row` of the column: 0 at the top.
constexpr RectLayout landscapeUpgradeCard(int row) {
  return pinned(kRight, kButtonSize, {kLandscapeCardsX, kLandscapeCardSpacing * static_cast<float>(1 - row)});
}
inline constexpr RectLayout kLandscapeBannerBackground = pinned(kBottom, {1080, kBannerHeight}, {0, 0}, {0.5f, 0});

// Transient messages and the start screen.
inline constexpr RectLayout kMessagePopup = centred({860, 160}, {0, 300});
// The title screen: the name over the sky, the cat on the yard between, a big PLAY below.
inline constexpr RectLayout kTitle = centred({1000, 240}, {0, 560});
inline constexpr RectLayout kTagline = centred({1000, 80}, {0, 400});
inline constexpr RectLayout kPlayButton = centred({600, 210}, {0, -520});
inline constexpr float kTitleSize = 190;
inline constexpr float kTaglineSize = 54;
inline constexpr float kPlaySize = 100;
// The title cat stands on the yard's sand, seen from a little above and in front, turning slowly
// so that its whole coat shows.
inline constexpr glm::vec3 kTitleCat{-0.2f, 0, 0.35f};
inline constexpr glm::vec3 kTitleCamera{-0.62f, 0.13f, 0.35f};
inline constexpr glm::vec3 kTitleCameraTarget{-0.2f, 0.06f, 0.35f};
inline constexpr float kTitleCatTurn = 25;  // degrees a second

// Popups, centred over a dim backdrop. The settings panel: its title with the close control on
// the right and the debug panel's hidden opener on the left; a row for each choice, its name on
// the left and its switch (or the quality's arrows round the level) on the right; then the links
// and quitting, two cards a row; then the strip of our games, inside the card. The card stands a
// little above the middle so that all of it stays clear of the banner's strip.
inline constexpr RectLayout kSettingsPanel = centred({900, 1440}, {0, 100});
// The landscape canvas above the banner is shorter than the card with its games strip: drawn at
// kLandscapeSettingsScale, it stands in the middle of what the banner leaves.
inline constexpr RectLayout kLandscapeSettingsPanel = centred({900, 1440}, {0, 90});
inline constexpr float kLandscapeSettingsScale = 0.82f;
inline constexpr RectLayout kSettingsTitle = centred({600, 110}, {0, 630});
inline constexpr RectLayout kSettingsClose = centred({130, 130}, {370, 640});
inline constexpr RectLayout kOpenDebugControl = centred({200, 160}, {-350, 630});  // shows nothing
inline constexpr float kSettingsRowY[] = {480, 340, 200, 60};  // sound, vibration, full screen, quality
inline constexpr RectLayout settingsRowName(float y) { return centred({420, 100}, {-190, y}); }
inline constexpr RectLayout settingsRowSwitch(float y) { return centred({220, 110}, {250, y}); }
inline constexpr RectLayout kSoundSwitch = settingsRowSwitch(kSettingsRowY[0]);
inline constexpr RectLayout kVibrateSwitch = settingsRowSwitch(kSettingsRowY[1]);
inline constexpr RectLayout kFullScreenSwitch = settingsRowSwitch(kSettingsRowY[2]);
inline constexpr RectLayout kQualityDown = centred({110, 110}, {110, kSettingsRowY[3]});
inline constexpr RectLayout kQualityValue = centred({150, 100}, {240, kSettingsRowY[3]});
inline constexpr RectLayout kQualityUp = centred({110, 110}, {370, kSettingsRowY[3]});
inline constexpr RectLayout settingsCard(int column, int row) {
  return centred({380, 120}, {column == 0 ? -200.0f : 200.0f, -120.0f - 150.0f * static_cast<float>(row)});
}
inline constexpr RectLayout kSettingsGamesStrip = centred({860, 270}, {0, -510});
inline constexpr RectLayout kPrivacyPolicyButton = settingsCard(0, 1);
inline constexpr RectLayout kExitAppButton = settingsCard(1, 1);
inline constexpr RectLayout kRateUsPanel = centred({900, 1000});
// The boot splash: the sky stretches over any window, the cat keeps its shape above the middle,
// and the bar fills along its track.
inline constexpr RectLayout kLoadingCat = centred({480, 480}, {0, 320});
inline constexpr RectLayout kLoadingTrack = pinned(kBottom, {820, 56}, {0, 300});
inline constexpr RectLayout kLoadingBar = pinned(kBottom, {800, 40}, {0, 300});
inline constexpr RectLayout kPausedText = centred({900, 200});
// The debug readout's two lines: frames per second above, the quality level below.
inline constexpr RectLayout kFpsText = pinned(kTop, {300, 64}, {0, -38});
inline constexpr RectLayout kQualityText = pinned(kBottom, {300, 64}, {0, 38});
// The continue panel: its ring, the watch control and the decline control below it.
inline constexpr RectLayout kContinuePanel = centred({900, 1100});
inline constexpr RectLayout kContinueRing = centred({420, 420}, {0, 200});
inline constexpr RectLayout kContinueButton = centred({620, 160}, {0, -150});
inline constexpr RectLayout kContinueNoThanks = centred({480, 110}, {0, -320});
// Play darkens the start scene before the game loads: about 99 % dark after the fade's 0.8 s.
inline constexpr float kStartFadeRate = 6;
inline constexpr float kStartFadeSeconds = 0.8f;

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
inline constexpr glm::vec3 kHouseCounter{0.75f, 0.46f, 0};  // clear of the finished roof and the level bar
// The level's progress bar hangs under the house counter, in metres from it: the "Level 3"
// caption, then the bar with its house icon at the left end and the "7/25" text on it.
inline constexpr glm::vec3 kLevelBar{0, -0.13f, 0};
inline constexpr glm::vec3 kLevelCaption{0, 0.055f, 0};
inline constexpr glm::vec3 kLevelBarIcon{0.03f, 0, -0.125f};  // the screen's right of the bar, as the camera looks
inline constexpr glm::vec2 kLevelBarSize{0.2f, 0.036f};      // metres, the bar's track and fill
inline constexpr glm::vec2 kLevelBarIconSize{0.06f, 0.06f};  // metres, the map icon where the filling bar leads
inline constexpr float kLevelCaptionSize = 0.05f;
inline constexpr float kLevelBarTextSize = 0.04f;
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
// A 16:9 window has the top bar above the yard and the banner's slot below it, the controls in
// columns at the sides: the yard from the house counter down to the cats' walk fills the height
// between with a narrower lens turned a little toward the house.
inline constexpr float kCameraWideFieldOfView = 30;
inline constexpr glm::vec3 kCameraWideTarget = kCameraTarget + glm::vec3(0.12f, 0, 0);

// Sound: effect and music volumes of the sound list.
inline constexpr float kEffectVolume = 0.8f;
inline constexpr float kMusicVolume = 0.5f;

// ---- Town map ---------------------------------------------------------------------------------
// The map panel covers the screen: a horizontal scroll view whose content holds one entry per
// world and one for the finished game, side by side; the win popup and the balloon over it.
inline constexpr RectLayout kMapScrollView{.anchorMin = {0, 0.5f},
                                           .anchorMax = {1, 0.5f},
                                           .pivot = kCentre,
                                           .sizeDelta = {0, 1300},
                                           .anchoredPosition = {0, 60}};
inline constexpr float kMapEntrySpacing = 900;  // entry k stands k × this right of entry 0
inline constexpr glm::vec2 kMapEntrySize{820, 1100};
inline constexpr RectLayout kMapRibbon = centred({600, 120}, {0, 480});
inline constexpr RectLayout kMapPicture = centred({760, 960});
inline constexpr RectLayout kMapTitle = centred({700, 60}, {0, -518});  // between the frame and the entry's edge
inline constexpr RectLayout kMapLock = centred({200, 200});
inline constexpr float kMapLockShake = 30;        // canvas units either way
inline constexpr float kMapLockShakeTime = 0.5f;  // seconds
inline constexpr int kMapLockShakeSwings = 3;
// The four pieces between a world's base and its full picture, one per quarter of the picture.
inline constexpr glm::vec2 kMapPieceSize{380, 480};
inline constexpr glm::vec2 kMapPieces[] = {{-190, 240}, {190, 240}, {-190, -240}, {190, -240}};
// A reveal: the fade amount starts at 1 (hidden) and eases toward 0 (shown) over 1.5 s.
inline constexpr float kMapRevealStart = 1.0f;
inline constexpr float kMapRevealTarget = 0.0f;
inline constexpr float kMapRevealDuration = 1.5f;
inline constexpr RectLayout kMapCloseButton = pinned(kTopRight, {140, 140}, {-100, -kTopBarHeight / 2});
inline constexpr RectLayout kCatBallon = pinned(kBottomLeft, {220, 220}, {220, 400});
inline constexpr RectLayout kBalloon = centred({360, 200}, {0, 260});  // above the cat
inline constexpr RectLayout kWinPopUp = centred({900, 1200});
// On the landscape canvas the popup stands level with the world entries, clear of the banner.
inline constexpr RectLayout kLandscapeWinPopUp = centred({900, 1200}, kMapScrollView.anchoredPosition);
inline constexpr RectLayout kWinTitle = centred({820, 120}, {0, 470});
inline constexpr RectLayout kWinCoin = centred({170, 170}, {0, 310});
inline constexpr RectLayout kWinLevelBonus = centred({700, 140}, {0, 140});
inline constexpr RectLayout kWinLevelBonusX3 = centred({700, 100}, {0, -30});
inline constexpr RectLayout kWinRewardVideoX3 = centred({620, 150}, {0, -200});
inline constexpr RectLayout kWinNextButton = centred({520, 130}, {0, -360});
inline constexpr RectLayout kWinNoThanks = centred({420, 100}, {0, -480});
inline constexpr RectLayout kEndPopUp = centred({900, 900});
inline constexpr RectLayout kEndText = centred({820, 300});
inline constexpr RectLayout kEndRateUs = centred({520, 130}, {0, -300});  // below the end popup's text

}  // namespace cc::layout
