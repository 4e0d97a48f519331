#pragma once
// The daily gift button: claimable once per period (`hours`:`minutes`:`seconds`) on the server's
// clock. A claim stores the server time ("_timer") and date ("_date"); the label counts the rest of
// the period down as minutes:seconds and shows "FREE" when the server's date has moved past the
// claim's, or the period has run out on the same date.

#include <string>

#include "platform/engine.h"

namespace cc {

class DailyReward : public Component {
  CC_COMPONENT(DailyReward)
 public:
  Ref<Button> timerButton;  ///< the gift button; held for the scene
  int hours = 4;            ///< period, hours part [Limit: 0 to 23]
  int minutes = 0;          ///< [Limit: 0 to 59]
  int seconds = 0;          ///< [Limit: 0 to 59]
  bool _timerComplete = false;  ///< the period has run out (available, or being confirmed)
  bool _timerIsReady = false;   ///< a countdown may run; set by a good fetch and a set-up
  double _startTime = 0;        ///< server time of day of the last claim, seconds since midnight
  double _endTime = 0;          ///< the period, seconds
  double _remainingTime = 0;    ///< period left when the countdown was last set up, seconds
  double currentTime = 0;       ///< not used by the game
  float _value = 1;             ///< share of the period still to run, 1 to 0
  std::string Timeformat;       ///< the last countdown text
  double tcounter = 0;          ///< seconds of the period still to run
  Ref<Text> timeText;           ///< the button's label: "FREE", the countdown or empty
  Ref<GameObject> giftButton;   ///< held for the scene
  bool nointernet = false;      ///< the last fetch failed; the countdown label is not refreshed

  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  /// The gift button's press: a claim ("Standby") and a check.
  void rewardClicked();
  /// "MM:SS" of x seconds; the hours are not shown (3725 gives "02:05").
  std::string GetRemainingTime(double x);
  void Fields(FieldVisitor& f) override;

 private:
  Routine CheckTime();
  void updateTime();
  void _configTimerSettings();
  void setProgressWhereWeLeftOff();
  void enableButton();
  void disableButton();
  void validateTime();
  void claimReward();
};

}  // namespace cc
