/*
 * Keeps a level's numbers in step between the preferences store, the labels and the upgrade
 * buttons. Awake loads the stored record and picks the scenery, then Start launches the routines
 * that bring cubes and cats, pay an owed bonus and wait for the full house. One table ties every
 * stored key to its field, and both Save and Load walk it. A delivered cube changes the counters
 * first, then the buttons and labels, then the store. A level ends in a fade and a scene load,
 * after which a new manager starts from the store.
 */
#include "game/game_manager.h"

#include <algorithm>
#include <string>

#include "game/prefs_keys.h"
#include "platform/tween.h"
#include "sound/audio_manager.h"

namespace cc {

Ref<GameManager> GameManager::Instance;

void GameManager::Awake() {
  ClaimInstance(Instance);  // the steps below still run for a duplicate

  // Saves from before layout version 4 cannot be read: start over.
  if (keys::version.read() <= 3) {
    PlayerPrefs::DeleteAll();
    // Written after the wipe, which removes this key too; a 4 written first would be lost.
    keys::version.write(4);
  }

  // Comes after the version check, so values of an unreadable layout never reach the fields.
  Load();

  // With no scenery `last` would be -1, and std::clamp with its upper bound below its lower one is
  // undefined.
  if (Scenery.empty()) return;
  // Goes off before the chosen world goes on, so for world 0 the same object ends up active.
  if (Scenery[0]) Scenery[0]->SetActive(false);
  int world = PlayerPrefs::GetInt("current_world", 0);
  // With five sceneries `last` is 4: a stored 5 shows world 4 silently, 7 shows 4 with a warning,
  // and -2 shows 0 with a warning. The store keeps its value in each case.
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
  bool wonBefore = keys::world_index.read() > 0;
  // CheckHouseCompleted sets "bonus_free" to 1 when a house is full, and AddBonus sets it back to
  // 0 as it pays.
  if (wonBefore && keys::bonus_free.read() == 1) StartCoroutine(AddBonus());
  // Replaces the value that Load put here in Awake.
  if (wonBefore) moneyCatBonus = keys::SaturatingMultiply(levelBonus, 3);
  if (AudioManager* audio = AudioManager::instance.get()) {
    audio->Play("truck");
    audio->PlayMusic("music");
  }
}

namespace {

// The record as it is stored, in one list: Save writes every entry but the last, in this order,
// and Load reads them all. "currentcat" is written only where the level ends.
struct Stored {
  // An entry fills one pair, int or float, and leaves the other null. A null `intKey` is how Save
  // and Load know to take the float pair.
  const keys::IntKey* intKey = nullptr;
  int GameManager::*intField = nullptr;
  const keys::FloatKey* floatKey = nullptr;
  float GameManager::*floatField = nullptr;
  constexpr Stored(const keys::IntKey& key, int GameManager::*field) : intKey(&key), intField(field) {}
  constexpr Stored(const keys::FloatKey& key, float GameManager::*field) : floatKey(&key), floatField(field) {}
};

// "currentcat" must stay last, because kSaved cuts off exactly the final entry; a new value to be
// saved goes above it. The keys `timelvl` and `time_price` hold the level and price of the third
// button, `cat3lvl` and `cat3_price`.
const Stored kRecord[] = {
    {keys::money, &GameManager::money},
    {keys::levelbonus, &GameManager::levelBonus},
    {keys::moneycatbonus, &GameManager::moneyCatBonus},
    {keys::cats, &GameManager::cats},
    {keys::cat3, &GameManager::cat3},
    {keys::speed, &GameManager::speed},
    {keys::timelvl, &GameManager::cat3lvl},
    {keys::time, &GameManager::time},
    {keys::catSpeed, &GameManager::catSpeed},
    {keys::cats_price, &GameManager::cats_price},
    {keys::speed_price, &GameManager::speed_price},
    {keys::time_price, &GameManager::cat3_price},
    {keys::house_full, &GameManager::house_full},
    {keys::house_units, &GameManager::house_units},
    {keys::bt1count, &GameManager::bt1count},
    {keys::bt2count, &GameManager::bt2count},
    {keys::bt3count, &GameManager::bt3count},
    {keys::currentcat, &GameManager::currentCat},
};
// 18 entries, so 17 are saved.
constexpr size_t kSaved = std::size(kRecord) - 1;

}  // namespace

void GameManager::Save() {
  // Lives until the function returns, so all the writes of the loop fall into its one transaction.
  PlayerPrefs::Batch batch;
  for (size_t i = 0; i < kSaved; ++i) {
    const Stored& entry = kRecord[i];
    if (!entry.intKey) {
      entry.floatKey->write(this->*entry.floatField);
      continue;
    }
    // The cases below change this copy only, and the field keeps its value because Hire raises it
    // when the cat arrives. With `cats` at 3 and a hire running, 4 is stored while the field stays
    // 3.
    int value = this->*entry.intField;
    // A cat paid for is owned from the payment on: a kill before it arrives brings it in at the
    // next start. Only one hire of each kind runs at a time.
    if (entry.intField == &GameManager::cats && catbuy) value = keys::SaturatingAdd(value, 1, keys::kMaxCats);
    if (entry.intField == &GameManager::cat3 && catbuy3) value = keys::SaturatingAdd(value, 1, keys::kMaxCats);
    if (entry.intField == &GameManager::levelBonus && untripledBonus_) value = *untripledBonus_;
    entry.intKey->write(value);
  }
}

void GameManager::Load() {
  for (const Stored& entry : kRecord) {
    if (entry.intKey)
      this->*entry.intField = entry.intKey->read();
    else
      this->*entry.floatField = entry.floatKey->read();
  }
  UpdateUI();
}

static void setText(const Ref<Text>& label, std::string text) {
  // An empty label reference is skipped, so a scene may leave labels out.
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
  // Read from the store, not from `cats`: during a hire this label already counts the paid cat,
  // while `bt2_level` still shows the old number.
  setText(UI_cats_num, std::to_string(keys::cats.read()));
}

void GameManager::AddHouseUnit() {
  // CheckHouseCompleted polls this counter, so the last cube ends the level without a call from
  // here.
  house_units = keys::SaturatingAdd(house_units, 1, keys::kMaxHouse);
  money = keys::SaturatingAdd(money, 5);
  // Needs the new balance: with a price of 10 and no money, the second cube brings 10 and the
  // button lights up at once.
  UpgradeCheck();
  UpdateUI();
  Save();
}

void GameManager::ResetGame() {
  Time::SetTimeScale(1);  // the map panel may have paused the game
  // With the keys gone, the next scene's Load finds fresh values.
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
  // The speed button is locked while the speed boost runs, the two hiring buttons once their count
  // is at its limit.
  const Row rows[] = {
      {BT1.get(), speed_price, doubleSpeed, false},
      {BT2.get(), cats_price, cats >= keys::kMaxCats, catbuy},
      {BT3.get(), cat3_price, cat3 >= keys::kMaxCats, catbuy3},
  };
  for (const Row& row : rows) {
    if (!row.button) continue;
    GameObject& object = row.button->gameObject();
    GameObject* highlight = object.transform.childCount() > 0 ? object.transform.GetChild(0) : nullptr;
    // A price equal to the money is affordable: at 41 money a price of 41 passes and 42 does not.
    // This test comes before the hiring one, so a button can take the disabled look during a hire.
    if (row.price > money || row.locked) {
      object.transform.localScale = glm::vec3(0.7f);
      row.button->interactable = false;
      if (highlight) highlight->SetActive(false);
    } else if (!row.hiring) {
      // Not reached during a hire, so the button stays disabled, as ActionButton left it, until
      // Hire clears the flag and calls this method again.
      if (highlight) highlight->SetActive(true);
      // Tested before `interactable` is set below, so the punch plays only when the button changes
      // from disabled to enabled, not at every delivery.
      if (!row.button->interactable) Tweens::PunchScale(object, glm::vec3(0.2f), 0.2f, 10, 1.0f);
      row.button->interactable = true;
      object.transform.localScale = glm::vec3(0.8f);
    }
  }
}

Routine GameManager::SceneFadeOut() {
  if (GameObject* fade = FadeGO.get())
    if (auto* tween = fade->GetComponent<AuthoredTween>()) tween->DOPlayBackwards();
  // Gives the fade time to play before the scene goes.
  co_await WaitSeconds{0.6f};
  keys::loading.write(0);
  // Whatever the next level needs must be in the store before this line.
  SceneManager::LoadScene(1);
}

// Passes each public field under its own name; a new one must be added here by hand for the
// visitor to see it. The private end-of-level fields stay out.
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
