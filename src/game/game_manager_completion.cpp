// The end of a level: the watch for the full house, the win popup's bonus, the reload for the
// next level and the bonus paid at its start.

#include <string>

#include "game/game_manager.h"
#include "game/tolvane_controller.h"
#include "platform/tween.h"
#include "sound/audio_manager.h"

namespace cc {

Routine GameManager::CheckHouseCompleted() {
  // A house that was full at load ends here after half a second, before SpawnCubes wakes at 3 s
  // and tests `housecompleted`.
  co_await WaitSeconds{0.5f};
  while (house_units < house_full) co_await WaitSeconds{0.5f};

  if (AudioManager* audio = AudioManager::instance.get()) audio->FadeOut("music", 2);
  // From here on ActionButton sells nothing more.
  housecompleted = true;
  Debug::LogWarning("HOUSE COMPLETED!");
  PlayerPrefs::SetInt("house_units", 0);
  PlayerPrefs::SetInt("bonus_free", 1);
  // A house of 25 is followed by one of 45.
  if (PlayerPrefs::GetInt("world_index", 0) <= 10) house_full += 20;
  house_units = 0;
  // Runs after both house numbers have changed, so the store holds the next house, empty: 0 of 45.
  Save();
  PlayerPrefs::SetInt("mapbutton", 0);

  co_await WaitSeconds{0.7f};
  // A hire sets `waittime` to 6 and WaitTime counts it down, so the popup holds back for a cat
  // still on its way.
  co_await WaitSeconds{static_cast<float>(waittime)};

  if (WorldsUI) WorldsUI->SetActive(true);
  PlayEffect("harp");
  TolvaneController* map = Tolvane ? Tolvane->GetComponent<TolvaneController>() : nullptr;
  if (map) map->CenterScrollToWorld();
  if (MapCloseButton) MapCloseButton->SetActive(false);
  // Uses "world_index" as it stands before LevelUp runs.
  SetWinPopUpValues();
  if (map) map->LevelUp();

  currentCat = currentCat + 1 > 15 ? 0 : currentCat + 1;
  // Written here because Save leaves this key out. After look 15 comes 0.
  PlayerPrefs::SetInt("currentcat", currentCat);
}

void GameManager::SetWinPopUpValues() {
  float w = static_cast<float>(PlayerPrefs::GetInt("world_index", 0));
  // Truncated: index 0 gives 30, index 1 gives 62 (from 62.1).
  levelBonus = static_cast<int>((w * 1.07f + 1.0f) * 30.0f);
  // Stored separately, since the Save at completion ran before this value existed.
  PlayerPrefs::SetInt("levelbonus", levelBonus);
  if (UI_LevelBonus) UI_LevelBonus->text = std::to_string(levelBonus);
  if (UI_levelbonusX3) UI_levelbonusX3->text = std::to_string(3 * levelBonus);
}

void GameManager::NextButton() { StartCoroutine(SceneFadeOut()); }

void GameManager::RestartScene() { StartCoroutine(SceneFadeOut()); }

Routine GameManager::AddBonus() {
  if (PlayerPrefs::GetInt("x3", 0) == 1) {
    levelBonus *= 3;
    // Cleared so that a later start does not triple again.
    PlayerPrefs::SetInt("x3", 0);
  }
  co_await WaitSeconds{1.0f};
  PlayEffect("cash");
  ShowFloatingBonus(levelBonus);
  co_await WaitSeconds{0.9f};
  money += levelBonus;
  PlayerPrefs::SetInt("bonus_free", 0);
  UpdateUI();
  UpgradeCheck();
}

void GameManager::ShowFloatingBonus(int amount) {
  Text* source = UI_money.get();
  // Only the display is lost; callers add the money themselves.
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
  // Outlasts the punch of 0.5 s.
  Destroy(copy, 1.0f);
}

}  // namespace cc
