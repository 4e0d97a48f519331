#pragma once
// The four ad slots of the app over the mobile ads SDK: a bottom banner, the splash interstitial
// shown when the boot splash ends, the pacing interstitial under the shell's timer and the
// rewarded video. It loads them at start-up one second apart, shows them on request and feeds
// back into the shell: an opening full-screen ad uncovers the screen and restarts the pacing
// count. The SDK raises its events on its own thread; every handler here runs on the main thread.

#include <memory>
#include <string>

#include "ads/reward_item.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace cc {

class AdmobManager : public Component {
  CC_COMPONENT(AdmobManager)
 public:
  static Ref<AdmobManager> Instance;

  std::shared_ptr<ads::BannerView> bannerView;
  std::shared_ptr<ads::InterstitialAd> interstitial;        ///< the pacing slot
  std::shared_ptr<ads::InterstitialAd> splashInterstitial;
  std::shared_ptr<ads::RewardedAd> rewardedAd;
  int item = 0;  ///< reward item (a RewardItem's number) of the last ShowRewardBasedVideo
  std::string ad_unit_banner;
  std::string ad_unit_splash;
  std::string ad_unit_interstitial;
  std::string ad_unit_rewarded;
  float widthInPixels = 0;  ///< screen width used for the last banner request

  void Awake() override;
  void Start() override;
  void Fields(FieldVisitor& f) override;

  void RequestBanner();
  void ShowBanner();
  void HideBanner();
  bool InterstitialIsLoaded();
  void RequestSplashInterstitial();
  void RequestInterstitial();
  void RequestRewardBasedVideo();
  void ShowSplashInterstitial();
  void ShowInterstitial();
  /// Remembers reward item `id`, then shows the rewarded video if one is loaded.
  void ShowRewardBasedVideo(int id);
  bool HasVideo();

  void HandleAdLoaded();
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleInterstitialLoaded();
  void HandleInterstitialOpened();
  void HandleInterstitialClosed();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdClosed();
  /// A watched video: RewardUser pays the item asked for last.
  void HandleUserEarnedReward();
  /// 0.1 s after the reward: "ad_item_unlocked" (not with test ads), then the RewardItem's reward
  /// and its event (the tripled bonus stores "x3" = 1, then reloads). Another item pays nothing.
  Routine RewardUser();

 private:
  void GetRewardedIds();
  /// Replaces one interstitial slot (splash or pacing) with a new ad loading `unit`.
  void requestInterstitialSlot(std::shared_ptr<ads::InterstitialAd>& slot, const std::string& unit, const char* name);
  Routine RequestAds();
  Routine InterOpen();
  /// An SDK event handler that crosses to the main thread and is dropped there if this manager
  /// is gone by then (its scene was unloaded).
  std::function<void()> onMainThread(void (AdmobManager::*handler)(), const char* slot, const char* op);
  const std::string& unitOf(std::string_view slot) const;
  bool duplicate_ = false;
};

}  // namespace cc
