#include "app/autoplay.h"

#include <string>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "game/tolvane_controller.h"
#include "services/local_ads_sdk.h"
#include "shell/velmora_manager.h"

namespace cc {

namespace {

/// The named button when it shows and takes presses.
Button* live(Runtime& rt, const char* name) {
  GameObject* object = rt.findObject(name, false);
  Button* button = object ? object->GetComponent<Button>() : nullptr;
  return button && button->isActiveAndEnabled() && button->interactable ? button : nullptr;
}

bool videoReady() { return VelmoraManager::Instance && VelmoraManager::Instance->HasVideo(); }

bool tapOn(GameObject& object) {
  Camera* camera = Camera::main();
  if (!camera || !object.activeInHierarchy()) return false;
  glm::vec3 screen = camera->WorldToScreenPoint(object.transform.position());
  return screen.z > 0 && Input::Tap({screen.x, screen.y});
}

}  // namespace

void Autoplay::step(Runtime& rt, LocalAdsSdk* ads) {
  if (rt.time() < next_) return;
  next_ = rt.time() + period_;
  ++round_;

  if (ads) {
    if (ads->openFormat() == LocalAdsSdk::Format::Interstitial && ads->close()) ++adsClosed;
    if (ads->adOpen()) return;  // a video plays: nothing to press behind it
  }

  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (GameObject* loading = shell->LoadingCanvas.get(); loading && loading->activeInHierarchy()) return;

  GameManager* gm = GameManager::Instance.get();
  if (!gm) {
    // The title screen: play, as a player would.
    if (Button* play = live(rt, "LoadGame"); play && play->Press()) ++presses;
    return;
  }

  // The win popup, once it shows: the tripled bonus when a video is ready, else go on.
  if (decided_ != gm) {
    if (Button* x3 = live(rt, "PlayRewardVideoX3"); x3 && videoReady() && x3->Press()) {
      ++videosAsked;
      decided_ = gm;
      return;
    }
    if (Button* next = live(rt, "NextButton"); next && next->Press()) {
      decided_ = gm;
      return;
    }
  }
  // The last world done: the map's final entry shows the end popup.
  if (GameObject* tolvane = gm->Tolvane.get()) {
    auto* map = tolvane->GetComponent<TolvaneController>();
    if (map && map->worldup && map->current_world >= TolvaneController::kWorlds) {
      if (GameObject* end = map->EndPopUp.get(); end && !end->activeSelf())
        if (Button* last = live(rt, "WorldButton3")) last->Press();
      return;
    }
  }
  if (gm->housecompleted) return;

  if (takeOffers(rt, *gm)) return;

  // The cheapest upgrade it can afford.
  struct Offer {
    const char* name;
    int price;
  };
  const Offer offers[] = {{"BT1", gm->speed_price}, {"BT2", gm->cats_price}, {"BT3", gm->cat3_price}};
  const Offer* best = nullptr;
  for (const Offer& offer : offers) {
    if (!live(rt, offer.name) || offer.price > gm->money) continue;
    if (!best || offer.price < best->price) best = &offer;
  }
  if (Button* b = best ? live(rt, best->name) : nullptr; b && b->Press()) ++presses;

  // Now and then a cat gets a tap, as a player would for the burst of speed.
  if (round_ % 7 == 0) {
    for (Ref<GameObject>& ref : gm->catsList) {
      GameObject* cat = ref.get();
      if (!cat || !cat->activeInHierarchy()) continue;
      if (tapOn(*cat)) ++taps;
      break;
    }
  }
}

// One video at a time: each offer is taken when it is not running already, the cat team once a
// level, the money cat whenever it is out.
bool Autoplay::takeOffers(Runtime& rt, GameManager& gm) {
  if (!videoReady() || rt.time() < nextVideo_) return false;
  auto asked = [&] {
    ++videosAsked;
    nextVideo_ = rt.time() + videoGap;
    return true;
  };
  if (GameObject* cat = gm.MoneyCat.get(); cat && cat->activeInHierarchy() && tapOn(*cat)) return asked();
  auto take = [&](const char* name) {
    Button* offer = live(rt, name);
    return offer && offer->Press() && asked();
  };
  if (!gm.doubleProfit && take("DoubleProfitButton")) return true;
  if (!gm.doubleSpeed && take("DoubleSpeedButton")) return true;
  if (teamTaken_ != &gm && take("CatTeamButton")) {
    teamTaken_ = &gm;
    return true;
  }
  return false;
}

}  // namespace cc
