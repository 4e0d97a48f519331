/*
 * Loads the game level over an in-memory store and checks what the GameManager reads from it,
 * writes back and shows on its labels and buttons. Tests seed the store, call load(), act on the
 * manager through its fields and methods, then compare fields, widgets and stored keys. Seeding
 * has to come before load(), because stored numbers are read and held to their ranges there. The
 * later tests feed in damaged or extreme values and expect limits instead of wrapped numbers.
 */
#include "game/game_manager.h"

#include <limits>

#include "game_fixture.h"

namespace cc {
namespace {

using GameManagerTest = GameFixture;

TEST_F(GameManagerTest, SaveWritesTheSeventeenKeysOfTheRecordAndNotTheCatLook) {
  load();
  GameManager* gm = GameManager::Instance.get();
  gm->money = 125;
  gm->cat3lvl = 4;
  gm->cat3_price = 321;
  gm->currentCat = 9;
  gm->Save();
  // Empties the store between two saves, so the keys found afterwards come from a single Save()
  // and not from loading. It also shows that Save() writes values that have not changed since the
  // last one.
  store().deleteAll();
  gm->Save();
  std::vector<std::string> keys;
  for (auto& [key, value] : store().all()) keys.push_back(key);
  // The comparison includes the order, which is by byte value: capitals sort before small letters,
  // so "catSpeed" precedes "cats".
  EXPECT_EQ(keys, (std::vector<std::string>{"bt1count", "bt2count", "bt3count", "cat3", "catSpeed", "cats",
                                            "cats_price", "house_full", "house_units", "levelbonus", "money",
                                            "moneycatbonus", "speed", "speed_price", "time", "time_price",
                                            "timelvl"}));
  // The keys differ from the field names: cat3lvl is stored as "timelvl" and cat3_price as
  // "time_price".
  EXPECT_EQ(store().getInt("timelvl", 0), 4);
  EXPECT_EQ(store().getInt("time_price", 0), 321);
  EXPECT_FLOAT_EQ(store().getFloat("catSpeed", 0), 0.2f);
}

TEST_F(GameManagerTest, EveryDeliveryAddsAUnitAndFiveMoneyAndSaves) {
  load();
  GameManager* gm = GameManager::Instance.get();
  // Three deliveries at 5 each make the 15 checked below.
  for (int i = 0; i < 3; ++i) gm->AddHouseUnit();
  EXPECT_EQ(gm->house_units, 3);
  EXPECT_EQ(gm->money, 15);
  EXPECT_EQ(gm->UI_houseCounter->text, "3/25");
  EXPECT_EQ(gm->UI_money->text, "$15");
  EXPECT_EQ(store().getInt("house_units", 0), 3);
  EXPECT_EQ(store().getInt("money", 0), 15);
  // $15 affords BT1 ($10) and BT2 ($5), not BT3 ($100).
  EXPECT_TRUE(gm->BT1->interactable);
  EXPECT_TRUE(gm->BT2->interactable);
  EXPECT_FALSE(gm->BT3->interactable);
  // The button's first child is active while the upgrade can be bought; the locked BT2 in the next
  // test has it hidden.
  EXPECT_TRUE(gm->BT1->gameObject().transform.GetChild(0)->activeSelf());
}

TEST_F(GameManagerTest, UpgradeCheckKeepsLockedButtonsDisabled) {
  load();
  GameManager* gm = GameManager::Instance.get();
  // Enough for all three buttons, so a disabled one is held back by its flag and not by its price.
  gm->money = 1000;
  gm->doubleSpeed = true;
  gm->catbuy = true;
  gm->BT2->interactable = false;  // as the hire left it
  gm->UpgradeCheck();
  EXPECT_FALSE(gm->BT1->interactable);
  EXPECT_FLOAT_EQ(gm->BT1->gameObject().transform.localScale.x, 0.7f);
  EXPECT_FALSE(gm->BT2->interactable) << "a hire under way leaves an affordable BT2 as it was";
  EXPECT_FALSE(gm->BT2->gameObject().transform.GetChild(0)->activeSelf());
  EXPECT_TRUE(gm->BT3->interactable);
}

TEST_F(GameManagerTest, CatsLabelShowsTheStoredCountNotTheField) {
  store().setInt("version", 4);
  store().setInt("cats", 3);
  load();
  GameManager* gm = GameManager::Instance.get();
  // Differs from the stored 3, so the two labels show which source each one reads.
  gm->cats = 7;
  gm->UpdateUI();
  EXPECT_EQ(gm->UI_cats_num->text, "3");
  EXPECT_EQ(gm->bt2_level->text, "7");
}

struct MoneyCatCase {
  const char* what;
  bool hasWorldIndex;
  int levelBonus;
  int expected;
};

// Runs the check once for the first level and once for a later one, told apart by whether
// "world_index" is stored.
class MoneyCatBonusTest : public GameFixture, public ::testing::WithParamInterface<MoneyCatCase> {};

TEST_P(MoneyCatBonusTest, FirstFrameDerivesTheMoneyCatBonusFromTheLevelBonus) {
  const MoneyCatCase& c = GetParam();
  store().setInt("version", 4);
  store().setInt("levelbonus", c.levelBonus);
  if (c.hasWorldIndex) store().setInt("world_index", 2);
  load();
  // The bonus is derived on the first frame: for a later level 3 × 94 = 282.
  frames(1);
  EXPECT_EQ(GameManager::Instance->moneyCatBonus, c.expected) << c.what;
  // The fallback equals the expected 40, so this holds whether the key is absent or still 40, and
  // fails if the derived 282 was written.
  EXPECT_EQ(store().getInt("moneycatbonus", 40), 40) << "not stored on the first frame";
}

INSTANTIATE_TEST_SUITE_P(Levels, MoneyCatBonusTest,
                         ::testing::Values(MoneyCatCase{"first level keeps the stored 40", false, 30, 40},
                                           MoneyCatCase{"later level: three times the bonus", true, 94, 282}));

TEST_F(GameManagerTest, ResetWipesProgressAndReloadsAFreshLevel) {
  store().setInt("version", 4);
  store().setInt("money", 900);
  load();
  // Resets from a paused game; the time scale must be back at 1 before the reload.
  Time::SetTimeScale(0);
  GameManager::Instance->ResetGame();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
  seconds(0.5);
  // No frame ran before the reset, so half a second makes exactly 30 and the old scene is still
  // counting.
  EXPECT_EQ(rt.frameCount(), 30u);
  EXPECT_EQ(GameManager::Instance->money, 900) << "the old level is still there until the fade ends";
  // This reference turns false when the old manager is destroyed, which marks the moment the
  // reload happens. The loop below gives it at most 12 frames.
  Ref<GameManager> before = GameManager::Instance;
  for (int i = 0; i < 12 && before; ++i) frames(1);
  EXPECT_FALSE(before);
  ASSERT_TRUE(GameManager::Instance);
  EXPECT_EQ(GameManager::Instance->money, 0);
  EXPECT_EQ(store().getInt("version", 0), 4);
  // The fresh level's wipe also takes the "loading" = 0 the fade wrote: a reset starts like a
  // first start, under the loading canvas (until its first frame here, with no boot splash).
  EXPECT_TRUE(rt.findObject("LoadingCanvas", true)->activeSelf());
}

TEST_F(GameManagerTest, ASecondGameManagerLeavesTheFirstInCharge) {
  load();
  GameManager* first = GameManager::Instance.get();
  GameObject* second = GameObject::Create("SecondManager");
  second->AddComponent<GameManager>();
  // The extra manager removes its whole object within one frame, and Instance is never handed
  // over.
  frames(1);
  EXPECT_EQ(GameManager::Instance.get(), first);
  EXPECT_EQ(rt.findObject("SecondManager", true), nullptr);
}

}  // namespace
}  // namespace cc

namespace cc {
namespace {

// A value another tool or a damaged disk left under a key, and what the level must load instead.
struct StoredValue {
  const char* key;
  bool isFloat;
  double stored;
  // A plain function that reads the field as a double, so whole and fractional fields fit in one
  // table.
  double (*field)(const GameManager&);
  double loaded;
};

// The member pointer is a template argument, so each use becomes an ordinary function that can be
// stored in StoredValue::field.
template <auto Field>
double read(const GameManager& gm) {
  return static_cast<double>(gm.*Field);
}

class GuardedLoadTest : public GameFixture, public ::testing::WithParamInterface<StoredValue> {};

TEST_P(GuardedLoadTest, EveryNumberIsHeldToItsRangeWhenLoaded) {
  const StoredValue& c = GetParam();
  store().setInt("version", 4);
  if (c.isFloat)
    store().setFloat(c.key, static_cast<float>(c.stored));
  else
    store().setInt(c.key, static_cast<int32_t>(c.stored));
  load();
  GameManager* gm = GameManager::Instance.get();
  EXPECT_DOUBLE_EQ(c.field(*gm), c.loaded) << c.key;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Numbers below a range load as its lowest value, which is 1 for prices and 0 for money. Those
// above load as the highest, so an infinite speed becomes 50. NaN has no nearest limit, and "time"
// falls back to 3. The index in the test name is needed because "money" and "time" occur twice and
// names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Store, GuardedLoadTest,
    ::testing::Values(StoredValue{"money", false, -5, read<&GameManager::money>, 0},
                      StoredValue{"money", false, 2147483647, read<&GameManager::money>, keys::kMaxMoney},
                      StoredValue{"cats_price", false, -3, read<&GameManager::cats_price>, 1},
                      StoredValue{"time_price", false, 0, read<&GameManager::cat3_price>, 1},
                      StoredValue{"house_full", false, 0, read<&GameManager::house_full>, 1},
                      StoredValue{"cats", false, 100000, read<&GameManager::cats>, keys::kMaxCats},
                      StoredValue{"cat3", false, -1, read<&GameManager::cat3>, 0},
                      StoredValue{"bt1count", false, 2147483647, read<&GameManager::bt1count>, keys::kMaxCount},
                      StoredValue{"time", true, kNaN, read<&GameManager::time>, 3.0},
                      StoredValue{"time", true, -1, read<&GameManager::time>, 0},
                      StoredValue{"catSpeed", true, kInf, read<&GameManager::catSpeed>, 50}),
    [](const auto& info) { return std::string(info.param.key) + "_" + std::to_string(info.index); });

TEST_F(GameManagerTest, MoneyAndCountersSaturateInsteadOfWrapping) {
  store().setInt("version", 4);
  store().setInt("money", keys::kMaxMoney);
  // Below its range, so it loads as 0, and the price worked out from it must still come to at
  // least 1.
  store().setInt("bt1count", -7);
  store().setInt("speed", keys::kMaxCount);
  load();
  GameManager* gm = GameManager::Instance.get();
  gm->AddHouseUnit();
  EXPECT_EQ(gm->money, keys::kMaxMoney) << "a cube on top of the most money there can be";
  gm->ActionButton(1);
  // The purchase takes BT1's price of 10 from the full amount.
  EXPECT_EQ(gm->money, keys::kMaxMoney - 10);
  EXPECT_EQ(gm->speed_price, 1) << "a price from a counter of 0 is still a price";
  EXPECT_EQ(gm->speed, keys::kMaxCount);
  EXPECT_EQ(store().getInt("money", 0), keys::kMaxMoney - 10) << "the purchase is saved with its price";
}

TEST_F(GameManagerTest, NoHireBeyondTheCatsALevelHolds) {
  store().setInt("version", 4);
  store().setInt("money", 100000);
  store().setInt("cats", keys::kMaxCats);
  store().setInt("cat3", keys::kMaxCats);
  load();
  GameManager* gm = GameManager::Instance.get();
  // Money is plentiful and both counts are at their limit, so the count alone refuses the hire. A
  // refusal must neither charge nor set the flag of a hire under way.
  gm->ActionButton(2);
  gm->ActionButton(3);
  EXPECT_EQ(gm->money, 100000);
  EXPECT_FALSE(gm->catbuy);
  EXPECT_FALSE(gm->catbuy3);
  EXPECT_FALSE(gm->BT2->interactable) << "shown as it acts: not for sale";
  EXPECT_FALSE(gm->BT3->interactable);
}

}  // namespace
}  // namespace cc
