#include "ads/admob_manager.h"

#include <mutex>
#include <thread>

#include "../game/game_fixture.h"
#include "core/log.h"
#include "services/local_ads_sdk.h"
#include "shell/velmora_manager.h"

namespace cc {
namespace {

/// The game scene with the local ads SDK driven by the frame loop, and every log line kept with
/// the thread it was written on.
class AdmobManagerTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    rt.addInputHook([this] { sdk.advance(rt.realTime()); });
    listener = log::addListener([this](LogLevel, std::string_view text) {
      std::lock_guard lock(mutex);
      lines.push_back({std::string(text), std::this_thread::get_id()});
    });
    store().setInt("version", 4);
    store().setInt("loading", 0);
  }
  void TearDown() override { log::removeListener(listener); }
  int count(const std::string& text) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (auto& l : lines) n += l.text == text;
    return n;
  }

  struct Line {
    std::string text;
    std::thread::id thread;
  };
  LocalAdsSdk sdk;
  std::mutex mutex;
  std::vector<Line> lines;
  int listener = 0;
};

TEST_F(AdmobManagerTest, EventsRaisedOnTheSdkThreadAreHandledOnTheMainThread) {
  load();
  seconds(3);
  ASSERT_EQ(count("HandleInterstitialLoaded event received"), 2);  // the pacing and the splash slot
  ASSERT_EQ(count("HandleAdLoaded event received"), 1);
  for (auto& line : lines) {
    if (line.text.find("event received") != std::string::npos) {
      EXPECT_EQ(line.thread, std::this_thread::get_id()) << line.text;
    }
  }
  EXPECT_TRUE(AdmobManager::Instance->HasVideo());
}

TEST_F(AdmobManagerTest, AManagerGoneBeforeItsLoadsCompleteGetsNoEvents) {
  load();
  frames(1);  // the first frame asks for the splash and pacing interstitials
  Destroy(&AdmobManager::Instance->gameObject());
  frames(1);
  ASSERT_FALSE(AdmobManager::Instance);
  seconds(3);
  EXPECT_EQ(count("HandleInterstitialLoaded event received"), 0);
}

TEST_F(AdmobManagerTest, ALevelReloadedWhileLoadsArePendingHearsOnlyItsOwn) {
  load();
  frames(1);
  load();  // the old level's requests are still on their way
  seconds(0.4);
  EXPECT_EQ(count("HandleInterstitialLoaded event received"), 0);
  seconds(0.3);
  EXPECT_EQ(count("HandleInterstitialLoaded event received"), 2);
}

TEST_F(AdmobManagerTest, UnitIdsAreChosenAtEveryRequest) {
  load();
  frames(1);
  VelmoraManager::Instance->velmoraConfig.android_INTER = "inter-unit";
  AdmobManager::Instance->RequestInterstitial();
  EXPECT_EQ(AdmobManager::Instance->ad_unit_interstitial, "inter-unit");
  VelmoraManager::Instance->TESTADS = true;
  AdmobManager::Instance->RequestInterstitial();
  EXPECT_EQ(AdmobManager::Instance->ad_unit_interstitial, ads::kTestInterstitialUnit);
}

}  // namespace
}  // namespace cc
