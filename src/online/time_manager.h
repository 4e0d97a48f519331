#pragma once
// The server clock of the daily gift: fetches "DATE/TIME" from the maker's time endpoint (setting
// `TimeManager._url`, answering for example "2024-03-07/14:05:33"). A failed fetch — no answer, an
// HTTP error, or an answer that is not a readable date and time — shows "NO INTERNET" and is tried
// again every 10 s of game time until one succeeds; a bad answer never replaces the last good one.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace cc {

class DailyReward;

class TimeManager : public Component {
  CC_COMPONENT(TimeManager)
 public:
  static Ref<TimeManager> sharedInstance;

  std::string _url;          ///< the time endpoint; empty: no fetch is made
  std::string _timeData;     ///< the last good answer, as received
  std::string _currentTime;  ///< server time of day of the last good answer (after the "/")
  std::string _currentDate;  ///< server date of the last good answer (before the "/")
  Ref<Text> timeText;        ///< shows "NO INTERNET" when a fetch fails
  Ref<DailyReward> dr;       ///< the gift timer on the same object, taken at creation

  void Awake() override;
  void Start() override;
  /// Fetches the server date and time; ends when the answer is in, or after the 10 s wait that
  /// follows a failure (the retry then runs on as this component's own routine).
  Routine getTime();
  /// The server date as a number (2024-03-07 gives 20240307); 0 when no date is known.
  int getCurrentDateNow() const;
  const std::string& getCurrentTimeNow() const { return _currentTime; }
  void Fields(FieldVisitor& f) override;

  /// Seconds since midnight of an "H:MM:SS" time of day (hours 0–23, minutes and seconds 0–59),
  /// or nullopt when it is not one.
  static std::optional<int> ParseTimeOfDay(std::string_view text);
  /// The number of a date whose first three "-"-separated fields are digits and join into a
  /// positive 32-bit number, or nullopt.
  static std::optional<int> ParseDate(std::string_view text);

  /// A time endpoint's answer once read: its date and time-of-day parts, as received.
  struct ServerTime {
    std::string date;  ///< before the "/"; ParseDate reads it
    std::string time;  ///< after the "/"; ParseTimeOfDay reads it
  };
  /// Reads an answer "DATE/TIME" (trailing line breaks and spaces dropped), or nullopt with
  /// *problem (when not null) naming what was wrong: no "/", an unreadable date or time of day.
  static std::optional<ServerTime> ReadAnswer(std::string_view answer, std::string* problem);
};

}  // namespace cc
