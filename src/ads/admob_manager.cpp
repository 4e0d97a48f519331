/*
 * Requests and shows banner, interstitial and rewarded ads, and pays for a watched video. Start
 * launches RequestAds, which fills the splash, banner and rewarded slots in turn; the pacing
 * interstitial waits for a RequestInterstitial call. Each request picks a unit id from the shell,
 * builds a new ad object, attaches handlers through onMainThread and then loads it.
 * ShowRewardBasedVideo leaves the wanted reward in `item`, which RewardUser reads once the SDK
 * reports the reward earned. Opening an interstitial or showing a rewarded video resets the
 * shell's `timer` and `interOK`.
 */
#include "ads/admob_manager.h"

#include <algorithm>
#include <cmath>

#include "game/game_manager.h"
#include "platform/analytics.h"
#include "platform/application.h"
#include "platform/engine.h"
#include "shell/pop_message.h"
#include "shell/velmora_manager.h"

namespace cc {

Ref<AdmobManager> AdmobManager::Instance;

namespace {

void traceAd(const char* slot, const char* op, const std::string& unit) {
  TraceRecord("ad").add("slot", slot).add("op", op).add("unit", unit).emit();
}

// Without a shell this is false, so the unit ids then come from config() and not from the SDK's
// test units.
bool testAds() { return VelmoraManager::Instance && VelmoraManager::Instance->TESTADS; }

// Returns a reference, so the fallback is a static that outlives the call. It lets the request
// methods run before a shell exists.
const VelmoraConfig& config() {
  static const VelmoraConfig empty;
  return VelmoraManager::Instance ? VelmoraManager::Instance->velmoraConfig : empty;
}

void hideLoadingCanvas() {
  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (shell->LoadingCanvas) shell->LoadingCanvas->SetActive(false);
}

}  // namespace

// Must run before Start, which relies on duplicate_ to keep a second manager from initialising the
// SDK and requesting its own ads.
void AdmobManager::Awake() {
  duplicate_ = !ClaimInstance(Instance);
}

void AdmobManager::Start() {
  if (duplicate_) return;
  ads::MobileAds::SetiOSAppPauseOnBackground(true);
  ads::MobileAds::Initialize([] {});
  StartCoroutine(RequestAds());
}

Routine AdmobManager::RequestAds() {
  RequestSplashInterstitial();
  co_await WaitSeconds{1.0f};
  RequestBanner();
  co_await WaitSeconds{1.0f};
  RequestRewardBasedVideo();
}

// The returned function runs long after this call, so `slot` and `op` are kept as bare pointers
// and must be string literals or otherwise live as long as the program.
std::function<void()> AdmobManager::onMainThread(void (AdmobManager::*handler)(), const char* slot, const char* op) {
  Ref<AdmobManager> self = this;
  return [self, handler, slot, op] {
    MainThread::Post([self, handler, slot, op] {
      // The Ref is resolved only here, on the main thread, where the manager can be used once the
      // check has passed.
      AdmobManager* manager = self.get();
      if (!manager) return;
      // The unit is looked up by slot name on delivery, so the trace carries the id the slot holds
      // at that moment.
      traceAd(slot, op, manager->unitOf(slot));
      (manager->*handler)();
    });
  };
}

void AdmobManager::RequestBanner() {
  ad_unit_banner = testAds() ? ads::kTestBannerUnit : config().android_BANNER;
  // The previous view is destroyed before its pointer is replaced, so a repeated request does not
  // leave two banners.
  if (bannerView) {
    bannerView->Destroy();
    traceAd("banner", "destroy", ad_unit_banner);
  }
  // A safe area that reports no width falls back to the full screen width; the result is then
  // capped by the banner slot.
  float safeWidth = Screen::safeArea().width;
  widthInPixels = safeWidth > 0 ? safeWidth : static_cast<float>(Screen::width());
  // A landscape screen keeps the banner to the middle of the bottom edge, between the controls.
  widthInPixels = std::min(
      widthInPixels, BannerSlotWidth({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}));
  // Pixels become density-independent units and the fraction is dropped: 1080 px at scale 3 gives
  // 360, 1000 px gives 333.
  int widthDp = static_cast<int>(widthInPixels / ads::MobileAds::DeviceScale());
  ads::AdSize size = ads::AnchoredAdaptiveBannerSize(widthDp);
  bannerView = std::make_shared<ads::BannerView>(ad_unit_banner, size, ads::AdPosition::Bottom);
  // Handlers are attached before LoadAd, so an event raised early in the load still finds them.
  bannerView->OnAdLoaded = onMainThread(&AdmobManager::HandleAdLoaded, "banner", "loaded");
  bannerView->OnAdOpening = onMainThread(&AdmobManager::HandleAdOpened, "banner", "open");
  bannerView->OnAdClosed = onMainThread(&AdmobManager::HandleAdClosed, "banner", "close");
  bannerView->LoadAd(ads::AdRequest{});
  TraceRecord("ad").add("slot", "banner").add("op", "request").add("unit", ad_unit_banner).add("width", widthDp).emit();
  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (shell->BannerBG) shell->BannerBG->SetActive(true);
}

void AdmobManager::ShowBanner() {
  if (!bannerView) return;
  bannerView->Show();
  traceAd("banner", "show", ad_unit_banner);
}

void AdmobManager::HideBanner() {
  if (!bannerView) return;
  bannerView->Hide();
  traceAd("banner", "hide", ad_unit_banner);
}

bool AdmobManager::InterstitialIsLoaded() { return interstitial && interstitial->IsLoaded(); }

void AdmobManager::RequestSplashInterstitial() {
  ad_unit_splash = testAds() ? ads::kTestInterstitialUnit : config().android_SPLASH;
  requestInterstitialSlot(splashInterstitial, ad_unit_splash, "splash");
}

void AdmobManager::RequestInterstitial() {
  ad_unit_interstitial = testAds() ? ads::kTestInterstitialUnit : config().android_INTER;
  requestInterstitialSlot(interstitial, ad_unit_interstitial, "interstitial");
}

// `slot` is a reference to the member, so the new ad lands in either splashInterstitial or
// interstitial. `name` must be one that unitOf knows, or the event traces will show the wrong
// unit.
void AdmobManager::requestInterstitialSlot(std::shared_ptr<ads::InterstitialAd>& slot, const std::string& unit,
                                           const char* name) {
  if (slot) {
    slot->Destroy();
    traceAd(name, "destroy", unit);
  }
  slot = std::make_shared<ads::InterstitialAd>(unit);
  slot->OnAdLoaded = onMainThread(&AdmobManager::HandleInterstitialLoaded, name, "loaded");
  slot->OnAdOpening = onMainThread(&AdmobManager::HandleInterstitialOpened, name, "open");
  slot->OnAdClosed = onMainThread(&AdmobManager::HandleInterstitialClosed, name, "close");
  slot->LoadAd(ads::AdRequest{});
  traceAd(name, "request", unit);
}

void AdmobManager::GetRewardedIds() {
  ad_unit_rewarded = testAds() ? ads::kTestRewardedUnit : config().android_REWARDED;
}

// The id is resolved afresh on each call, so a changed test flag or config takes effect with the
// next video, not the one already loaded.
void AdmobManager::RequestRewardBasedVideo() {
  GetRewardedIds();
  rewardedAd = std::make_shared<ads::RewardedAd>(ad_unit_rewarded);
  rewardedAd->OnAdLoaded = onMainThread(&AdmobManager::HandleRewardedAdLoaded, "rewarded", "loaded");
  rewardedAd->OnUserEarnedReward = onMainThread(&AdmobManager::HandleUserEarnedReward, "rewarded", "earn");
  rewardedAd->OnAdClosed = onMainThread(&AdmobManager::HandleRewardedAdClosed, "rewarded", "close");
  rewardedAd->LoadAd(ads::AdRequest{});
  traceAd("rewarded", "request", ad_unit_rewarded);
}

void AdmobManager::ShowSplashInterstitial() {
  if (splashInterstitial && splashInterstitial->IsLoaded()) {
    splashInterstitial->Show();
    traceAd("splash", "show", ad_unit_splash);
    Debug::Log("Show Splash interstitial");
  }
}

// Neither this nor HandleInterstitialClosed loads a replacement; another interstitial needs a new
// RequestInterstitial call.
void AdmobManager::ShowInterstitial() {
  if (interstitial && interstitial->IsLoaded()) {
    interstitial->Show();
    traceAd("interstitial", "show", ad_unit_interstitial);
  } else {
    Debug::Log("Interstitial is not ready yet");
  }
}

void AdmobManager::ShowRewardBasedVideo(int id) {
  // Stored before the video is shown, because the earned-reward event carries no item of its own
  // and RewardUser reads this field.
  item = id;
  if (rewardedAd && rewardedAd->IsLoaded()) {
    rewardedAd->Show();
    traceAd("rewarded", "show", ad_unit_rewarded);
    // A rewarded video counts as a full-screen ad for the pacing, so the count restarts here as
    // InterOpen does it for interstitials.
    if (VelmoraManager* shell = VelmoraManager::Instance.get()) {
      shell->timer = 0;
      shell->interOK = false;
    }
  } else {
    Debug::Log("Reward based video ad is not ready yet");
    if (PopMessage::Instance) PopMessage::Instance->Show("No video available, try again!");
  }
}

bool AdmobManager::HasVideo() { return rewardedAd && rewardedAd->IsLoaded(); }

void AdmobManager::HandleAdLoaded() { Debug::Log("HandleAdLoaded event received"); }
void AdmobManager::HandleAdOpened() { Debug::Log("HandleAdOpened event received"); }
void AdmobManager::HandleAdClosed() { Debug::Log("HandleAdClosed event received"); }
void AdmobManager::HandleInterstitialLoaded() { Debug::Log("HandleInterstitialLoaded event received"); }
void AdmobManager::HandleInterstitialOpened() { StartCoroutine(InterOpen()); }
// Hides the canvas again, which covers the case where InterOpen did not get to do it.
void AdmobManager::HandleInterstitialClosed() { hideLoadingCanvas(); }
void AdmobManager::HandleRewardedAdLoaded() { Debug::Log("HandleRewardBasedVideoLoaded event received"); }

// A rewarded ad object can be shown only once, so closing it, watched to the end or not, loads the
// next one.
void AdmobManager::HandleRewardedAdClosed() {
  Debug::Log("HandleRewardBasedVideoClosed event received");
  RequestRewardBasedVideo();
}

void AdmobManager::HandleUserEarnedReward() { StartCoroutine(RewardUser()); }

Routine AdmobManager::RewardUser() {
  co_await WaitSeconds{0.1f};
  if (!testAds()) Analytics::LogEvent("ad_item_unlocked", {{"item", static_cast<int64_t>(item)}});
  // The reward's routines run on the level's state, not here: they belong to the level.
  struct Row {
    RewardItem reward;
    const char* event;
    // A plain function pointer keeps the table constexpr; the lambdas cannot capture, so the level
    // is passed in.
    void (*pay)(GameManager&);
  };
  static constexpr Row kRows[] = {
      {RewardItem::TripledBonus, "RewardedX3",
       [](GameManager& gm) {
         PlayerPrefs::SetInt("x3", 1);
         gm.StartCoroutine(gm.SceneFadeOut());
       }},
      {RewardItem::DoubleProfit, "RewardedDoubleProfit", [](GameManager& gm) { gm.DoubleProfitFeedback(); }},
      {RewardItem::MoneyCatBonus, "RewardedMoneyCat",
       [](GameManager& gm) { gm.StartCoroutine(gm.AddMoneyCatBonus()); }},
      {RewardItem::CatTeam, "RewardedCatTeam", [](GameManager& gm) { gm.StartCoroutine(gm.AddCatTeamRoutine()); }},
      {RewardItem::DoubleSpeed, "RewardedFlashCats", [](GameManager& gm) { gm.DoubleSpeedFeedback(); }},
  };
  for (const Row& row : kRows) {
    // Item 3 skips three rows, matches CatTeam, starts AddCatTeamRoutine on the level and logs
    // "RewardedCatTeam". An item of 7 would match no row.
    if (item != toInt(row.reward)) continue;
    // The tripled bonus is owed even when the level is gone: the next one pays it.
    if (GameManager* gm = GameManager::Instance.get())
      row.pay(*gm);
    else if (row.reward == RewardItem::TripledBonus)
      PlayerPrefs::SetInt("x3", 1);
    Analytics::LogEvent(row.event, row.event, row.event);
  }
}

// Any name other than the first three yields the rewarded unit, so a new slot needs its own test
// here.
const std::string& AdmobManager::unitOf(std::string_view slot) const {
  if (slot == "banner") return ad_unit_banner;
  if (slot == "splash") return ad_unit_splash;
  if (slot == "interstitial") return ad_unit_interstitial;
  return ad_unit_rewarded;
}

Routine AdmobManager::InterOpen() {
  hideLoadingCanvas();
  co_await WaitFrame{};
  // The shell is fetched after the one-frame wait, not before it, since it may have gone in
  // between.
  if (VelmoraManager* shell = VelmoraManager::Instance.get()) {
    shell->timer = 0;
    shell->interOK = false;
  }
}

void AdmobManager::Fields(FieldVisitor& f) {
  // The visitor gets local booleans in place of the ad pointers: the banner's says only that a
  // view exists, the other three that an ad is loaded. Writing to them would not change the ads.
  bool banner = static_cast<bool>(bannerView), inter = InterstitialIsLoaded(),
       splash = splashInterstitial && splashInterstitial->IsLoaded(), rewarded = HasVideo();
  f("bannerView", banner);
  f("interstitial", inter);
  f("splashInterstitial", splash);
  f("rewardedAd", rewarded);
  f("item", item);
  f("ad_unit_banner", ad_unit_banner);
  f("ad_unit_splash", ad_unit_splash);
  f("ad_unit_interstitial", ad_unit_interstitial);
  f("ad_unit_rewarded", ad_unit_rewarded);
  f("widthInPixels", widthInPixels);
}

}  // namespace cc
