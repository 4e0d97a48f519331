#include "online/daily_reward.h"

#include <cmath>
#include <cstdlib>

#include "online/time_manager.h"

namespace cc {

namespace {

/// Two digits as a "D2" format writes them: a minus sign before the digits of a negative value.
std::string twoDigits(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%02lld", v < 0 ? "-" : "", static_cast<long long>(std::llabs(v)));
  return buf;
}

}  // namespace

void DailyReward::Start() {
  if (PlayerPrefs::GetString("_timer").empty()) {
    enableButton();
  } else {
    disableButton();
    StartCoroutine(CheckTime());
  }
}

void DailyReward::enableButton() {
  if (timeText) timeText->text = "FREE";
  PlayerPrefs::SetInt("videobutton", 1);
}

void DailyReward::disableButton() {
  if (timeText) timeText->text = "";
}

void DailyReward::rewardClicked() {
  PlayerPrefs::SetString("_timer", "Standby");
  StartCoroutine(CheckTime());
}

void DailyReward::validateTime() { StartCoroutine(CheckTime()); }

void DailyReward::claimReward() {}

Routine DailyReward::CheckTime() {
  disableButton();
  if (TimeManager* tm = TimeManager::sharedInstance.get()) co_await StartCoroutine(tm->getTime());
  updateTime();
}

void DailyReward::updateTime() {
  TimeManager* tm = TimeManager::sharedInstance.get();
  std::string timer = PlayerPrefs::GetString("_timer");
  // All preferences were deleted while the check waited for the server: nothing is claimed.
  if (timer.empty()) return;
  if (timer == "Standby") {
    // A claim made while no server time is known waits for one; nothing unreadable is stored.
    if (!tm || tm->_currentTime.empty() || tm->getCurrentDateNow() == 0) return;
    PlayerPrefs::SetString("_timer", tm->_currentTime);
    PlayerPrefs::SetInt("_date", tm->getCurrentDateNow());
    _configTimerSettings();
    return;
  }
  int d = PlayerPrefs::GetInt("_date", 0);
  int n = tm ? tm->getCurrentDateNow() : 0;
  if (n > d)
    enableButton();
  else if (n == d)
    _configTimerSettings();
}

void DailyReward::_configTimerSettings() {
  TimeManager* tm = TimeManager::sharedInstance.get();
  std::optional<int> start = TimeManager::ParseTimeOfDay(PlayerPrefs::GetString("_timer"));
  std::optional<int> now = tm ? TimeManager::ParseTimeOfDay(tm->_currentTime) : std::nullopt;
  if (!start || !now) {
    Debug::LogWarning("Gift timer: the claim time or the server time cannot be read");
    return;
  }
  _startTime = *start;
  _endTime = hours * 3600.0 + minutes * 60.0 + seconds;
  double elapsed = *now - _startTime;
  _remainingTime = _endTime - elapsed;
  setProgressWhereWeLeftOff();
  if (elapsed >= _endTime) {
    _timerComplete = true;
    enableButton();
  } else {
    _timerComplete = false;
    disableButton();
    _timerIsReady = true;
  }
}

void DailyReward::setProgressWhereWeLeftOff() {
  // A period of zero has nothing left to run (and would divide by zero).
  _value = _endTime > 0 ? static_cast<float>(_remainingTime) / static_cast<float>(_endTime) : 0.0f;
  tcounter = _remainingTime;
}

void DailyReward::Update() {
  // Only a countdown that a check has set up runs. A good fetch alone also sets `_timerIsReady`,
  // and counting down a period that was never set up (a claim still "Standby", or a server date
  // before the claim's) would show 00:00 and start a check of its own.
  if (!_timerIsReady || _timerComplete || !(_endTime > 0)) return;
  std::string timer = PlayerPrefs::GetString("_timer");
  if (timer.empty() || timer == "Standby") return;
  // The key is written only when it changes: the same value every frame adds nothing but writes.
  if (PlayerPrefs::GetInt("videobutton", -1) != 0) PlayerPrefs::SetInt("videobutton", 0);
  tcounter -= Time::deltaTime();
  if (!nointernet && timeText) timeText->text = GetRemainingTime(tcounter);
  _value -= Time::deltaTime() / static_cast<float>(_endTime);
  if (_value <= 0 && !_timerComplete) {
    validateTime();
    _timerComplete = true;
    PlayerPrefs::SetInt("videobutton", 1);
  }
}

void DailyReward::OnApplicationPause(bool paused) {
  if (!paused && !PlayerPrefs::GetString("_timer").empty()) StartCoroutine(CheckTime());
}

std::string DailyReward::GetRemainingTime(double x) {
  // As a time span of x seconds, to the millisecond, broken into its components.
  int64_t ms = std::llround(x * 1000.0);
  int64_t totalSeconds = ms / 1000;
  int64_t s = totalSeconds % 60;
  int64_t m = (totalSeconds / 60) % 60;
  Timeformat = twoDigits(m) + ":" + twoDigits(s);
  return Timeformat;
}

void DailyReward::Fields(FieldVisitor& f) {
  f("timerButton", timerButton);
  f("hours", hours);
  f("minutes", minutes);
  f("seconds", seconds);
  f("_timerComplete", _timerComplete);
  f("_timerIsReady", _timerIsReady);
  f("_startTime", _startTime);
  f("_endTime", _endTime);
  f("_remainingTime", _remainingTime);
  f("currentTime", currentTime);
  f("_value", _value);
  f("Timeformat", Timeformat);
  f("tcounter", tcounter);
  f("timeText", timeText);
  f("giftButton", giftButton);
  f("nointernet", nointernet);
}

}  // namespace cc
