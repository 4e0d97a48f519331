// A worker cat's tap burst and its wait before each search, on a live game scene.

#include "game/cat_controller.h"

#include <functional>
#include <ostream>
#include <string>

#include "game/game_manager.h"
#include "game_fixture.h"

namespace cc {
namespace {

class CatControllerTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    store().setInt("version", 4);
    store().setInt("loading", 0);
    store().setInt("cats", 0);  // only the cats a test makes
    // Cubes enough that no cat runs out and leaves during a test, even at double speed.
    store().setInt("house_full", 120);
  }
  GameManager& gm() { return *GameManager::Instance; }
  /// A listed cat at the spawn point, once the cubes have fallen (cubes drop from 3 s).
  CatController& listedCat() {
    seconds(4);
    gm().AddCat(0);
    return *gm().newCat->GetComponent<CatController>();
  }
};

struct BurstCase {
  const char* name;
  std::function<void(GameManager&)> before;  // before the cat is made
  std::function<void(GameManager&, CatController&)> midway;  // half a second into the burst
  float midwaySpeed;
  float afterSpeed;  // once the burst's doubled second is over
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class TapBurst : public CatControllerTest, public ::testing::WithParamInterface<BurstCase> {};

const auto kNothing = [](GameManager&) {};

// Speeds of a fresh cat: 0.2, doubled 0.4. Double speed runs listed cats at 1 for 20 s.
const BurstCase kBursts[] = {
    {"ASecondTapIsIgnored", kNothing, [](GameManager&, CatController& cat) { cat.OnTap(); }, 0.4f, 0.2f},
    {"AnUpgradeIsHalvedWithTheBurst", kNothing,
     [](GameManager& gm, CatController&) {
       gm.money = 1000;
       gm.ActionButton(1);
     },
     0.42f, 0.21f},
    {"DoubleSpeedStartingLeavesTheCatAtOne", kNothing,
     [](GameManager& gm, CatController&) { gm.DoubleSpeedFeedback(); }, 1.0f, 1.0f},
    {"DoubleSpeedEndingLeavesTheCatAtTheUpgradedSpeed",
     [](GameManager& gm) {
       gm.money = 1000;
       gm.ActionButton(1);
       gm.ActionButton(1);
       gm.DoubleSpeedFeedback();
     },
     // The boost started 19.5 s before the tap ends half a second into the burst.
     [](GameManager&, CatController&) {}, 0.24f, 0.24f},
};

TEST_P(TapBurst, EndsWhereItShouldAndTakesTapsAgainAfterTwoSeconds) {
  const BurstCase& c = GetParam();
  load();
  c.before(gm());
  CatController& cat = listedCat();
  if (gm().doubleSpeed) seconds(19.5 - 4);
  const float start = cat.catSpeed;

  cat.OnTap();
  EXPECT_FLOAT_EQ(cat.catSpeed, 2 * start);
  EXPECT_FALSE(cat.cooldown);
  seconds(0.5);
  c.midway(gm(), cat);
  seconds(0.05);
  EXPECT_FLOAT_EQ(cat.catSpeed, c.midwaySpeed) << "midway";
  seconds(0.55);
  EXPECT_FLOAT_EQ(cat.catSpeed, c.afterSpeed) << "after the burst";

  seconds(0.8);  // 1.9 s after the tap
  cat.OnTap();
  EXPECT_FLOAT_EQ(cat.catSpeed, c.afterSpeed) << "still cooling down";
  seconds(0.15);
  ASSERT_TRUE(cat.cooldown);
  cat.OnTap();
  EXPECT_FLOAT_EQ(cat.catSpeed, 2 * c.afterSpeed) << "a tap 2 s later is a new burst";
}

INSTANTIATE_TEST_SUITE_P(CatController, TapBurst, ::testing::ValuesIn(kBursts),
                         [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

struct SearchCase {
  const char* name;
  int addCat;      // GameManager::AddCat's argument
  double waitFor;  // seconds from the cat's start (or its delivery) to its choice of a cube
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchWait : public CatControllerTest, public ::testing::WithParamInterface<SearchCase> {};

// Every search looks 0.1 s after it starts; a hired cat first sits for 1.5 s, every time.
const SearchCase kSearches[] = {
    {"AnOwnedCatLooksAfterATenthOfASecond", 0, 0.1},
    {"AHiredCatWaitsOneAndAHalfSecondsBeforeEverySearch", 2, 1.6},
};

TEST_P(SearchWait, BeforeTheFirstAndAfterEveryDelivery) {
  const SearchCase& c = GetParam();
  load();
  seconds(4);
  gm().newCat = nullptr;
  gm().AddCat(c.addCat);
  while (!gm().newCat) frames(1);
  CatController& cat = *gm().newCat->GetComponent<CatController>();
  GameObject* house = GameObject::FindGameObjectsWithTag("house").front();

  for (const char* search : {"first search", "after a delivery"}) {
    seconds(c.waitFor - 0.05);
    EXPECT_EQ(cat.targetKind(), "none") << search;
    seconds(0.1);
    ASSERT_EQ(cat.targetKind(), "cube") << search;
    // Delivered on the spot: the cube it chose, straight into the house.
    cat.bag = cat.target;
    cat.cargo = true;
    cat.OnTriggerStay(*house->GetComponent<BoxCollider>());
    ASSERT_EQ(cat.targetKind(), "none");
  }
}

INSTANTIATE_TEST_SUITE_P(CatController, SearchWait, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cc
