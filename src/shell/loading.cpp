/*
 * Runs the splash on two separate clocks: Update fills the bar frame by frame while the Timer
 * coroutine steps through the ad, the state change and the uncovering. Without a shell that has
 * SPLASH_BUILD set, Start switches the object off instead.
 */
#include "shell/loading.h"

#include <cmath>

#include "ads/admob_manager.h"
#include "shell/velmora_manager.h"

namespace cc {

void Loading::Start() {
  VelmoraManager* shell = VelmoraManager::Instance.get();
  if (shell && shell->SPLASH_BUILD) {
    StartCoroutine(Timer());
    gameObject().SetActive(true);
  } else {
    gameObject().SetActive(false);
  }
}

void Loading::Update() {
  currentTime += std::fmod(Time::deltaTime(), 60.0f);
  if (slide) slide->fillAmount = currentTime / 7.0f;
}

Routine Loading::Timer() {
  while (timer < 5) {
    co_await WaitSeconds{1.0f};
    timer += 1;
  }
  if (AdmobManager* ads = AdmobManager::Instance.get()) ads->ShowSplashInterstitial();
  if (VelmoraManager* shell = VelmoraManager::Instance.get()) shell->State = "MENU";
  co_await WaitSeconds{5.0f};
  // Looked up again because the shell may have gone during the wait.
  if (VelmoraManager* shell = VelmoraManager::Instance.get())
    if (shell->LoadingCanvas) shell->LoadingCanvas->SetActive(false);
}

void Loading::Fields(FieldVisitor& f) {
  f("slide", slide);
  f("timer", timer);
  f("currentTime", currentTime);
}

}  // namespace cc
