// The end of a level: the watch for the full house, the win popup's bonus, the reload for the
// next level and the bonus paid at its start.

#include <optional>
#include <string>

#include "game/game_manager.h"
#include "game/prefs_keys.h"
#include "game/tolvane_controller.h"
#include "platform/tween.h"
#include "sound/audio_manager.h"

namespace cc {

Routine GameManager::CheckHouseCompleted() {
  co_await WaitSeconds{0.5f};
  // A house already full when the level loads waits for the bonus owed from the level before, so
  // that payout and this level's end never write over each other.
  while (house_units < house_full || bonusOwed_) co_await WaitSeconds{0.5f};

  if (AudioManager* audio = AudioManager::instance.get()) audio->FadeOut("music", 2);
  housecompleted = true;
  Debug::LogWarning("HOUSE COMPLETED!");
  CommitLevelEnd();

  co_await WaitSeconds{0.7f};
  co_await WaitSeconds{static_cast<float>(waittime)};

  if (WorldsUI) WorldsUI->SetActive(true);
  PlayEffect("harp");
  TolvaneController* map = Tolvane ? Tolvane->GetComponent<TolvaneController>() : nullptr;
  if (map) map->CenterScrollToWorld();
  if (MapCloseButton) MapCloseButton->SetActive(false);
  SetWinPopUpValues();
  if (map) map->LevelUp();

  currentCat = currentCat + 1 > 15 ? 0 : currentCat + 1;
  keys::currentcat.write(currentCat);
}

// Everything the end of this level will store is worked out now and committed as one
// transaction: the empty house of the next size, the bonus owed (from the map index of the level
// just won, as the win popup shows it) and the map counters that LevelUp will advance a few
// seconds later. Written piecemeal, a process killed between the steps restarted the same level
// with an empty house and no bonus.
void GameManager::CommitLevelEnd() {
  finishedIndex_ = keys::world_index.read();
  if (finishedIndex_ <= 10) house_full = keys::SaturatingAdd(house_full, 20, keys::kMaxHouse);
  house_units = 0;
  levelBonus = LevelBonusFor(finishedIndex_);
  TolvaneController* map = Tolvane ? Tolvane->GetComponent<TolvaneController>() : nullptr;
  const std::optional<TolvaneController::Step> step = map ? map->NextStep() : std::nullopt;

  PlayerPrefs::Batch batch;
  Save();
  keys::bonus_free.write(1);
  keys::mapbutton.write(0);
  if (step) {
    keys::current_world.write(step->current_world);
    keys::world_index.write(step->index);
    keys::balloon_index.write(step->balloon_index);
  }
}

int GameManager::LevelBonusFor(int worldIndex) {
  // Single precision at every step, truncated: 2 gives 94, 10 gives 351.
  float w = static_cast<float>(worldIndex);
  return static_cast<int>((w * 1.07f + 1.0f) * 30.0f);
}

void GameManager::SetWinPopUpValues() {
  // After the level's end has been committed the store already holds the next index; the popup
  // shows the bonus of the level just won.
  levelBonus = LevelBonusFor(finishedIndex_ >= 0 ? finishedIndex_ : keys::world_index.read());
  keys::levelbonus.write(levelBonus);
  if (UI_LevelBonus) UI_LevelBonus->text = std::to_string(levelBonus);
  if (UI_levelbonusX3) UI_levelbonusX3->text = std::to_string(keys::SaturatingMultiply(levelBonus, 3));
}

void GameManager::NextButton() { StartCoroutine(SceneFadeOut()); }

void GameManager::RestartScene() { StartCoroutine(SceneFadeOut()); }

Routine GameManager::AddBonus() {
  // The owed amount is settled now, tripled when a video paid for it. The store keeps "x3" = 1
  // and the plain bonus until the money is paid, so a kill before the payout pays it tripled on
  // the next start, once.
  if (keys::x3.read() == 1) {
    untripledBonus_ = levelBonus;
    levelBonus = keys::SaturatingMultiply(levelBonus, 3);
  }
  const int owed = levelBonus;
  bonusOwed_ = true;
  co_await WaitSeconds{1.0f};
  PlayEffect("cash");
  ShowFloatingBonus(owed);
  co_await WaitSeconds{0.9f};
  money = keys::SaturatingAdd(money, owed);
  untripledBonus_.reset();
  bonusOwed_ = false;
  {
    // The bonus is paid, and saved, with the money it brings.
    PlayerPrefs::Batch batch;
    Save();
    keys::bonus_free.write(0);
    keys::x3.write(0);
  }
  UpdateUI();
  UpgradeCheck();
}

void GameManager::ShowFloatingBonus(int amount) {
  Text* source = UI_money.get();
  if (!source) return;
  // A copy of the money label, hung under it.
  GameObject& label = source->gameObject();
  GameObject* copy = GameObject::Create(label.name, &label);
  RectTransform::Of(*copy);
  copy->transform.localScale = label.transform.localScale;
  copy->transform.SetPosition(label.transform.position() + glm::vec3(0, -45, 0));
  Text* text = copy->AddComponent<Text>();
  text->fontSize = source->fontSize;
  text->worldSpace = source->worldSpace;
  text->color = {0, 1, 0, 1};
  text->text = "+" + std::to_string(amount);
  Tweens::PunchScale(*copy, glm::vec3(0.3f, 0.3f, 0), 0.5f, 5, 1.0f);
  Destroy(copy, 1.0f);
}

}  // namespace cc
