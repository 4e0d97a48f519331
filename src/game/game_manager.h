#pragma once
// The state of one level of building: the house counter, the money, the three upgrade levels and
// their prices, the cat counts and the flags that lock the buttons while something is under way.
// The game scene is loaded afresh for every level, so a GameManager lives exactly one level;
// whatever must outlive it is in the preferences store.

#include <optional>
#include <vector>

#include "game/prefs_keys.h"
#include "platform/engine.h"

namespace cc {

class GameManager : public Component {
  CC_COMPONENT(GameManager)
 public:
  static Ref<GameManager> Instance;

  Ref<Text> UI_houseCounter;  ///< in the 3D scene: "7/25"
  Ref<Text> UI_money;         ///< "$125"; also the source of the floating bonus texts
  Ref<Text> UI_cats_price;
  Ref<Text> UI_speed_price;
  Ref<Text> UI_time_price;
  Ref<Text> bt1_level;
  Ref<Text> bt2_level;
  Ref<Text> bt3_level;
  Ref<Text> bt3_text;
  Ref<Text> UI_cats_num;
  Ref<Text> UI_LevelBonus;
  Ref<Text> UI_levelbonusX3;
  Template cube;
  Ref<GameObject> cube_spawn_point;
  Template catPrefab;
  Template catFX1;
  Template catFX2;
  Template catFXSpeed;
  Ref<GameObject> catSpawnPoint;
  Ref<GameObject> catSpawnPointButton;
  Ref<GameObject> WorldsUI;
  Ref<GameObject> Tolvane;
  Ref<GameObject> MapCloseButton;
  Ref<Button> BT1;  ///< speed; child 0 is the highlight shown while affordable
  Ref<Button> BT2;  ///< one more cat
  Ref<Button> BT3;  ///< one more carrier
  Template BTFXFeedback;
  Ref<GameObject> FadeGO;
  Template DoubleProfitFlag;
  Ref<GameObject> DoubleProfitButton;
  Ref<GameObject> DoubleSpeedButton;
  Ref<GameObject> NoThanksButton;
  Ref<GameObject> MoneyCat;
  Ref<GameObject> TeamSpawn;
  Template CatTeamPrefab;
  Ref<GameObject> CatTeamButton;
  Template DoubleSpeedFlag;
  std::vector<Ref<GameObject>> targets;
  std::vector<Ref<GameObject>> catsList;  ///< every cat made during this level
  int house_full = 25;
  int house_units = 0;
  int money = 0;
  int cats = 1;
  int cat3 = 0;
  int speed = 1;
  int cat3lvl = 1;
  int levelBonus = 20;
  int moneyCatBonus = 40;
  float time = 3.0f;       ///< seconds a hire takes
  float catSpeed = 0.2f;
  int cats_price = 5;
  int speed_price = 10;
  int cat3_price = 100;
  int bt1count = 2;
  int bt2count = 2;
  int bt3count = 3;
  int currentCat = 0;      ///< cat look, 0 to 15
  std::vector<Ref<GameObject>> Scenery;  ///< one per world
  Ref<GameObject> newCat;
  bool doubleProfit = false;
  bool catbuy = false;
  bool catbuy3 = false;
  bool housecompleted = false;
  int waittime = 0;
  Ref<GameObject> flag;
  Ref<GameObject> flag2;
  bool doubleSpeed = false;

  /// Fills the win popup's bonus labels from the level just finished.
  void SetWinPopUpValues();

  void Awake() override;
  void Start() override;
  void Fields(FieldVisitor& f) override;

  /// Writes the 17 keys of the record in one transaction.
  void Save();
  /// Reads the record (fresh values for absent keys) and rewrites the labels.
  void Load();
  /// Rewrites every label of the level.
  void UpdateUI();
  /// One cube was delivered: +1 unit, +5 money, buttons re-checked, labels, save.
  void AddHouseUnit();
  /// Wipes all progress and reloads the scene.
  void ResetGame();
  /// Sets the three upgrade buttons from money, prices and flags.
  void UpgradeCheck();
  /// A press of an upgrade button: 1 speed, 2 one more cat, 3 one more carrier.
  void ActionButton(int bt);
  /// 0: an ordinary cat at the spawn point; 1: a carrier there; 2, 3: a hired cat or carrier.
  void AddCat(int bt);
  /// The press effect on button 1, 2 or 3.
  void PlayBTFeedback(int bt);
  /// Fades the screen out and loads the game scene again.
  Routine SceneFadeOut();
  /// Goes on to the next level (the win popup's control).
  void NextButton();
  /// Plays this level again from the store.
  void RestartScene();
  /// Shows "+amount" in green under the money label, punched, for 1 s.
  void ShowFloatingBonus(int amount);
  /// Drops the cubes the house still needs at the spawn point.
  Routine SpawnCubes();
  /// Watches for the full house and ends the level.
  Routine CheckHouseCompleted();
  /// Pays the owed level bonus 1.9 s into the level.
  Routine AddBonus();
  /// The owned cats walk in at the start of a level.
  Routine AddCats();
  /// Counts `waittime` down once a second.
  Routine WaitTime();
  Routine FreeCat();
  Routine FreeCat3();
  Routine ButtonCat(int t);
  /// A hire in progress: the slider around `level` fills over `time` seconds, then one more of
  /// `owned` is stored under `key` and arrives as AddCat(bt); `hiring` ends.
  Routine Hire(Ref<Text> level, int& owned, const keys::IntKey& key, int bt, bool& hiring);
  Routine SpeedUpFeedback();

  // ---- Rewarded boosts: the offers ask the shell for a video with a reward item (ads/reward_item.h);
  // a paid video calls back into the reward operations.
  /// The win popup's triple control: a video for item 0, or the decline control when none is ready.
  void PlayRewardVideoX3();
  void PlayRewardVideoDoubleProfit();
  void PlayRewardVideoCatTeam();
  void PlayRewardVideoDoubleSpeed();
  /// Item 1: 30 s in which every delivery pays 5 more, with its marker.
  void DoubleProfitFeedback();
  /// Item 3: ten team cats at `TeamSpawn` 1 s later, each at twice the stored "catSpeed".
  Routine AddCatTeamRoutine();
  void AddCatTeam();
  /// Item 4: 20 s in which every listed cat walks at speed 1 and the speed upgrade is locked.
  void DoubleSpeedFeedback();
  /// Item 2: the money cat's bonus, paid 1.9 s later with a floating text.
  Routine AddMoneyCatBonus();
  void AddMoneyCat();
  /// Shows the offer controls while a video is ready and sends the money cat out; renews itself
  /// on every level after the first.
  Routine CheckRewardedVideoAvailable();
  Routine EndDoubleProfit();
  /// Speed effects on every listed cat every 3 s while double speed runs.
  Routine SpeedRay();
  Routine EndDoubleSpeed();
  /// The speed effect on one cat: above it, following it, for 2 s.
  void ShowSpeedFX(GameObject& cat);

 private:
  /// Stores the whole end of the level at once, as the house completes.
  void CommitLevelEnd();
  /// The level bonus for a level won at map index `worldIndex`: (w × 1.07 + 1) × 30.
  static int LevelBonusFor(int worldIndex);

  /// The map index of the level this manager finished; -1 while building.
  int finishedIndex_ = -1;
  /// While a tripled bonus is not yet paid, the plain one: what a save stores as "levelbonus",
  /// since "x3" is still 1 and the next start triples it again.
  std::optional<int> untripledBonus_;
  /// The bonus owed from the level before is not paid yet.
  bool bonusOwed_ = false;

  /// How every new cat stands: this object's rotation, a quarter turn about the vertical.
  glm::quat catRotation() const;
};

}  // namespace cc
