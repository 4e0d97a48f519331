#pragma once
// The application shell around the game: the app state, interstitial pacing on a one-second
// timer, the banner and its background, the settings panel's switches, the privacy and store
// links, quitting, the internet check and the cross-promotion ribbon. It also decides at creation
// whether the loading canvas covers the screen.

#include <string>

#include "ads/reward_item.h"
#include "platform/engine.h"
#include "shell/velmora_config.h"

namespace cc {

class AdmobManager;

class VelmoraManager : public Component {
  CC_COMPONENT(VelmoraManager)
 public:
  static Ref<VelmoraManager> Instance;

  std::string State;           ///< "SPLASH", "MENU", "RIBBON_OPEN", "SETTINGS", "GALLERY", ...
  int timer = 0;               ///< pacing seconds since the last reset
  int interstitial_freq = 15;  ///< pacing period in seconds
  Ref<GameObject> LoadingCanvas;
  Ref<GameObject> BannerBG;
  Ref<GameObject> RateUsPanel;
  Ref<GameObject> SettingsMenu;
  Ref<GameObject> CP_Ribbon;   ///< carries the slide-in tween
  Ref<GameObject> CP_MoreGames;
  Ref<GameObject> SettingsButton;
  Ref<GameObject> soundBT;     ///< carries an animator
  Ref<GameObject> vibrateBT;   ///< carries an animator
  VelmoraConfig velmoraConfig;
  bool interOK = true;         ///< a pacing interstitial may be shown now
  bool TESTADS = false;        ///< use the ads SDK's test unit ids; no unlock analytics
  bool DISABLEADS = false;     ///< CallInterstitial and ShowBanner do nothing
  bool SPLASH_EDITOR = false;  ///< for runs inside an editor; the game does not read it
  bool SPLASH_BUILD = false;   ///< run the boot splash; without it the first frame uncovers the screen
  Ref<AdmobManager> ads;
  bool open = false;           ///< the ribbon is open

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void Fields(FieldVisitor& f) override;

  /// Shows a pacing interstitial when pacing allows; spends `interOK` either way.
  void CallInterstitial();
  void ShowBanner();
  void HideBanner();
  /// A rewarded video that pays reward item `id` (a RewardItem's number; another pays nothing).
  void ShowRewardVideo(int id);
  bool HasVideo();
  /// True when online; offline with `msg` shows "NO INTERNET AVAILABLE".
  bool CheckInternet(bool msg);
  /// Sets the panel's sound and vibration switches from the sound manager.
  void OpenSettings();
  void SetAppStates(const std::string& state);
  void MoreGamesButtonSwitch();
  void PrivacyPolicy();
  void RateUs();
  void ExitApp();

 private:
  void OpenRibbon();
  void CloseRibbon();
  Routine Timer();
  /// Hides the loading canvas at the end of the first frame, when there is no boot splash to.
  Routine UncoverAfterFirstFrame();
};

}  // namespace cc
