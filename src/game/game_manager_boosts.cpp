// What rewarded videos buy during a level: the offers that ask for them, the boosts they pay for,
// the routine that shows the offers while a video is ready, and the money cat's bonus.

#include <string>

#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

bool hasVideo() { return VelmoraManager::Instance && VelmoraManager::Instance->HasVideo(); }

void showRewardVideo(RewardItem item) {
  if (VelmoraManager::Instance) VelmoraManager::Instance->ShowRewardVideo(toInt(item));
}

void show(const Ref<GameObject>& object) {
  if (GameObject* o = object.get()) o->SetActive(true);
}

}  // namespace

void GameManager::PlayRewardVideoX3() {
  if (hasVideo())
    showRewardVideo(RewardItem::TripledBonus);
  else
    show(NoThanksButton);
}

// The other offers ask even with no video ready: the ad manager then tells the player itself.
void GameManager::PlayRewardVideoDoubleProfit() { showRewardVideo(RewardItem::DoubleProfit); }
void GameManager::PlayRewardVideoCatTeam() { showRewardVideo(RewardItem::CatTeam); }
void GameManager::PlayRewardVideoDoubleSpeed() { showRewardVideo(RewardItem::DoubleSpeed); }

Routine GameManager::CheckRewardedVideoAvailable() {
  co_await WaitSeconds{4.0f};
  if (hasVideo()) {
    show(DoubleProfitButton);
    if (!doubleSpeed) show(DoubleSpeedButton);
    show(CatTeamButton);
  }
  if (keys::world_index.read() <= 0) {
    // The first level checks once more for the money cat and then leaves the player alone.
    co_await WaitSeconds{60.0f};
  } else {
    co_await WaitSeconds{static_cast<float>(Random::Range(10, 30))};
    StartCoroutine(CheckRewardedVideoAvailable());
  }
  // Once tapped or gone home, the money cat is gone for the rest of the level.
  if (hasVideo() && MoneyCat) MoneyCat->SetActive(true);
}

void GameManager::DoubleProfitFeedback() {
  PlayEffect("doubleprofit");
  StartCoroutine(EndDoubleProfit());
  doubleProfit = true;
  flag = Instantiate(DoubleProfitFlag);
}

// A second reward while the boost runs adds its own end, so the boost ends with the first one;
// each end removes the marker the field holds then, which leaves an older marker until the level
// ends.
Routine GameManager::EndDoubleProfit() {
  co_await WaitSeconds{30.0f};
  doubleProfit = false;
  Destroy(flag, 2.0f);
  StartCoroutine(CheckRewardedVideoAvailable());
}

void GameManager::AddCatTeam() { StartCoroutine(AddCatTeamRoutine()); }

Routine GameManager::AddCatTeamRoutine() {
  co_await WaitSeconds{1.0f};
  glm::vec3 at = TeamSpawn ? TeamSpawn->transform.position() : transform().position();
  float speed = 2 * keys::catSpeed.read();
  for (int i = 0; i < 10; ++i) {
    GameObject* cat = Instantiate(CatTeamPrefab, at, catRotation());
    if (auto* controller = cat->GetComponent<CatController>()) controller->catSpeed = speed;
  }
}

void GameManager::ShowSpeedFX(GameObject& cat) {
  GameObject* fx = Instantiate(catFXSpeed, cat.transform.position() + glm::vec3(0, 0.25f, 0), transform().rotation());
  fx->transform.SetParent(&cat);
  Destroy(fx, 2.0f);
}

void GameManager::DoubleSpeedFeedback() {
  doubleSpeed = true;
  if (BT1) BT1->interactable = false;
  for (Ref<GameObject>& ref : catsList) {
    GameObject* cat = ref.get();
    if (!cat) continue;
    if (auto* controller = cat->GetComponent<CatController>()) controller->SetBoostSpeed(1);
    ShowSpeedFX(*cat);
  }
  PlayEffect("speedup");
  StartCoroutine(EndDoubleSpeed());
  StartCoroutine(SpeedRay());
  flag2 = Instantiate(DoubleSpeedFlag);
}

Routine GameManager::SpeedRay() {
  while (doubleSpeed) {
    co_await WaitSeconds{3.0f};
    for (Ref<GameObject>& ref : catsList)
      if (GameObject* cat = ref.get()) ShowSpeedFX(*cat);
  }
}

Routine GameManager::EndDoubleSpeed() {
  co_await WaitSeconds{20.0f};
  for (Ref<GameObject>& ref : catsList) {
    GameObject* cat = ref.get();
    if (!cat) continue;
    if (auto* controller = cat->GetComponent<CatController>()) controller->SetBoostSpeed(catSpeed);
    ShowSpeedFX(*cat);
  }
  if (BT1) BT1->interactable = true;
  doubleSpeed = false;
  Destroy(flag2, 2.0f);
  StartCoroutine(CheckRewardedVideoAvailable());
}

void GameManager::AddMoneyCat() { StartCoroutine(AddMoneyCatBonus()); }

Routine GameManager::AddMoneyCatBonus() {
  co_await WaitSeconds{1.0f};
  PlayEffect("cash");
  ShowFloatingBonus(moneyCatBonus);
  co_await WaitSeconds{0.9f};
  money = keys::SaturatingAdd(money, moneyCatBonus);
  UpdateUI();
  UpgradeCheck();
  // The payment is saved with the money, as every bonus is.
  Save();
}

}  // namespace cc
