/*
 * Plays whole ad lifetimes against LocalAdsSdk with a clock the tests move by hand. advance()
 * takes an absolute time in seconds; loads complete, shown ads open and timed videos end inside
 * it, while close() and earn() act on the open ad at once. The ads:: objects reach the running SDK
 * without being given it, so one must exist when they are used. The usual order is load, advance,
 * show, advance, then close or earn. Handlers run on the SDK's thread, but a driving call returns
 * only after they finish, so tests can read the results directly.
 */
#include "services/local_ads_sdk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads.h"

namespace cc {
namespace {

using Format = LocalAdsSdk::Format;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* nameOf(Format format) {
  switch (format) {
    case Format::Banner: return "banner";
    case Format::Interstitial: return "interstitial";
    case Format::Rewarded: return "rewarded";
  }
  return "";
}

// What the handlers saw. The members are plain, unsynchronised containers on purpose: only the
// SDK's handshake orders the SDK thread's writes before the test's reads, and ThreadSanitizer
// reports the test if it does not.
struct Seen {
  std::vector<std::string> events;
  // note() adds to both lists together, so threads[i] is the thread that raised events[i].
  std::vector<std::thread::id> threads;

  // The closure keeps a pointer to this object and its own copy of the text, so the Seen must
  // outlive the handler. Assigning seen = {} empties the same object and leaves such closures
  // valid.
  std::function<void()> note(std::string what) {
    return [this, what] {
      events.push_back(what);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

// One ad of any format, its handlers noting "<name> <event>".
class AnyAd {
 public:
  // Creates just the ad of the given format; the other two pointers stay null, and the methods
  // below act on whichever is set. The handlers are assigned here, before load(), because an ad's
  // handlers are taken when its load starts. A rewarded ad notes "earned" where the others note
  // "opening".
  AnyAd(Format format, Seen& seen, const std::string& name) : format_(format) {
    switch (format) {
      case Format::Banner:
        banner_ = std::make_unique<ads::BannerView>(ads::kTestBannerUnit, ads::AdSize{320, 50},
                                                    ads::AdPosition::Bottom);
        banner_->OnAdLoaded = seen.note(name + " loaded");
        banner_->OnAdOpening = seen.note(name + " opening");
        banner_->OnAdClosed = seen.note(name + " closed");
        break;
      case Format::Interstitial:
        interstitial_ = std::make_unique<ads::InterstitialAd>(ads::kTestInterstitialUnit);
        interstitial_->OnAdLoaded = seen.note(name + " loaded");
        interstitial_->OnAdOpening = seen.note(name + " opening");
        interstitial_->OnAdClosed = seen.note(name + " closed");
        break;
      case Format::Rewarded:
        rewarded_ = std::make_unique<ads::RewardedAd>(ads::kTestRewardedUnit);
        rewarded_->OnAdLoaded = seen.note(name + " loaded");
        rewarded_->OnUserEarnedReward = seen.note(name + " earned");
        rewarded_->OnAdClosed = seen.note(name + " closed");
        break;
    }
  }

  void load() {
    if (banner_) banner_->LoadAd({});
    if (interstitial_) interstitial_->LoadAd({});
    if (rewarded_) rewarded_->LoadAd({});
  }
  void show() {
    if (banner_) banner_->Show();
    if (interstitial_) interstitial_->Show();
    if (rewarded_) rewarded_->Show();
  }
  /// Destroy() where the format has one; a rewarded ad can only be dropped.
  void destroy() {
    // The banner and interstitial objects stay alive after Destroy(), whereas drop() ends the
    // object itself. Tests use both ways, as both must silence the ad.
    if (banner_) banner_->Destroy();
    if (interstitial_) interstitial_->Destroy();
    if (rewarded_) rewarded_.reset();
  }
  void drop() {
    banner_.reset();
    interstitial_.reset();
    rewarded_.reset();
  }
  Format format() const { return format_; }

 private:
  Format format_;
  std::unique_ptr<ads::BannerView> banner_;
  std::unique_ptr<ads::InterstitialAd> interstitial_;
  std::unique_ptr<ads::RewardedAd> rewarded_;
};

class LocalAdsSdkTest : public ::testing::Test {
 protected:
  // Held by pointer so that a test can end the SDK early or replace it with a fresh one.
  std::unique_ptr<LocalAdsSdk> sdk = std::make_unique<LocalAdsSdk>();
  Seen seen;

  // Despite the name, the ad returned has only been requested. It is loaded once an advance()
  // reaches the end of its latency.
  std::unique_ptr<ads::InterstitialAd> loadedInterstitial(const std::string& name) {
    auto ad = std::make_unique<ads::InterstitialAd>(ads::kTestInterstitialUnit);
    ad->OnAdLoaded = seen.note(name + " loaded");
    ad->OnAdOpening = seen.note(name + " opening");
    ad->OnAdClosed = seen.note(name + " closed");
    ad->LoadAd({});
    return ad;
  }
  // The same for a rewarded ad: it still needs an advance() before Show() has any effect.
  std::unique_ptr<ads::RewardedAd> loadedRewarded(const std::string& name) {
    auto ad = std::make_unique<ads::RewardedAd>(ads::kTestRewardedUnit);
    ad->OnAdLoaded = seen.note(name + " loaded");
    ad->OnUserEarnedReward = seen.note(name + " earned");
    ad->OnAdClosed = seen.note(name + " closed");
    ad->LoadAd({});
    return ad;
  }
};

TEST_F(LocalAdsSdkTest, EveryEventIsRaisedOnOneSdkThreadBeforeTheDrivingCallReturns) {
  ads::MobileAds::Initialize(seen.note("ready"));
  AnyAd banner(Format::Banner, seen, "banner");
  banner.load();
  auto interstitial = loadedInterstitial("inter");
  auto rewarded = loadedRewarded("video");
  // Neither Initialize nor the loads raise anything by themselves; their events wait for the first
  // advance().
  EXPECT_THAT(seen.events, IsEmpty());

  sdk->advance(0.5);
  EXPECT_THAT(seen.events, ElementsAre("ready", "banner loaded", "inter loaded", "video loaded"));

  interstitial->Show();
  sdk->advance(0.6);
  // close() applies because the advance to 0.6 has opened the ad. "inter closed" has been noted by
  // the time it returns.
  EXPECT_TRUE(sdk->close());
  rewarded->Show();
  sdk->advance(0.7);
  // One earn() raises two events, the reward and then the closing.
  EXPECT_TRUE(sdk->earn());
  EXPECT_THAT(seen.events, ElementsAre("ready", "banner loaded", "inter loaded", "video loaded",
                                       "inter opening", "inter closed", "video earned",
                                       "video closed"));

  ASSERT_EQ(seen.threads.size(), seen.events.size());
  for (std::thread::id id : seen.threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, seen.threads.front());
  }
}

TEST_F(LocalAdsSdkTest, ALoadCompletesAtTheFirstFrameItsLatencyHasRunOut) {
  struct Case {
    Format format;
    double latency;    // as set
    double effective;  // as the SDK takes it
  };
  // A negative latency and NaN both count as zero, so those loads complete at the next advance.
  const Case cases[] = {
      {Format::Banner, 0.5, 0.5},       {Format::Interstitial, 0.5, 0.5},
      {Format::Rewarded, 2.25, 2.25},   {Format::Interstitial, 0, 0},
      {Format::Rewarded, -1, 0},        {Format::Banner, std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.format)) + " latency " + std::to_string(c.latency));
    // Ends the old SDK before the new one is built. Assigning directly would construct the second
    // while the first was still running.
    sdk.reset();
    sdk = std::make_unique<LocalAdsSdk>();
    seen = {};
    sdk->setLatency(c.latency);
    // Starting at 10 shows that latency counts from the request and not from zero: with 2.25 the
    // load is due at 12.25.
    sdk->advance(10);
    AnyAd ad(c.format, seen, "ad");
    ad.load();
    if (c.effective > 0) {
      sdk->advance(10);
      // A microsecond before the due time, still nothing. With no latency there is no such moment,
      // so these steps are skipped.
      sdk->advance(10 + c.effective - 1e-6);
      EXPECT_THAT(seen.events, IsEmpty());
    }
    sdk->advance(10 + c.effective);
    // A much later frame must not raise the same load a second time.
    sdk->advance(100);
    EXPECT_THAT(seen.events, ElementsAre("ad loaded"));
    const LocalAdsSdk::Counts counts = sdk->counts(c.format);
    EXPECT_EQ(counts.requests, 1);
    EXPECT_EQ(counts.loads, 1);
  }
}

TEST_F(LocalAdsSdkTest, LoadsFallingDueTogetherAreRaisedInOrderOfDueTime) {
  sdk->setLatency(1);
  // Requested at 0 with a latency of 1, so due at 1. The two below are requested at 0.25 with 0.5
  // and fall due at 0.75, ahead of this one although asked for later.
  auto slow = loadedInterstitial("slow");
  sdk->advance(0.25);
  sdk->setLatency(0.5);  // leaves the load already requested alone
  auto quick = loadedRewarded("quick");
  auto alsoQuick = loadedInterstitial("also quick");
  sdk->advance(0.75);
  // The two share a due time and come in the order they were requested.
  EXPECT_THAT(seen.events, ElementsAre("quick loaded", "also quick loaded"));
  sdk->advance(5);
  EXPECT_THAT(seen.events, ElementsAre("quick loaded", "also quick loaded", "slow loaded"));
}

TEST_F(LocalAdsSdkTest, HandlersAreTakenWhenTheLoadStarts) {
  ads::InterstitialAd ad(ads::kTestInterstitialUnit);
  ad.OnAdLoaded = seen.note("first");
  ad.LoadAd({});
  // Too late for the load under way, which still raises "first"; the second LoadAd picks this
  // handler up.
  ad.OnAdLoaded = seen.note("second");
  sdk->advance(1);
  ad.LoadAd({});
  sdk->advance(2);
  EXPECT_THAT(seen.events, ElementsAre("first", "second"));
}

TEST_F(LocalAdsSdkTest, AFormatWithoutFillNeverLoadsWhileTheOthersDo) {
  for (Format empty : {Format::Banner, Format::Interstitial, Format::Rewarded}) {
    SCOPED_TRACE(nameOf(empty));
    sdk.reset();
    sdk = std::make_unique<LocalAdsSdk>();
    seen = {};
    // Set before any load, because a request is decided by the fill at that time.
    sdk->setFill(empty, false);
    std::vector<std::unique_ptr<AnyAd>> ads;
    for (Format format : {Format::Banner, Format::Interstitial, Format::Rewarded})
      ads.push_back(std::make_unique<AnyAd>(format, seen, nameOf(format)));
    for (auto& ad : ads) ad->load();
    sdk->advance(100);

    std::vector<std::string> expected;
    for (auto& ad : ads)
      if (ad->format() != empty) expected.push_back(std::string(nameOf(ad->format())) + " loaded");
    EXPECT_EQ(seen.events, expected);
    // An unfilled request is still counted as a request, just not as a load.
    EXPECT_EQ(sdk->counts(empty).requests, 1);
    EXPECT_EQ(sdk->counts(empty).loads, 0);

    // A no-fill is final: fill coming back serves the next request, not the one that failed.
    sdk->setFill(empty, true);
    sdk->advance(200);
    EXPECT_EQ(seen.events, expected);
    // Indexing by the enum's value works only while the formats are numbered in the order the ads
    // were added above.
    ads[static_cast<int>(empty)]->load();
    sdk->advance(201);
    expected.push_back(std::string(nameOf(empty)) + " loaded");
    EXPECT_EQ(seen.events, expected);
  }
}

TEST_F(LocalAdsSdkTest, AShownInterstitialOpensAtTheNextFrameAndIsNotLoadedAgain) {
  auto ad = loadedInterstitial("inter");
  sdk->advance(1);
  ASSERT_TRUE(ad->IsLoaded());

  ad->Show();
  // Show() uses the load up at once, before the ad is even on screen.
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_FALSE(sdk->adOpen());
  EXPECT_FALSE(sdk->close());  // shown, but not on screen before the next frame
  sdk->advance(1.01);
  EXPECT_TRUE(sdk->adOpen());
  EXPECT_TRUE(sdk->close());
  EXPECT_FALSE(sdk->adOpen());
  sdk->advance(5);
  EXPECT_FALSE(ad->IsLoaded());
  // The load has been spent, so this second Show() does nothing: no event follows and the count of
  // shows stays at 1.
  ad->Show();
  sdk->advance(6);
  EXPECT_THAT(seen.events, ElementsAre("inter loaded", "inter opening", "inter closed"));
  EXPECT_EQ(sdk->counts(Format::Interstitial).shows, 1);

  // The same object can be used again after a new load.
  ad->LoadAd({});
  sdk->advance(7);
  EXPECT_TRUE(ad->IsLoaded());
}

TEST_F(LocalAdsSdkTest, ShowingAnAdThatIsNotLoadedDoesNothing) {
  auto ad = loadedRewarded("video");
  // Called before the load has completed. The call is ignored and not remembered, so the ad does
  // not open by itself when it becomes ready.
  ad->Show();
  sdk->advance(1);
  EXPECT_FALSE(sdk->adOpen());
  EXPECT_TRUE(ad->IsLoaded());
  EXPECT_EQ(sdk->counts(Format::Rewarded).shows, 0);
  EXPECT_THAT(seen.events, ElementsAre("video loaded"));
}

TEST_F(LocalAdsSdkTest, EarnAndCloseEndOnlyTheAdTheyApplyTo) {
  // With no ad on screen both calls report false and raise nothing.
  EXPECT_FALSE(sdk->close());
  EXPECT_FALSE(sdk->earn());

  auto video = loadedRewarded("video");
  auto inter = loadedInterstitial("inter");
  sdk->advance(1);
  video->Show();
  sdk->advance(2);
  EXPECT_TRUE(sdk->adOpen());
  EXPECT_THAT(seen.events, ElementsAre("video loaded", "inter loaded"));  // no opening for videos
  EXPECT_TRUE(sdk->earn());
  // The first earn() has already closed the video, so neither a second earn() nor a close() finds
  // anything to end.
  EXPECT_FALSE(sdk->earn());
  EXPECT_FALSE(sdk->close());

  video->LoadAd({});
  sdk->advance(3);
  video->Show();
  sdk->advance(4);
  EXPECT_TRUE(sdk->close());  // closed early: no reward

  inter->Show();
  sdk->advance(5);
  // An interstitial has no reward to give: earn() reports false and leaves it on screen for
  // close().
  EXPECT_FALSE(sdk->earn());
  EXPECT_TRUE(sdk->adOpen());
  EXPECT_TRUE(sdk->close());

  EXPECT_THAT(seen.events,
              ElementsAre("video loaded", "inter loaded", "video earned", "video closed",
                          "video loaded", "video closed", "inter opening", "inter closed"));
}

TEST_F(LocalAdsSdkTest, WithAutoCompleteAShownVideoEarnsAndClosesByItself) {
  sdk->setAutoComplete(true);
  auto video = loadedRewarded("video");
  auto inter = loadedInterstitial("inter");
  sdk->advance(1);
  video->Show();
  // Opening, reward and closing all happen within this one advance, so no ad is open afterwards.
  sdk->advance(2);
  EXPECT_FALSE(sdk->adOpen());
  inter->Show();
  sdk->advance(3);
  EXPECT_TRUE(sdk->adOpen());  // only videos play by themselves
  EXPECT_THAT(seen.events, ElementsAre("video loaded", "inter loaded", "video earned",
                                       "video closed", "inter opening"));
}

TEST_F(LocalAdsSdkTest, AVideoWithALengthPaysAtItsEndAndNothingWhenClosedBefore) {
  sdk->setVideoSeconds(2);
  auto watched = loadedRewarded("watched");
  sdk->advance(1);
  watched->Show();
  // The two seconds count from here, when the video opens, and not from Show() at 1. It therefore
  // ends at 3.5, and at 3.4 there is 0.1 left.
  sdk->advance(1.5);  // opens
  ASSERT_TRUE(sdk->videoCountdown());
  EXPECT_DOUBLE_EQ(sdk->videoCountdown()->secondsLeft, 2);
  EXPECT_DOUBLE_EQ(sdk->videoCountdown()->seconds, 2);
  sdk->advance(3.4);
  EXPECT_TRUE(sdk->adOpen()) << "0.1 s to go";
  EXPECT_NEAR(sdk->videoCountdown()->secondsLeft, 0.1, 1e-9);
  sdk->advance(3.5);
  EXPECT_FALSE(sdk->adOpen());
  EXPECT_FALSE(sdk->videoCountdown());

  auto closed = loadedRewarded("closed");
  sdk->advance(4);
  closed->Show();
  sdk->advance(4.5);
  // Opened at 4.5, this video would pay at 6.5. It is closed at 6.4, and the later advance to 10
  // must not pay for it after all.
  sdk->advance(6.4);
  EXPECT_TRUE(sdk->close());
  sdk->advance(10);
  EXPECT_THAT(seen.events, ElementsAre("watched loaded", "watched earned", "watched closed", "closed loaded",
                                       "closed closed"));

  // A length that is no time leaves the video to earn() or close(); so does the default.
  sdk->setVideoSeconds(-1);
  auto endless = loadedRewarded("endless");
  sdk->advance(11);
  endless->Show();
  sdk->advance(12);
  // Even a very long time does not end a video without a length, and it shows no countdown.
  sdk->advance(1e6);
  EXPECT_TRUE(sdk->adOpen());
  EXPECT_FALSE(sdk->videoCountdown());
}

TEST_F(LocalAdsSdkTest, OnlyOneFullScreenAdShowsAtATime) {
  auto inter = loadedInterstitial("inter");
  auto video = loadedRewarded("video");
  sdk->advance(1);
  inter->Show();
  // The interstitial has been shown but has not opened yet, and that already blocks this call. The
  // video keeps its load and is not queued, so it needs the second Show() further down.
  video->Show();
  EXPECT_TRUE(video->IsLoaded());
  sdk->advance(2);
  EXPECT_TRUE(sdk->close());
  EXPECT_EQ(sdk->counts(Format::Rewarded).shows, 0);
  video->Show();
  sdk->advance(3);
  EXPECT_TRUE(sdk->earn());
  EXPECT_THAT(seen.events, ElementsAre("inter loaded", "video loaded", "inter opening",
                                       "inter closed", "video earned", "video closed"));
}

TEST_F(LocalAdsSdkTest, ADestroyedAdNeverRaisesAnotherEvent) {
  // One SDK serves all six rounds and its time must not run backwards, so the clock carries on
  // from round to round: 10, 20, up to 60.
  double now = 0;
  for (Format format : {Format::Banner, Format::Interstitial, Format::Rewarded}) {
    for (bool dropped : {false, true}) {
      SCOPED_TRACE(std::string(nameOf(format)) + (dropped ? " dropped" : " destroyed"));
      seen = {};
      AnyAd ad(format, seen, "ad");
      ad.load();
      if (dropped)
        ad.drop();
      else
        ad.destroy();
      // Ten seconds is well past the load's due time, so an ad still registered would have raised
      // its event here.
      sdk->advance(now += 10);
      EXPECT_THAT(seen.events, IsEmpty());
      EXPECT_EQ(sdk->counts(format).loads, 0);
      EXPECT_FALSE(sdk->bannerVisible());
    }
  }
}

TEST_F(LocalAdsSdkTest, DestroyingAShownAdTakesItOffTheScreenSilently) {
  auto opening = loadedInterstitial("opening");
  auto open = loadedInterstitial("open");
  sdk->advance(1);

  opening->Show();
  // Destroyed between Show() and the frame that would have opened it, so the ad never appears.
  opening->Destroy();
  sdk->advance(2);
  EXPECT_FALSE(sdk->adOpen());

  open->Show();
  sdk->advance(3);
  // This one is already on screen. Dropping it clears the screen at once and raises no closed
  // event.
  open.reset();
  EXPECT_FALSE(sdk->adOpen());
  EXPECT_FALSE(sdk->close());
  EXPECT_THAT(seen.events, ElementsAre("opening loaded", "open loaded", "open opening"));
}

TEST_F(LocalAdsSdkTest, AHandlerMayDropItsOwnAd) {
  std::unique_ptr<ads::RewardedAd> video = loadedRewarded("video");
  // Replaces the handler set by the helper, whose load has already started. The LoadAd() below is
  // needed for this one to be taken; the two requests still give only one "video loaded".
  video->OnUserEarnedReward = [&] {
    seen.events.push_back("earned, dropping");
    video.reset();
  };
  video->LoadAd({});
  sdk->advance(1);
  video->Show();
  sdk->advance(2);
  EXPECT_TRUE(sdk->earn());
  // The handler ran on the SDK's thread, but earn() waited for it, so the pointer can be read
  // here. No "closed" follows the reward, because the ad no longer exists.
  EXPECT_EQ(video, nullptr);
  EXPECT_THAT(seen.events, ElementsAre("video loaded", "earned, dropping"));
}

TEST_F(LocalAdsSdkTest, ABannerShowsOnceLoadedUntilHidden) {
  ads::BannerView banner(ads::kTestBannerUnit, ads::AnchoredAdaptiveBannerSize(411),
                         ads::AdPosition::Bottom);
  banner.LoadAd({});
  EXPECT_FALSE(sdk->bannerVisible());
  sdk->advance(1);
  // A banner needs no Show() the first time; it appears as soon as it has loaded.
  EXPECT_TRUE(sdk->bannerVisible());
  banner.Hide();
  EXPECT_FALSE(sdk->bannerVisible());
  banner.Show();
  EXPECT_TRUE(sdk->bannerVisible());
  banner.Destroy();
  EXPECT_FALSE(sdk->bannerVisible());
  // After Destroy() the object can still be called, but nothing brings the banner back.
  banner.Show();
  EXPECT_FALSE(sdk->bannerVisible());
  // Hiding the banner and showing it again does not count as another show.
  EXPECT_EQ(sdk->counts(Format::Banner).shows, 1);

  ads::BannerView hiddenEarly(ads::kTestBannerUnit, {320, 50}, ads::AdPosition::Bottom);
  hiddenEarly.LoadAd({});
  // Hiding before the load completes is remembered: the load still counts, but the banner stays
  // off the screen.
  hiddenEarly.Hide();
  sdk->advance(2);
  EXPECT_EQ(sdk->counts(Format::Banner).loads, 2);
  EXPECT_FALSE(sdk->bannerVisible());
}

TEST(AnchoredAdaptiveBannerSize, IsFifteenPercentOfTheWidthWithin50And90) {
  struct Case {
    int width, expectedWidth, expectedHeight;
  };
  // Heights are rounded and then held between 50 and 90: 411 gives 61.65 and so 62, 590 gives 88.5
  // and so 89, while 1280 would give 192 and is held at 90. A width of zero or less gives an empty
  // size, not the minimum height.
  const Case cases[] = {{-5, 0, 0},    {0, 0, 0},     {1, 1, 50},    {320, 320, 50},
                        {333, 333, 50}, {411, 411, 62}, {590, 590, 89}, {600, 600, 90},
                        {1280, 1280, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const ads::AdSize size = ads::AnchoredAdaptiveBannerSize(c.width);
    EXPECT_EQ(size.width, c.expectedWidth);
    EXPECT_EQ(size.height, c.expectedHeight);
  }
}

TEST_F(LocalAdsSdkTest, DeviceScaleAndThePauseOptionComeFromTheSdk) {
  EXPECT_EQ(ads::MobileAds::DeviceScale(), 1.0f);
  sdk->setDeviceScale(2.625f);
  // Zero, negative and NaN scales are ignored, so the 2.625 set before must survive all three.
  for (float bad : {0.0f, -1.0f, std::nanf("")}) sdk->setDeviceScale(bad);
  EXPECT_EQ(ads::MobileAds::DeviceScale(), 2.625f);
  // A 1080-pixel phone at 2.625 pixels per dp asks for a 411 dp banner.
  EXPECT_EQ(static_cast<int>(1080 / ads::MobileAds::DeviceScale()), 411);

  EXPECT_FALSE(sdk->pauseOnBackground());
  ads::MobileAds::SetiOSAppPauseOnBackground(true);
  EXPECT_TRUE(sdk->pauseOnBackground());
}

TEST_F(LocalAdsSdkTest, ShutdownDropsPendingWorkAndLeavesAdsHarmless) {
  auto shown = loadedRewarded("shown");
  sdk->advance(1);
  // Three things are now waiting for a frame: this callback, the pending load and the opening of
  // the shown ad. Ending the SDK discards them all, so only the earlier load has been noted.
  ads::MobileAds::Initialize(seen.note("ready"));
  auto pending = loadedInterstitial("pending");
  shown->Show();
  sdk.reset();
  EXPECT_THAT(seen.events, ElementsAre("shown loaded"));

  // With no SDK running nothing completes and nothing crashes.
  ads::MobileAds::Initialize(seen.note("never"));
  // The scale falls back to 1 when there is no SDK to ask.
  EXPECT_EQ(ads::MobileAds::DeviceScale(), 1.0f);
  auto orphan = loadedInterstitial("orphan");
  EXPECT_FALSE(orphan->IsLoaded());
  orphan->Show();
  pending->Destroy();

  // A new SDK knows none of the old ads, and the old ads' calls stay harmless under it.
  sdk = std::make_unique<LocalAdsSdk>();
  // Long enough for any load to complete, yet the orphan's request was made with no SDK running
  // and is not picked up by this one.
  sdk->advance(10);
  EXPECT_FALSE(orphan->IsLoaded());
  EXPECT_FALSE(shown->IsLoaded());
  EXPECT_FALSE(sdk->adOpen());
  // An old ad works again once it is loaded under the new SDK; the others, not loaded again, stay
  // unloaded.
  orphan->LoadAd({});
  sdk->advance(11);
  EXPECT_TRUE(orphan->IsLoaded());
  EXPECT_FALSE(pending->IsLoaded());
  EXPECT_THAT(seen.events, ElementsAre("shown loaded", "orphan loaded"));
}

}  // namespace
}  // namespace cc
