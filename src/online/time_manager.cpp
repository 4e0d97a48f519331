/*
 * Polls until one answer passes the checks, then stops. getTime sends the request and hands the
 * text to ReadAnswer, which tests both halves through ParseDate and ParseTimeOfDay before anything
 * is stored. The outcome reaches the DailyReward found in Awake through its nointernet and
 * _timerIsReady flags.
 */
#include "online/time_manager.h"

#include <charconv>

#include "online/daily_reward.h"
#include "platform/http.h"

namespace cc {

Ref<TimeManager> TimeManager::sharedInstance;

namespace {

std::optional<int> digits(std::string_view s, int max) {
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  // from_chars takes a leading minus and stops at the first non-digit, so "-5" is turned away by
  // the sign test and "5x" by the end-pointer test.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0 || v > max) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int> TimeManager::ParseTimeOfDay(std::string_view text) {
  size_t a = text.find(':');
  // Without a first colon b becomes npos too; searching from npos + 1 would wrap to 0 and start
  // over.
  size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto h = digits(text.substr(0, a), 23);
  auto m = digits(text.substr(a + 1, b - a - 1), 59);
  auto s = digits(text.substr(b + 1), 59);
  if (!h || !m || !s) return std::nullopt;
  // 14:05:33 gives 50400 + 300 + 33 = 50733; the largest result is 86399.
  return *h * 3600 + *m * 60 + *s;
}

std::optional<int> TimeManager::ParseDate(std::string_view text) {
  std::string joined;
  size_t start = 0;
  for (int field = 0; field < 3; ++field) {
    size_t end = text.find('-', start);
    if (field < 2 && end == std::string_view::npos) return std::nullopt;
    // The third field ends at a further "-" or at the end of the text, so whatever follows a third
    // "-" is ignored.
    std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    joined += part;
    start = end == std::string_view::npos ? text.size() : end + 1;
  }
  int v = 0;
  auto [p, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), v);
  // Too many digits for an int fail here through ec. An all-zero date is refused as well, which
  // leaves 0 free to mean "no date" in getCurrentDateNow.
  if (ec != std::errc() || p != joined.data() + joined.size() || v <= 0) return std::nullopt;
  return v;
}

std::optional<TimeManager::ServerTime> TimeManager::ReadAnswer(std::string_view answer, std::string* problem) {
  auto refuse = [problem](const char* why) -> std::optional<ServerTime> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // A trailing line break is how many servers end a plain-text answer.
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
    answer.remove_suffix(1);
  size_t slash = answer.find('/');
  if (slash == std::string_view::npos) return refuse("the time answer holds no \"/\"");
  ServerTime parts{std::string(answer.substr(0, slash)), std::string(answer.substr(slash + 1))};
  if (!ParseDate(parts.date)) return refuse("the time answer's date cannot be read");
  if (!ParseTimeOfDay(parts.time)) return refuse("the time answer's time of day cannot be read");
  return parts;
}

void TimeManager::Awake() {
  ClaimInstance(sharedInstance);
  dr = gameObject().GetComponent<DailyReward>();
}

void TimeManager::Start() { StartCoroutine(getTime()); }

Routine TimeManager::getTime() {
  if (_url.empty()) co_return;
  std::shared_ptr<WebRequest> request = WebRequest::Get(_url, WebRequest::kTimeBytes);
  request->allowHttp = true;  // the endpoint is the app's own setting
  request->SendWebRequest();
  while (!request->isDone()) co_await WaitFrame{};

  std::string problem;
  if (request->isNetworkError() || request->isHttpError()) {
    problem = request->error();
  } else if (std::optional<ServerTime> answer = ReadAnswer(request->text(), &problem)) {
    if (DailyReward* gift = dr.get()) {
      // No co_await lies between these flags and the strings stored below, so other main-thread
      // code sees them change together.
      gift->nointernet = false;
      gift->_timerIsReady = true;
    }
    _timeData = request->text();
    _currentDate = std::move(answer->date);
    _currentTime = std::move(answer->time);
    co_return;
  } else {
    Debug::LogWarning("Server time not used: " + problem);
  }
  if (DailyReward* gift = dr.get()) gift->nointernet = true;
  if (timeText) timeText->text = "NO INTERNET";
  co_await WaitSeconds{10};
  // A fresh routine makes the next attempt while this one ends, so the attempts follow one another
  // instead of overlapping.
  StartCoroutine(getTime());
}

int TimeManager::getCurrentDateNow() const {
  if (_currentDate.empty()) return 0;
  return ParseDate(_currentDate).value_or(0);
}

void TimeManager::Fields(FieldVisitor& f) {
  f("_url", _url);
  f("_timeData", _timeData);
  f("_currentTime", _currentTime);
  f("_currentDate", _currentDate);
  f("timeText", timeText);
  f("dr", dr);
}

}  // namespace cc
