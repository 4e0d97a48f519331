/*
 * Runs the shell around a level. Awake settles the singleton and the loading canvas, Start finds
 * the ads component and launches the pacing timer, and the remaining methods answer calls from
 * outside. Pacing is a handshake over interOK: Timer grants it once per period and
 * CallInterstitial takes it back. The stored loading flag outlives the scene: a pause callback
 * writes 1, and an Awake that reads 1 shows the canvas and writes 0.
 */
#include "shell/velmora_manager.h"

#include "ads/admob_manager.h"
#include "game/prefs_keys.h"
#include "platform/application.h"
#include "platform/tween.h"
#include "shell/pop_message.h"
#include "sound/audio_manager.h"

namespace cc {

Ref<VelmoraManager> VelmoraManager::Instance;

void VelmoraManager::Awake() {
  ClaimInstance(Instance);  // a duplicate still covers the screen when a cold start asks for it

  // The flag is used up here, so a further Awake without a pause in between leaves the canvas as
  // the scene set it.
  if (keys::loading.read() == 1) {
    if (LoadingCanvas) LoadingCanvas->SetActive(true);
    keys::loading.write(0);
  }
}

void VelmoraManager::Start() {
  State = "SPLASH";
  ads = gameObject().GetComponent<AdmobManager>();
  StartCoroutine(Timer());
  // Without the boot splash nothing else would ever take the loading canvas away.
  if (!SPLASH_BUILD) StartCoroutine(UncoverAfterFirstFrame());
}

Routine VelmoraManager::UncoverAfterFirstFrame() {
  co_await WaitEndOfFrame{};
  if (LoadingCanvas) LoadingCanvas->SetActive(false);
}

// The argument is not looked at: the flag is written for either value.
void VelmoraManager::OnApplicationPause(bool) { keys::loading.write(1); }

Routine VelmoraManager::Timer() {
  if (ads) ads->RequestInterstitial();
  for (;;) {
    co_await WaitSeconds{1.0f};
    timer += 1;
    // With the default of 15 the retry falls on tick 5, ten seconds ahead, and asks again just
    // when no ad is loaded. The tick that brings timer to 16 grants interOK and restarts from 0.
    if (timer == interstitial_freq - 10 && ads && !ads->InterstitialIsLoaded()) ads->RequestInterstitial();
    if (timer > interstitial_freq) {
      interOK = true;
      timer = 0;
    }
  }
}

void VelmoraManager::CallInterstitial() {
  // Leaving here keeps interOK as it is. Past this line it is spent even when offline, so the next
  // chance waits for Timer.
  if (interstitial_freq <= 0 || DISABLEADS || !interOK) return;
  if (CheckInternet(false) && ads) ads->ShowInterstitial();
  interOK = false;
}

bool VelmoraManager::CheckInternet(bool msg) {
  switch (AppInfo::internetReachability()) {
    case NetworkReachability::ReachableViaLocalAreaNetwork:
    case NetworkReachability::ReachableViaCarrierDataNetwork:
      return true;
    case NetworkReachability::NotReachable:
      break;
  }
  if (msg && PopMessage::Instance) PopMessage::Instance->Show("NO INTERNET AVAILABLE");
  return false;
}

void VelmoraManager::ShowBanner() {
  // Tested before the background appears, so a disabled or offline run shows no empty strip.
  if (DISABLEADS || !CheckInternet(false)) return;
  if (BannerBG) BannerBG->SetActive(true);
  if (ads) ads->ShowBanner();
}

void VelmoraManager::HideBanner() {
  if (BannerBG) BannerBG->SetActive(false);
  if (ads) ads->HideBanner();
}

void VelmoraManager::ShowRewardVideo(int id) {
  if (ads) ads->ShowRewardBasedVideo(id);
}

bool VelmoraManager::HasVideo() { return ads && ads->HasVideo(); }

void VelmoraManager::OpenSettings() {
  AudioManager* audio = AudioManager::instance.get();
  if (!audio) return;
  auto switchOn = [](const Ref<GameObject>& control) {
    if (GameObject* o = control.get())
      if (Animator* animator = o->GetComponent<Animator>()) animator->CrossFade("Switch On", 0.5f);
  };
  // The two flags have opposite senses: mute means sound off, vibrate means vibration on. A switch
  // that is off gets no animation and keeps its present pose.
  if (!audio->mute) switchOn(soundBT);
  if (audio->vibrate) switchOn(vibrateBT);
}

void VelmoraManager::SetAppStates(const std::string& state) {
  // CloseRibbon leaves State alone, so the name stored here survives it. OpenRibbon, by contrast,
  // overwrites State with "RIBBON_OPEN".
  State = state;
  if (state == "SETTINGS" || state == "GALLERY") CloseRibbon();
}

void VelmoraManager::MoreGamesButtonSwitch() {
  bool wasOpen = open;
  open = !open;
  if (wasOpen)
    CloseRibbon();
  else
    OpenRibbon();
}

void VelmoraManager::OpenRibbon() {
  if (GameObject* ribbon = CP_Ribbon.get())
    if (auto* tween = ribbon->GetComponent<AuthoredTween>()) tween->DORestart();
  open = true;
  State = "RIBBON_OPEN";
}

void VelmoraManager::CloseRibbon() {
  if (GameObject* ribbon = CP_Ribbon.get())
    if (auto* tween = ribbon->GetComponent<AuthoredTween>()) tween->DOPlayBackwards();
  open = false;
}

void VelmoraManager::PrivacyPolicy() {
  // The host is a setting; without one the link is switched off.
  std::string host = AppSettings::GetString("shell.privacy_host");
  if (!host.empty()) AppInfo::OpenURL(host + "/site/privacy.html");
}

void VelmoraManager::RateUs() {
  if (RateUsPanel) RateUsPanel->SetActive(false);
  AppInfo::OpenURL("market://details?id=" + AppInfo::identifier());
}

void VelmoraManager::ExitApp() { Application::Quit(); }

void VelmoraManager::Fields(FieldVisitor& f) {
  f("State", State);
  f("timer", timer);
  f("interstitial_freq", interstitial_freq);
  f("LoadingCanvas", LoadingCanvas);
  f("BannerBG", BannerBG);
  f("RateUsPanel", RateUsPanel);
  f("SettingsMenu", SettingsMenu);
  f("CP_Ribbon", CP_Ribbon);
  f("CP_MoreGames", CP_MoreGames);
  f("SettingsButton", SettingsButton);
  f("soundBT", soundBT);
  f("vibrateBT", vibrateBT);
  f("interOK", interOK);
  f("TESTADS", TESTADS);
  f("DISABLEADS", DISABLEADS);
  f("SPLASH_EDITOR", SPLASH_EDITOR);
  f("SPLASH_BUILD", SPLASH_BUILD);
  f("ads", ads);
  f("open", open);
}

}  // namespace cc
