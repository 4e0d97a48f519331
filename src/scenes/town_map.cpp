#include "scenes/town_map.h"

#include <cmath>
#include <iterator>
#include <numbers>
#include <string>

#include "game/map_swipe.h"
#include "game/scroll_to_selected.h"
#include "game/swipe_control.h"
#include "game/tolvane_controller.h"
#include "platform/tween.h"
#include "scenes/art.h"
#include "scenes/layout.h"
#include "scenes/scene_parts.h"

namespace cc {

namespace {

// One balloon picture per balloon step. The n-th won level is step n + 1 and shows step n's
// picture, so step 0 is never shown; the first two worlds have a balloon at every level, the last
// world none (two empty steps, then past the end of the list).
const char* const kBalloonSprites[] = {
    "",
    "balloon_hello",
    "balloon_more_houses",
    "balloon_first_world",
    "balloon_almost",
    "balloon_world_done",
    "balloon_new_world",
    "balloon_keep_going",
    "balloon_big_town",
    "balloon_nearly_there",
    "balloon_world_done",
    "balloon_last_world",
    "",
    "",
};

/// The lock of an entry, with the sideways shake a tap on a locked world replays.
GameObject* makeLock(GameObject* entry) {
  GameObject* lock = &makeImage("Lock", entry, layout::kMapLock, "map_lock")->gameObject();
  const glm::vec2 rest = layout::kMapLock.anchoredPosition;
  AuthoredTween* shake = lock->AddComponent<AuthoredTween>();
  shake->from = 0;
  shake->to = 1;
  shake->duration = layout::kMapLockShakeTime;
  shake->autoPlay = false;
  Ref<GameObject> lockRef = lock;
  shake->apply = [lockRef, rest](float t) {
    if (!lockRef) return;
    float swing = std::sin(t * std::numbers::pi_v<float> * 2 * layout::kMapLockShakeSwings);
    lockRef->transform.localPosition.x = rest.x + layout::kMapLockShake * swing * (1 - t);
  };
  return lock;
}

/// A map piece: hidden (fade amount 1) until the map shows it, with a material of its own.
Ref<Image> makePiece(GameObject* picture, int world, const std::string& part, const RectLayout& layout) {
  Image* piece = makeImage("Piece_w" + std::to_string(world) + "_" + part, picture, layout,
                           "map_w" + std::to_string(world) + "_" + part);
  piece->material = std::make_shared<Material>(Material{.shader = "sprite_fade", .floats = {{"_FadeAmount", 1.0f}}});
  return piece;
}

}  // namespace

TownMap buildTownMap(GameObject* canvas) {
  TownMap map{};
  // Made first, so that the open panel draws over it.
  GameObject* mapButton = &makeButton("PauseGame", canvas, layout::kMapButton, "button_map")->gameObject();
  mapButton->GetComponent<RectTransform>()->SetLandscapeLayout(layout::kLandscapeMapButton);
  GameObject* tolvane = makeObject("Tolvane", canvas, layout::kFill);
  TolvaneController* controller = tolvane->AddComponent<TolvaneController>();
  Ref<TolvaneController> controllerRef = controller;

  // The panel covers the screen and keeps presses from the town beneath.
  GameObject* worldsUI = makeObject("WorldsUI", canvas, layout::kFill);
  worldsUI->GetComponent<RectTransform>()->raycastTarget = true;
  worldsUI->AddComponent<Image>()->sprite = art::sprite("map_background");

  // The scroll view is its own window: its rectangle is the mask the entries are centred in.
  GameObject* view = makeObject("ScrollView", worldsUI, layout::kMapScrollView);
  RectTransform* viewRect = view->GetComponent<RectTransform>();
  // The content's pivot is entry 0's centre, and every entry is pinned there: entry k stands k
  // spacings to its right, and centring entry k moves the content k spacings to the left.
  const float contentWidth = layout::kMapEntrySpacing * TolvaneController::kWorlds + layout::kMapEntrySize.x;
  const glm::vec2 entryAnchor{layout::kMapEntrySize.x / 2 / contentWidth, 0.5f};
  const glm::vec2 contentSize{contentWidth, layout::kMapScrollView.sizeDelta.y};
  GameObject* content = makeObject("Content", view, layout::pinned(layout::kCentre, contentSize, {0, 0}, entryAnchor));
  RectTransform* contentRect = content->GetComponent<RectTransform>();
  ScrollRect* scroll = view->AddComponent<ScrollRect>();
  scroll->content = contentRect;
  scroll->vertical = false;
  view->AddComponent<ScrollToSelected>()->_MaskTransform = viewRect;

  std::vector<Ref<Image>> pieces;
  for (int k = 0; k <= TolvaneController::kWorlds; ++k) {
    const glm::vec2 at{k * layout::kMapEntrySpacing, 0};
    GameObject* entry =
        makeObject("WorldButton" + std::to_string(k), content, layout::pinned(entryAnchor, layout::kMapEntrySize, at));
    entry->AddComponent<Image>()->sprite = art::sprite("map_entry");
    entry->AddComponent<Button>()->onClick.AddListener([controllerRef, k] {
      if (controllerRef) controllerRef->WorldButton(k);
    });

    makeImage("Ribbon", entry, layout::kMapRibbon, "map_ribbon")->gameObject().SetActive(false);
    if (k < TolvaneController::kWorlds) {
      GameObject* picture =
          &makeImage("Picture", entry, layout::kMapPicture, "map_frame_w" + std::to_string(k))->gameObject();
      pieces.push_back(makePiece(picture, k, "base", layout::kFill));
      for (size_t p = 0; p < std::size(layout::kMapPieces); ++p)
        pieces.push_back(makePiece(picture, k, std::to_string(p + 1),
                                   layout::centred(layout::kMapPieceSize, layout::kMapPieces[p])));
      pieces.push_back(makePiece(picture, k, "full", layout::kFill));
    } else {
      makeLabel("Picture", entry, layout::kMapPicture, "THE END", 96);
    }
    // The first world is open from the start; the others open as the one before is completed.
    makeLock(entry)->SetActive(k > 0);
    makeLabel("Title", entry, layout::kMapTitle,
              k < TolvaneController::kWorlds ? "WORLD " + std::to_string(k + 1) : "ALL WORLDS");
  }

  GameObject* balloon = makeObject("CatBallon", worldsUI, layout::kCatBallon);
  makeImage("Cat", balloon, layout::kFill, "balloon_cat");
  GameObject* bubble = makeObject("Balloon", balloon, layout::kBalloon);
  makeImage("Picture", bubble, layout::kFill, "");
  balloon->SetActive(false);

  // The win popup keeps presses off the map under it but not beside it: tapping the current
  // world also goes on once it shows.
  GameObject* winPopUp = &makeImage("WinPopUp", worldsUI, layout::kWinPopUp, "win_popup_panel")->gameObject();
  winPopUp->GetComponent<RectTransform>()->raycastTarget = true;
  winPopUp->GetComponent<RectTransform>()->SetLandscapeLayout(layout::kLandscapeWinPopUp);
  // The popups' own words are in the panels' ink: white letters would vanish on the white card.
  // A title, then the bonus in big figures under its coin, and the tripled bonus over the video
  // that pays it.
  makeLabel("Title", winPopUp, layout::kWinTitle, "HOUSE BUILT!", 84)->color = art::kTitleInk;
  makeImage("Coin", winPopUp, layout::kWinCoin, "coin_icon");
  map.levelBonus = makeLabel("UI_LevelBonus", winPopUp, layout::kWinLevelBonus, "", 120);
  map.levelBonus->color = art::kTitleInk;
  map.levelBonusX3 = makeLabel("UI_levelbonusX3", winPopUp, layout::kWinLevelBonusX3, "", 72);
  map.levelBonusX3->color = art::kTitleInk;
  map.videoX3 = &makeButton("PlayRewardVideoX3", winPopUp, layout::kWinRewardVideoX3, "button_video_x3")->gameObject();
  map.nextButton = &makeButton("NextButton", winPopUp, layout::kWinNextButton, "button_next")->gameObject();
  map.noThanks = &makeButton("NoThanksButton", winPopUp, layout::kWinNoThanks, "button_no_thanks")->gameObject();
  map.noThanks->SetActive(false);
  winPopUp->SetActive(false);

  GameObject* endPopUp = &makeImage("EndPopUp", worldsUI, layout::kEndPopUp, "end_popup_panel")->gameObject();
  endPopUp->GetComponent<RectTransform>()->backdrop = true;
  makeLabel("Text", endPopUp, layout::kEndText, "YOU BUILT ALL\nTHREE WORLDS!", 72)->color = art::kTitleInk;
  map.rateUs = &makeButton("RateUs", endPopUp, layout::kEndRateUs, "button_rate_us")->gameObject();
  endPopUp->SetActive(false);

  Ref<GameObject> panel = worldsUI;
  GameObject* close = &makeButton("MapCloseButton", worldsUI, layout::kMapCloseButton, "button_close")->gameObject();
  close->GetComponent<Button>()->onClick.AddListener([panel, controllerRef] {
    if (panel) panel->SetActive(false);
    if (controllerRef) controllerRef->ContinueGame();
  });
  // A sideways swipe on the open map pages it by one world.
  worldsUI->AddComponent<SwipeControl>();
  MapSwipe* swipe = worldsUI->AddComponent<MapSwipe>();
  swipe->map = controller;
  swipe->scroll = view->GetComponent<ScrollToSelected>();
  worldsUI->SetActive(false);

  mapButton->GetComponent<Button>()->onClick.AddListener([panel, controllerRef] {
    if (panel) panel->SetActive(true);
    if (controllerRef) controllerRef->PauseGame();
  });

  controller->content = content;
  controller->WinPopUp = winPopUp;
  controller->WorldsUI = worldsUI;
  controller->EndPopUp = endPopUp;
  controller->CatBallon = balloon;
  controller->imgs = std::move(pieces);
  for (const char* name : kBalloonSprites) controller->balloon_imgs.push_back(art::sprite(name));
  controller->startValue = layout::kMapRevealStart;
  controller->targetValue = layout::kMapRevealTarget;
  controller->duration = layout::kMapRevealDuration;

  map.worldsUI = worldsUI;
  map.tolvane = tolvane;
  map.mapCloseButton = close;
  map.winPopUp = winPopUp;
  map.endPopUp = endPopUp;
  map.mapButton = mapButton;
  return map;
}

}  // namespace cc
