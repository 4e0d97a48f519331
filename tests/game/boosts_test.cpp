// Rewarded boosts on a live game scene: the offer routine's timing, double speed, the cat team,
// the money cat's bonus and the continue panel, with the local ads SDK serving the videos.

#include <algorithm>
#include <string>
#include <vector>

#include "core/trace.h"
#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "game/money_cat.h"
#include "game/rewarded_continue.h"
#include "game_fixture.h"
#include "services/local_ads_sdk.h"
#include "shell/velmora_manager.h"

namespace cc {
namespace {

// Adds the ads SDK and scene lookups to the game fixture. Store values have to be set before
// load(), because the level takes its starting state from them.
class BoostsTest : public GameFixture {
 protected:
  void SetUp() override {
    // Comes first, since the base hands the store to the runtime and registers the scenes that
    // load() needs.
    GameFixture::SetUp();
    // The SDK gets its clock from the runtime, so videos move on as the tests step frames. It is
    // fed real time, not the game time that rt.time() gives.
    rt.addInputHook([this] { sdk.advance(rt.realTime()); });
    sdk.setAutoComplete(true);
    // Stored with the other values so that the level keeps them instead of starting from a wipe.
    store().setInt("version", 4);
    store().setInt("loading", 0);
    store().setInt("cats", 0);  // no walking cats unless a test wants them
  }
  // Valid after load(), which creates the manager. It is looked up on each call, so a second
  // load() in the same test gives the new one.
  GameManager& gm() { return *GameManager::Instance; }
  // A missing object counts as not shown, so this also works for a money cat that has been
  // removed.
  bool shown(const char* name) {
    GameObject* o = rt.findObject(name, true);
    return o && o->activeSelf();
  }
  void hide(const char* name) { rt.findObject(name, true)->SetActive(false); }
  /// Runs until `name` shows (and hides it again at once), at most `limit` seconds: the time.
  double untilShown(const char* name, double limit) {
    // The limit is in game time, so the clock must be running. A frame is stepped before the first
    // look, and hiding the object makes the next call wait for a fresh appearance. The result is
    // -1 on a timeout, which no real time can be.
    double end = rt.time() + limit;
    while (rt.time() < end) {
      frames(1);
      if (shown(name)) {
        hide(name);
        return rt.time();
      }
    }
    return -1;
  }
  // Returns the player's own cats. Entries whose cat is gone give a null pointer and are skipped.
  std::vector<CatController*> cats() {
    std::vector<CatController*> out;
    for (Ref<GameObject>& ref : gm().catsList)
      if (GameObject* cat = ref.get()) out.push_back(cat->GetComponent<CatController>());
    return out;
  }
  template <class T>
  std::vector<T*> all() {
    // Walks every component in the runtime and keeps those that cast to T, derived types included.
    // Objects already marked for destruction are left out. The pointers are raw, so collect them
    // again after stepping frames.
    std::vector<T*> out;
    rt.forEachComponent([&](Component& c) {
      if (auto* t = dynamic_cast<T*>(&c); t && !c.gameObject().destroying()) out.push_back(t);
    });
    return out;
  }
  // Team cats are not in catsList, so they are recognised by the name of their object.
  std::vector<CatController*> team() {
    std::vector<CatController*> out;
    for (CatController* cat : all<CatController>())
      if (cat->gameObject().name == "CatTeamPrefab") out.push_back(cat);
    return out;
  }
  LocalAdsSdk sdk;
};

TEST_F(BoostsTest, FirstLevelOffersOnceAt4sAndSendsTheMoneyCatAt64s) {
  load();
  seconds(3.9);
  EXPECT_FALSE(shown("DoubleProfitButton"));
  seconds(0.2);
  EXPECT_TRUE(shown("DoubleProfitButton"));
  EXPECT_TRUE(shown("DoubleSpeedButton"));
  EXPECT_TRUE(shown("CatTeamButton"));
  EXPECT_FALSE(shown("MoneyCat"));
  // Hidden by hand so that the last check can tell whether the routine would show them again.
  for (const char* offer : {"DoubleProfitButton", "DoubleSpeedButton", "CatTeamButton"}) hide(offer);
  // 4.1 s have passed, so this reaches 63.9 s and the next 0.2 s crosses 64.
  seconds(59.8);
  EXPECT_FALSE(shown("MoneyCat"));
  seconds(0.2);
  EXPECT_TRUE(shown("MoneyCat"));
  EXPECT_EQ(gm().MoneyCat->GetComponent<MoneyCat>()->value->text, "40");
  // The first level's routine does not renew itself: the offers stay hidden.
  EXPECT_LT(untilShown("DoubleProfitButton", 120), 0);
}

TEST_F(BoostsTest, LaterLevelsRecheckFourteenToThirtyThreeSecondsApart) {
  std::vector<double> gaps;
  // Five seeds with four cycles give 20 gaps, enough to see the draw vary.
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    rt.seed(seed);
    store().setInt("world_index", 2);
    load();
    double loaded = rt.time();
    double last = untilShown("DoubleProfitButton", 5);
    ASSERT_NEAR(last - loaded, 4.0, 0.04);
    for (int cycle = 0; cycle < 4; ++cycle) {
      // 40 s is longer than the longest allowed gap of 33 s, so a timeout means that the check
      // never came.
      double at = untilShown("DoubleProfitButton", 40);
      ASSERT_GT(at, 0) << "seed " << seed << " cycle " << cycle;
      gaps.push_back(at - last);
      last = at;
    }
  }
  for (double gap : gaps) {
    // The range is a draw of 10 to 29 whole seconds plus the 4 s wait. The tolerance is a little
    // over one frame of 1/60 s.
    EXPECT_GE(gap, 14 - 0.02);
    EXPECT_LE(gap, 33 + 0.02);
    // A whole number of seconds drawn, then the 4 s wait.
    EXPECT_NEAR(gap - std::round(gap), 0, 0.02);
  }
  // Drawn, not fixed.
  EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()) - *std::min_element(gaps.begin(), gaps.end()), 3);
}

TEST_F(BoostsTest, DoubleSpeedRunsEveryListedCatAtOneFor20sThenBackToTheUpgradedSpeed) {
  store().setInt("cats", 3);
  store().setInt("world_index", 2);
  load();
  seconds(6);  // the three owned cats are in
  // Pays for two speed upgrades, which take the speed from 0.2 to 0.24. That makes the value
  // restored later differ from the starting one.
  gm().money = 1000;
  gm().ActionButton(1);
  gm().ActionButton(1);
  ASSERT_FLOAT_EQ(gm().catSpeed, 0.24f);
  ASSERT_EQ(cats().size(), 3u);

  hide("DoubleSpeedButton");
  // Called directly, as if the video had been watched; the button was hidden by hand just before.
  gm().DoubleSpeedFeedback();
  EXPECT_FALSE(gm().BT1->interactable);
  for (CatController* cat : cats()) EXPECT_FLOAT_EQ(cat->catSpeed, 1.0f);
  // The speed upgrade is refused while it runs.
  gm().ActionButton(1);
  // The manager keeps the upgraded speed while the cats themselves run at 1. This is the value
  // they return to.
  EXPECT_FLOAT_EQ(gm().catSpeed, 0.24f);
  // The other offers come back with the next check; the speed offer does not.
  bool profitShown = false;
  // 19 s of single frames, one second short of the boost's 20, so the button and the offer are
  // checked on each frame.
  for (int i = 0; i < 19 * 60; ++i) {
    frames(1);
    ASSERT_FALSE(shown("DoubleSpeedButton")) << "at " << rt.time();
    profitShown = profitShown || shown("DoubleProfitButton");
    gm().UpgradeCheck();  // as a delivery would; it must not unlock BT1
    ASSERT_FALSE(gm().BT1->interactable);
  }
  EXPECT_TRUE(profitShown);
  for (CatController* cat : cats()) EXPECT_FLOAT_EQ(cat->catSpeed, 1.0f);
  // Brings the total to 20.05 s, just past the end of the boost.
  seconds(1.05);
  EXPECT_FALSE(gm().doubleSpeed);
  EXPECT_TRUE(gm().BT1->interactable);
  for (CatController* cat : cats()) EXPECT_FLOAT_EQ(cat->catSpeed, 0.24f);
  EXPECT_TRUE(gm().flag2.get() != nullptr);
  seconds(2.1);
  EXPECT_EQ(gm().flag2.get(), nullptr) << "the marker goes 2 s after the end";
}

TEST_F(BoostsTest, DoubleProfitPaysFiveMoreOncePerDeliveryAlsoForACarriersTwoCubes) {
  load();
  // Cubes start to drop at 3 s, and the carrier below needs two of them.
  seconds(5);
  gm().money = 0;
  gm().DoubleProfitFeedback();
  ASSERT_TRUE(gm().doubleProfit);
  GameObject* house = GameObject::FindGameObjectsWithTag("house").front();
  gm().AddCat(1);
  CatController* carrier = gm().newCat->GetComponent<CatController>();
  std::vector<GameObject*> cubes = GameObject::FindGameObjectsWithTag("cube");
  ASSERT_GE(cubes.size(), 2u);
  // Filling both bags and setting cargo makes a loaded carrier at once, with no walk to wait for.
  // The trigger call below then stands for its arrival at the house.
  carrier->bag = cubes[0];
  carrier->bag2 = cubes[1];
  carrier->cargo = true;
  carrier->OnTriggerStay(*house->GetComponent<BoxCollider>());
  EXPECT_EQ(gm().money, 10) << "two units at once";
  seconds(0.25);
  // Two cubes pay 2 × 5 = 10 at once, and the boost adds 5 for the trip a moment later, not 5 per
  // cube.
  EXPECT_EQ(gm().money, 15) << "one extra payment for the one trip";
  seconds(30);
  EXPECT_FALSE(gm().doubleProfit) << "over 30 s after it started";
}

TEST_F(BoostsTest, TheCatTeamIsTenCatsInOneFrameAtTwiceTheStoredSpeed) {
  load();
  seconds(5);
  ASSERT_TRUE(team().empty());
  gm().StartCoroutine(gm().AddCatTeamRoutine());
  // 59 frames, with none of the team there yet. Two more frames cross the one-second mark and all
  // ten must be present.
  seconds(0.98);
  EXPECT_TRUE(team().empty());
  frames(2);
  ASSERT_EQ(team().size(), 10u);
  for (CatController* cat : team()) {
    // Twice the stored speed of 0.2.
    EXPECT_FLOAT_EQ(cat->catSpeed, 0.4f);
    EXPECT_FALSE(cat->cat3);
    EXPECT_FALSE(cat->buttonCat);
  }
  EXPECT_TRUE(gm().catsList.empty()) << "team cats are not the player's";
  // Another second passes to show that the team comes as a single batch.
  frames(60);
  EXPECT_EQ(team().size(), 10u);
}

TEST_F(BoostsTest, AnUntappedMoneyCatWalksToItsSpotAndATapPaysFortyThroughTheVideo) {
  load();
  seconds(64.1);
  GameObject* cat = gm().MoneyCat.get();
  ASSERT_TRUE(cat && cat->activeSelf());
  Animator* animator = cat->GetComponent<Animator>();
  seconds(8);
  EXPECT_EQ(animator->state(), "sit");
  glm::vec3 spot = rt.findObject("MoneyCatTarget", true)->transform.position();
  EXPECT_LT(glm::distance(cat->transform.position(), spot), 0.06f);

  // Remembered because the text floats up first: the money is unchanged while "+40" shows and
  // grows about a second later.
  int money = gm().money;
  cat->GetComponent<MoneyCat>()->OnTap();
  frames(1);
  EXPECT_EQ(gm().MoneyCat.get(), nullptr) << "gone at once";
  seconds(1.1);  // the video, the reward's 0.1 s and the first second of the payout
  Text* floating = nullptr;
  for (Text* text : all<Text>())
    if (text->text == "+40") floating = text;
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->color, glm::vec4(0, 1, 0, 1));
  EXPECT_EQ(gm().money, money);
  seconds(0.95);
  EXPECT_EQ(gm().money, money + 40);
  EXPECT_EQ(store().getInt("moneycatbonus", 0), 40);
}

TEST_F(BoostsTest, AnUntappedMoneyCatSitsStillThenGoesHomeAndIsGone15sLater) {
  load();
  seconds(64.1);
  GameObject* cat = gm().MoneyCat.get();
  ASSERT_TRUE(cat && cat->activeSelf());
  MoneyCat* money = cat->GetComponent<MoneyCat>();
  seconds(10);
  // Seated: the agent stands, so the cat keeps whatever rotation it has.
  glm::quat turned = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
  cat->transform.SetRotation(turned);
  frames(30);
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared;
  // 1 means equal.
  EXPECT_GT(std::abs(glm::dot(cat->transform.rotation(), turned)), 0.99999f);

  seconds(19.5);  // 30 s after walking out its patience ends
  EXPECT_FALSE(money->Moneybag->activeSelf());
  EXPECT_EQ(money->target.get(), money->targetHome.get());
  // The cat came out at 64 s and turned home at 94 s. This step ends at about 108.9 s, and the
  // next 0.3 s crosses 109.
  seconds(14.8);
  EXPECT_NE(gm().MoneyCat.get(), nullptr);
  seconds(0.3);
  EXPECT_EQ(gm().MoneyCat.get(), nullptr) << "removed 15 s after going home";
  // Gone for the rest of the level: later checks do not bring it back.
  seconds(30);
  EXPECT_EQ(gm().MoneyCat.get(), nullptr);
}

TEST_F(BoostsTest, TwoMoneyCatPayoutsAddTheBonusTwice) {
  store().setInt("world_index", 1);
  store().setInt("moneycatbonus", 40);
  store().setInt("levelbonus", 32);
  load();
  // The bonus is worked out on the first frame, not during load(): 3 × 32 = 96 replaces the stored
  // 40.
  frames(1);
  ASSERT_EQ(gm().moneyCatBonus, 96) << "three times the level bonus after the first win";
  gm().StartCoroutine(gm().AddMoneyCatBonus());
  // Started in the same frame so that the payouts overlap. Both must add 96 to the money, giving
  // 192, while the stored bonus stays 96.
  gm().StartCoroutine(gm().AddMoneyCatBonus());
  seconds(2);
  EXPECT_EQ(gm().money, 192);
  EXPECT_EQ(store().getInt("moneycatbonus", 0), 96);
}

TEST_F(BoostsTest, TheContinuePanelCountsDownOnceWhenShownAgain) {
  load();
  frames(1);
  GameObject* panel = rt.findObject("RewardedContinue", true);
  RewardedContinue* rc = panel->GetComponent<RewardedContinue>();
  std::vector<double> ticks;
  Trace trace;
  rt.setTrace(&trace);
  // Notes the game time of each trace line that reports the "tick" sound being played.
  trace.setSink([&](std::string_view line) {
    if (line.find("\"name\":\"tick\"") != std::string_view::npos && line.find("\"op\":\"play\"") != std::string_view::npos)
      ticks.push_back(rt.time());
  });

  // The first showing runs its opening twice: the ring empties twice as fast.
  panel->SetActive(true);
  seconds(3.05);
  EXPECT_LE(rc->circle->fillAmount, 0.01f);
  panel->SetActive(false);
  // Drops the ticks of the first showing, which ran at double pace.
  ticks.clear();

  panel->SetActive(true);
  double opened = rt.time();
  EXPECT_FLOAT_EQ(rc->circle->fillAmount, 1.0f);
  EXPECT_FALSE(rc->NoThanksButton->activeSelf());
  // 24 steps of 1/60 leave the ring a hair above 0.6 in float; the 25th takes it below.
  seconds(2.45);
  EXPECT_FALSE(rc->NoThanksButton->activeSelf());
  seconds(0.1);
  EXPECT_TRUE(rc->NoThanksButton->activeSelf());
  // The ring loses 1/60 every 0.1 s and is empty after 6 s; this brings the total to 6.55 s.
  seconds(4);
  EXPECT_LE(rc->circle->fillAmount, 0.0f);
  // One tick per 0.2 s over 6 s makes 30, with one either way allowed.
  ASSERT_GE(ticks.size(), 29u);
  ASSERT_LE(ticks.size(), 31u);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - opened, 0.2 * static_cast<double>(i + 1), 0.02);
  EXPECT_TRUE(panel->activeSelf()) << "an empty ring leaves the panel up";
  // The trace is a local and the runtime outlives the test body, so it is detached before it goes
  // out of scope.
  rt.setTrace(nullptr);
}

TEST_F(BoostsTest, WatchingFromTheContinuePanelWithoutAVideoSaysSoAndCloses) {
  // Leaves the SDK with no rewarded video to show, which is the case under test.
  sdk.setFill(LocalAdsSdk::Format::Rewarded, false);
  load();
  seconds(3);
  GameObject* panel = rt.findObject("RewardedContinue", true);
  panel->SetActive(true);
  panel->GetComponent<RewardedContinue>()->WatchVideoAd();
  // No frame has run since the call, so the panel must close within it.
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(panel->GetComponent<RewardedContinue>()->showingVideo);
  frames(1);
  bool said = false;
  for (Text* text : all<Text>()) said = said || text->text == "NO VIDEO AVAILABLE";
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace cc
