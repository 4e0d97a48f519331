#include "game/game_manager.h"

#include <algorithm>
#include <string>

#include "platform/tween.h"
#include "sound/audio_manager.h"

namespace cc {

Ref<GameManager> GameManager::Instance;

void GameManager::Awake() {
  ClaimInstance(Instance);  // the steps below still run for a duplicate

  // Saves from before layout version 4 cannot be read: start over.
  if (PlayerPrefs::GetInt("version", 0) <= 3) {
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("version", 4);
  }

  Load();

  if (Scenery.empty()) return;
  if (Scenery[0]) Scenery[0]->SetActive(false);
  int world = PlayerPrefs::GetInt("current_world", 0);
  int last = static_cast<int>(Scenery.size()) - 1;
  // Once the last world is complete the counter stands one past it: the finished town is the last.
  if (world == last + 1) world = last;
  if (world < 0 || world > last) {
    // A damaged save, or a value from a game with more worlds: show the nearest world we have.
    Debug::LogWarning("current_world " + std::to_string(world) + " is out of range; showing world " +
                      std::to_string(std::clamp(world, 0, last)));
    world = std::clamp(world, 0, last);
  }
  if (Scenery[static_cast<size_t>(world)]) Scenery[static_cast<size_t>(world)]->SetActive(true);
}

void GameManager::Start() {
  StartCoroutine(SpawnCubes());
  StartCoroutine(AddCats());
  StartCoroutine(WaitTime());
  StartCoroutine(CheckRewardedVideoAvailable());
  StartCoroutine(CheckHouseCompleted());
  bool wonBefore = PlayerPrefs::GetInt("world_index", 0) > 0;
  if (wonBefore && PlayerPrefs::GetInt("bonus_free", 0) == 1) StartCoroutine(AddBonus());
  if (wonBefore) moneyCatBonus = levelBonus * 3;
  if (AudioManager* audio = AudioManager::instance.get()) {
    audio->Play("truck");
    audio->PlayMusic("music");
  }
}

void GameManager::Save() {
  PlayerPrefs::Batch batch;
  PlayerPrefs::SetInt("money", money);
  PlayerPrefs::SetInt("levelbonus", levelBonus);
  PlayerPrefs::SetInt("moneycatbonus", moneyCatBonus);
  PlayerPrefs::SetInt("cats", cats);
  PlayerPrefs::SetInt("cat3", cat3);
  PlayerPrefs::SetInt("speed", speed);
  PlayerPrefs::SetInt("timelvl", cat3lvl);
  PlayerPrefs::SetFloat("time", time);
  PlayerPrefs::SetFloat("catSpeed", catSpeed);
  PlayerPrefs::SetInt("cats_price", cats_price);
  PlayerPrefs::SetInt("speed_price", speed_price);
  PlayerPrefs::SetInt("time_price", cat3_price);
  PlayerPrefs::SetInt("house_full", house_full);
  PlayerPrefs::SetInt("house_units", house_units);
  PlayerPrefs::SetInt("bt1count", bt1count);
  PlayerPrefs::SetInt("bt2count", bt2count);
  PlayerPrefs::SetInt("bt3count", bt3count);
}

void GameManager::Load() {
  money = PlayerPrefs::GetInt("money", 0);
  levelBonus = PlayerPrefs::GetInt("levelbonus", 20);
  moneyCatBonus = PlayerPrefs::GetInt("moneycatbonus", 40);
  cats = PlayerPrefs::GetInt("cats", 1);
  cat3 = PlayerPrefs::GetInt("cat3", 0);
  speed = PlayerPrefs::GetInt("speed", 1);
  cat3lvl = PlayerPrefs::GetInt("timelvl", 1);
  time = PlayerPrefs::GetFloat("time", 3.0f);
  catSpeed = PlayerPrefs::GetFloat("catSpeed", 0.2f);
  cats_price = PlayerPrefs::GetInt("cats_price", 5);
  speed_price = PlayerPrefs::GetInt("speed_price", 10);
  cat3_price = PlayerPrefs::GetInt("time_price", 100);
  house_full = PlayerPrefs::GetInt("house_full", 25);
  house_units = PlayerPrefs::GetInt("house_units", 0);
  bt1count = PlayerPrefs::GetInt("bt1count", 2);
  bt2count = PlayerPrefs::GetInt("bt2count", 2);
  bt3count = PlayerPrefs::GetInt("bt3count", 3);
  currentCat = PlayerPrefs::GetInt("currentcat", 0);
  if (currentCat < 0 || currentCat >= kCatLooks) {
    // Cat looks are picked by this index; a damaged save must not pick one that is not there.
    Debug::LogWarning("currentcat " + std::to_string(currentCat) + " is out of range; using look 0");
    currentCat = 0;
  }
  UpdateUI();
}

static void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

void GameManager::UpdateUI() {
  setText(UI_money, "$" + std::to_string(money));
  setText(UI_cats_price, "$" + std::to_string(cats_price));
  setText(UI_time_price, "$" + std::to_string(cat3_price));
  setText(UI_speed_price, "$" + std::to_string(speed_price));
  setText(bt1_level, std::to_string(speed));
  setText(bt2_level, std::to_string(cats));
  setText(bt3_level, std::to_string(cat3lvl));
  setText(UI_houseCounter, std::to_string(house_units) + "/" + std::to_string(house_full));
  setText(UI_cats_num, std::to_string(PlayerPrefs::GetInt("cats", 1)));
}

void GameManager::AddHouseUnit() {
  house_units += 1;
  money += 5;
  UpgradeCheck();
  UpdateUI();
  Save();
}

void GameManager::ResetGame() {
  Time::SetTimeScale(1);  // the map panel may have paused the game
  PlayerPrefs::DeleteAll();
  StartCoroutine(SceneFadeOut());
}

void GameManager::UpgradeCheck() {
  struct Row {
    Button* button;
    int price;
    bool locked;  // an extra reason for the disabled look
    bool hiring;  // a hire under way leaves an affordable button as it is
  };
  const Row rows[] = {
      {BT1.get(), speed_price, doubleSpeed, false},
      {BT2.get(), cats_price, false, catbuy},
      {BT3.get(), cat3_price, false, catbuy3},
  };
  for (const Row& row : rows) {
    if (!row.button) continue;
    GameObject& object = row.button->gameObject();
    GameObject* highlight = object.transform.childCount() > 0 ? object.transform.GetChild(0) : nullptr;
    if (row.price > money || row.locked) {
      object.transform.localScale = glm::vec3(0.7f);
      row.button->interactable = false;
      if (highlight) highlight->SetActive(false);
    } else if (!row.hiring) {
      if (highlight) highlight->SetActive(true);
      if (!row.button->interactable) Tweens::PunchScale(object, glm::vec3(0.2f), 0.2f, 10, 1.0f);
      row.button->interactable = true;
      object.transform.localScale = glm::vec3(0.8f);
    }
  }
}

Routine GameManager::SceneFadeOut() {
  if (GameObject* fade = FadeGO.get())
    if (auto* tween = fade->GetComponent<AuthoredTween>()) tween->DOPlayBackwards();
  co_await WaitSeconds{0.6f};
  PlayerPrefs::SetInt("loading", 0);
  SceneManager::LoadScene(1);
}

void GameManager::Fields(FieldVisitor& f) {
  f("UI_houseCounter", UI_houseCounter);
  f("UI_money", UI_money);
  f("UI_cats_price", UI_cats_price);
  f("UI_speed_price", UI_speed_price);
  f("UI_time_price", UI_time_price);
  f("bt1_level", bt1_level);
  f("bt2_level", bt2_level);
  f("bt3_level", bt3_level);
  f("bt3_text", bt3_text);
  f("UI_cats_num", UI_cats_num);
  f("UI_LevelBonus", UI_LevelBonus);
  f("UI_levelbonusX3", UI_levelbonusX3);
  f("cube", cube);
  f("cube_spawn_point", cube_spawn_point);
  f("catPrefab", catPrefab);
  f("catFX1", catFX1);
  f("catFX2", catFX2);
  f("catFXSpeed", catFXSpeed);
  f("catSpawnPoint", catSpawnPoint);
  f("catSpawnPointButton", catSpawnPointButton);
  f("WorldsUI", WorldsUI);
  f("Tolvane", Tolvane);
  f("MapCloseButton", MapCloseButton);
  f("BT1", BT1);
  f("BT2", BT2);
  f("BT3", BT3);
  f("BTFXFeedback", BTFXFeedback);
  f("FadeGO", FadeGO);
  f("DoubleProfitFlag", DoubleProfitFlag);
  f("DoubleProfitButton", DoubleProfitButton);
  f("DoubleSpeedButton", DoubleSpeedButton);
  f("NoThanksButton", NoThanksButton);
  f("MoneyCat", MoneyCat);
  f("TeamSpawn", TeamSpawn);
  f("CatTeamPrefab", CatTeamPrefab);
  f("CatTeamButton", CatTeamButton);
  f("DoubleSpeedFlag", DoubleSpeedFlag);
  f("targets", targets);
  f("catsList", catsList);
  f("house_full", house_full);
  f("house_units", house_units);
  f("money", money);
  f("cats", cats);
  f("cat3", cat3);
  f("speed", speed);
  f("cat3lvl", cat3lvl);
  f("levelBonus", levelBonus);
  f("moneyCatBonus", moneyCatBonus);
  f("time", time);
  f("catSpeed", catSpeed);
  f("cats_price", cats_price);
  f("speed_price", speed_price);
  f("cat3_price", cat3_price);
  f("bt1count", bt1count);
  f("bt2count", bt2count);
  f("bt3count", bt3count);
  f("currentCat", currentCat);
  f("Scenery", Scenery);
  f("newCat", newCat);
  f("doubleProfit", doubleProfit);
  f("catbuy", catbuy);
  f("catbuy3", catbuy3);
  f("housecompleted", housecompleted);
  f("waittime", waittime);
  f("flag", flag);
  f("flag2", flag2);
  f("doubleSpeed", doubleSpeed);
}

}  // namespace cc
