#include "scenes/town_map.h"

#include <cmath>
#include <iterator>
#include <numbers>
#include <string>

#include "game/scroll_to_selected.h"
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

RectTransform* makeRect(GameObject* object, glm::vec2 size) {
  RectTransform* rect = object->AddComponent<RectTransform>();
  rect->sizeDelta = size;
  return rect;
}

/// The lock of an entry, with the sideways shake a tap on a locked world replays.
GameObject* makeLock(GameObject* entry) {
  GameObject* lock = &makeImage("Lock", entry, layout::kMapLock, "map_lock")->gameObject();
  AuthoredTween* shake = lock->AddComponent<AuthoredTween>();
  shake->from = 0;
  shake->to = 1;
  shake->duration = layout::kMapLockShakeTime;
  shake->autoPlay = false;
  Ref<GameObject> lockRef = lock;
  shake->apply = [lockRef](float t) {
    if (!lockRef) return;
    float swing = std::sin(t * std::numbers::pi_v<float> * 2 * layout::kMapLockShakeSwings);
    lockRef->transform.localPosition.x = layout::kMapLock.x + layout::kMapLockShake * swing * (1 - t);
  };
  return lock;
}

/// A map piece: hidden (fade amount 1) until the map shows it, with a material of its own.
Ref<Image> makePiece(GameObject* picture, int world, const std::string& part, glm::vec3 position) {
  Image* piece = makeImage("Piece_w" + std::to_string(world) + "_" + part, picture, position,
                           "map_w" + std::to_string(world) + "_" + part);
  piece->material = std::make_shared<Material>(Material{.shader = "sprite_fade", .floats = {{"_FadeAmount", 1.0f}}});
  return piece;
}

}  // namespace

TownMap buildTownMap(GameObject* canvas) {
  TownMap map{};
  // Made first, so that the open panel draws over it.
  GameObject* mapButton = &makeButton("PauseGame", canvas, layout::kMapButton, "button_map")->gameObject();
  GameObject* tolvane = GameObject::Create("Tolvane", canvas);
  TolvaneController* controller = tolvane->AddComponent<TolvaneController>();
  Ref<TolvaneController> controllerRef = controller;

  GameObject* worldsUI = GameObject::Create("WorldsUI", canvas);
  worldsUI->AddComponent<Image>()->sprite = art::sprite("map_background");

  // The scroll view is its own window: its rectangle is the mask the entries are centred in.
  GameObject* view = makeObject("ScrollView", worldsUI, layout::kMapScrollView);
  RectTransform* viewRect = makeRect(view, layout::kMapViewSize);
  GameObject* content = makeObject("Content", view, {0, 0, 0});
  const float contentWidth = layout::kMapEntrySpacing * TolvaneController::kWorlds + layout::kMapEntrySize.x;
  RectTransform* contentRect = makeRect(content, {contentWidth, layout::kMapViewSize.y});
  contentRect->pivot = {layout::kMapEntrySize.x / 2 / contentRect->sizeDelta.x, 0.5f};
  view->AddComponent<ScrollRect>()->content = contentRect;
  view->AddComponent<ScrollToSelected>()->_MaskTransform = viewRect;

  std::vector<Ref<Image>> pieces;
  for (int k = 0; k <= TolvaneController::kWorlds; ++k) {
    GameObject* entry = makeObject("WorldButton" + std::to_string(k), content, {k * layout::kMapEntrySpacing, 0, 0});
    makeRect(entry, layout::kMapEntrySize);
    entry->AddComponent<Image>()->sprite = art::sprite("map_entry");
    entry->AddComponent<Button>()->onClick.AddListener([controllerRef, k] {
      if (controllerRef) controllerRef->WorldButton(k);
    });

    makeImage("Ribbon", entry, layout::kMapRibbon, "map_ribbon")->gameObject().SetActive(false);
    if (k < TolvaneController::kWorlds) {
      GameObject* picture = &makeImage("Picture", entry, {0, 0, 0}, "map_frame_w" + std::to_string(k))->gameObject();
      pieces.push_back(makePiece(picture, k, "base", {0, 0, 0}));
      for (size_t p = 0; p < std::size(layout::kMapPieces); ++p)
        pieces.push_back(makePiece(picture, k, std::to_string(p + 1), layout::kMapPieces[p]));
      pieces.push_back(makePiece(picture, k, "full", {0, 0, 0}));
    } else {
      makeLabel("Picture", entry, {0, 0, 0}, "THE END", 96);
    }
    // The first world is open from the start; the others open as the one before is completed.
    makeLock(entry)->SetActive(k > 0);
    makeLabel("Title", entry, layout::kMapTitle,
              k < TolvaneController::kWorlds ? "WORLD " + std::to_string(k + 1) : "ALL WORLDS");
  }

  GameObject* balloon = makeObject("CatBallon", worldsUI, layout::kCatBallon);
  makeImage("Cat", balloon, {0, 0, 0}, "balloon_cat");
  GameObject* bubble = makeObject("Balloon", balloon, layout::kBalloon);
  makeImage("Picture", bubble, {0, 0, 0}, "");
  balloon->SetActive(false);

  GameObject* winPopUp = &makeImage("WinPopUp", worldsUI, layout::kWinPopUp, "win_popup_panel")->gameObject();
  map.levelBonus = makeLabel("UI_LevelBonus", winPopUp, layout::kWinLevelBonus, "");
  map.levelBonusX3 = makeLabel("UI_levelbonusX3", winPopUp, layout::kWinLevelBonusX3, "");
  map.videoX3 = &makeButton("PlayRewardVideoX3", winPopUp, layout::kWinRewardVideoX3, "button_video_x3")->gameObject();
  map.nextButton = &makeButton("NextButton", winPopUp, layout::kWinNextButton, "button_next")->gameObject();
  map.noThanks = &makeButton("NoThanksButton", winPopUp, layout::kWinNoThanks, "button_no_thanks")->gameObject();
  map.noThanks->SetActive(false);
  winPopUp->SetActive(false);

  GameObject* endPopUp = &makeImage("EndPopUp", worldsUI, {0, 0, 0}, "end_popup_panel")->gameObject();
  makeLabel("Text", endPopUp, {0, 0, 0}, "YOU BUILT ALL THREE WORLDS!", 56);
  endPopUp->SetActive(false);

  Ref<GameObject> panel = worldsUI;
  GameObject* close = &makeButton("MapCloseButton", worldsUI, layout::kMapCloseButton, "button_close")->gameObject();
  close->GetComponent<Button>()->onClick.AddListener([panel, controllerRef] {
    if (panel) panel->SetActive(false);
    if (controllerRef) controllerRef->ContinueGame();
  });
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
