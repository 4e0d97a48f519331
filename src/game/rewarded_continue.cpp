#include "game/rewarded_continue.h"

#include <algorithm>

#include "shell/pop_message.h"
#include "shell/velmora_manager.h"
#include "sound/audio_manager.h"

namespace cc {

void RewardedContinue::OnEnable() { Open(); }

void RewardedContinue::Start() { Open(); }

void RewardedContinue::Open() {
  PlayEffect("lose");
  showingVideo = false;
  if (circle) circle->fillAmount = 1;
  if (NoThanksButton) NoThanksButton->SetActive(false);
  StartCoroutine(GoTimer());
  StartCoroutine(PlayTick());
}

Routine RewardedContinue::GoTimer() {
  while (circle && circle->fillAmount > 0) {
    co_await WaitSeconds{time};
    if (!circle) co_return;
    // Steps of time / 6 in float do not land on 0; the empty ring reads exactly 0.
    circle->fillAmount = std::max(0.0f, circle->fillAmount - time / 6);
    if (circle->fillAmount < 0.6f && NoThanksButton) NoThanksButton->SetActive(true);
  }
}

Routine RewardedContinue::PlayTick() {
  while (circle && circle->fillAmount > 0) {
    co_await WaitSeconds{0.2f};
    PlayEffect("tick");
  }
}

void RewardedContinue::WatchVideoAd() {
  VelmoraManager* shell = VelmoraManager::Instance.get();
  if (shell && shell->HasVideo()) {
    showingVideo = true;
    shell->ShowRewardVideo(toInt(RewardItem::TripledBonus));
  } else if (PopMessage* pop = PopMessage::Instance.get()) {
    pop->Show("NO VIDEO AVAILABLE");
  }
  gameObject().SetActive(false);
}

// The panel's close control leaves the panel as it is: the panel goes only by watching or declining.
void RewardedContinue::CloseRewardContinue() {}

void RewardedContinue::Fields(FieldVisitor& f) {
  f("time", time);
  f("circle", circle);
  f("ContinueButton", ContinueButton);
  f("NoThanksButton", NoThanksButton);
  f("showingVideo", showingVideo);
}

}  // namespace cc
