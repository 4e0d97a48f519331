#pragma once
// The mobile ads SDK as the game sees it: a bottom banner, interstitials and rewarded videos in the
// classic create / load / is-loaded / show shape. On the desktop the local stand-in
// (services/local_ads_sdk.h) serves test ads after a latency; with no stand-in running, loads never
// complete and every call here is harmless.
//
// Threads. Every event is raised on the SDK's own thread, never on the caller's, as a phone SDK
// does. Handlers must not touch the scene: they hand their work to the main thread
// (MainThread::Post). They must not throw, and must not wait for the main thread.
//
// Handlers are taken when LoadAd() is called: assign them first. An assignment after LoadAd()
// takes effect at the next LoadAd() only, so a handler being raised never races with the game
// changing it.
//
// Ownership. An ad object is the ad: it can be neither copied nor moved, so the game holds it in a
// smart pointer and drops it to replace it. Destroying it (Destroy(), or its destructor) promises
// that none of its handlers runs after that call returns — a pending load or show is forgotten, and
// if one of its handlers is running on the SDK thread at that moment the call waits for it to
// return (from inside its own handler it does not wait; its later events are dropped). An ad object
// is used from one thread at a time, normally the main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace cc::ads {

/// A plain request: no targeting, keywords or extras.
struct AdRequest {};

/// Where a banner is anchored on the screen.
enum class AdPosition { Bottom };

/// A banner's size in density-independent pixels (dp).
struct AdSize {
  int width = 0;
  int height = 0;
};

/// The anchored adaptive banner size in portrait for a width in dp: the full width, and a height
/// of 15 % of it rounded to the nearest dp and held within [50, 90] dp. A width of 0 or less gives
/// the empty size {0, 0}.
AdSize AnchoredAdaptiveBannerSize(int widthDp);
/// That banner's height in screen pixels for a slot `widthPixels` wide on a screen of `density`
/// pixels a dp (the slot's whole dp, as a banner is asked for).
float AnchoredAdaptiveBannerHeight(float widthPixels, float density);

/// The SDK as a whole.
struct MobileAds {
  /// Starts the SDK; `done` runs once on the SDK's thread when it is ready (with the local SDK, at
  /// its next frame). Never runs when no SDK is running.
  static void Initialize(std::function<void()> done);
  /// Whether the app pauses while a full-screen ad covers it on the other mobile platform. Recorded
  /// by the SDK; it changes nothing on the desktop.
  static void SetiOSAppPauseOnBackground(bool pause);
  /// Pixels per dp of the current screen, as the SDK was configured (1 with no SDK running).
  static float DeviceScale();
};

/// The SDK's published test unit ids, for builds that must never serve real ads.
inline constexpr const char* kTestBannerUnit = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* kTestInterstitialUnit = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* kTestRewardedUnit = "ca-app-pub-3940256099942544/5224354917";

namespace detail {

/// The three kinds of ad the SDK serves.
enum class Format { Banner, Interstitial, Rewarded };

/// The handlers one load answers with; a kind leaves the events it does not have empty.
struct Handlers {
  std::function<void()> loaded = {}, opening = {}, closed = {}, earned = {};
};

/// What every ad object shares: the id the SDK knows it by, its unit id and its lifetime.
class Ad {
 public:
  Ad(const Ad&) = delete;
  Ad& operator=(const Ad&) = delete;

 protected:
  Ad(Format format, std::string unitId);
  ~Ad();
  void load(Handlers handlers);
  bool loaded() const;
  void show();
  void hide();
  void destroy();
  const std::string& unit() const { return unitId_; }

 private:
  std::uint64_t id_;
  Format format_;
  std::string unitId_;
  bool destroyed_ = false;
};

}  // namespace detail

/// A banner anchored at the bottom of the screen. Once loaded it shows by itself until hidden.
class BannerView : private detail::Ad {
 public:
  /// A banner for a unit id, of a size in dp, at a position; nothing loads until LoadAd().
  BannerView(std::string unitId, AdSize size, AdPosition position);
  /// Destroys the banner (see Ownership above).
  ~BannerView() = default;

  /// Raised when a load completes.
  std::function<void()> OnAdLoaded;
  /// Raised when the player opens the banner's landing page, and when it closes again. The local
  /// SDK has no landing page, so it never raises these two.
  std::function<void()> OnAdOpening, OnAdClosed;

  /// Starts a load; the banner reads as not loaded until it completes.
  void LoadAd(const AdRequest& request);
  /// Shows the banner again after Hide(); a banner that is not loaded yet shows once it is.
  void Show();
  /// Hides the banner; it stays loaded.
  void Hide();
  /// Removes the banner for good; every later call on it is ignored.
  void Destroy();
  /// The unit id it was created with.
  const std::string& unitId() const { return unit(); }

  /// Its size in dp, as created.
  AdSize size() const { return size_; }

 private:
  AdSize size_;
};

/// A full-screen interstitial ad, shown once per load.
class InterstitialAd : private detail::Ad {
 public:
  /// An interstitial for a unit id; nothing loads until LoadAd().
  explicit InterstitialAd(std::string unitId);
  /// Destroys the ad (see Ownership above).
  ~InterstitialAd() = default;

  /// Raised when a load completes, when the shown ad covers the screen, and when the player
  /// closes it.
  std::function<void()> OnAdLoaded, OnAdOpening, OnAdClosed;

  /// Starts a load; the ad reads as not loaded until it completes. Ignored while it is showing.
  void LoadAd(const AdRequest& request);
  /// A load has completed and the ad has not been shown since.
  bool IsLoaded() const;
  /// Shows the loaded ad; ignored when it is not loaded or another full-screen ad is showing.
  void Show();
  /// Removes the ad for good (closing it without an event if it is showing); every later call is
  /// ignored.
  void Destroy();
  /// The unit id it was created with.
  const std::string& unitId() const { return unit(); }
};

/// A full-screen rewarded video: the player earns the reward by watching it to the end.
class RewardedAd : private detail::Ad {
 public:
  /// A rewarded ad for a unit id; nothing loads until LoadAd().
  explicit RewardedAd(std::string unitId);
  /// Destroys the ad (see Ownership above); there is no Destroy() call, dropping it is the way.
  ~RewardedAd() = default;

  /// Raised when a load completes, when the player has watched the video through (always just
  /// before OnAdClosed), and when the video closes, with or without the reward.
  std::function<void()> OnAdLoaded, OnUserEarnedReward, OnAdClosed;

  /// Starts a load; the ad reads as not loaded until it completes. Ignored while it is showing.
  void LoadAd(const AdRequest& request);
  /// A load has completed and the ad has not been shown since.
  bool IsLoaded() const;
  /// Shows the loaded video; ignored when it is not loaded or another full-screen ad is showing.
  void Show();
  /// The unit id it was created with.
  const std::string& unitId() const { return unit(); }
};

}  // namespace cc::ads
