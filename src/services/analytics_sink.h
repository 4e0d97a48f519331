#pragma once
// The desktop's analytics service behind the `Analytics` statics (platform/analytics.h). Every
// accepted call becomes one JSON line in a file and one "analytics" trace record:
//   file:  {"event":"ad_item_unlocked","params":{"item":3}}
//          {"user_property":"current_level","value":"4"}
//   trace: {"t":..,"frame":..,"kind":"analytics","event":"ad_item_unlocked","params":{"item":3}}
//          {"t":..,"frame":..,"kind":"analytics","user_property":"current_level","value":"4"}
// Each line is flushed to the operating system before the call returns, so a killed process keeps
// every event it sent.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/analytics.h"

namespace cc {

class AnalyticsSink {
 public:
  /// Starts the sink writing to `file` (appended to; it and its folders are made when missing).
  /// At most one sink lives at a time: a second one while another lives is a programming error.
  /// A file that cannot be opened or written gives one warning; the sink goes on tracing and
  /// tries the file again at the next call.
  explicit AnalyticsSink(std::filesystem::path file);
  /// Answers the dependency checks still waiting, then joins their worker; the statics do nothing
  /// from the start of this call on.
  ~AnalyticsSink();
  AnalyticsSink(const AnalyticsSink&) = delete;
  AnalyticsSink& operator=(const AnalyticsSink&) = delete;

  /// The live sink, or null. Only for checks: the statics are the way to send.
  static AnalyticsSink* current();

  /// Where the lines go.
  const std::filesystem::path& file() const { return file_; }

  /// Whether `name` is a valid event or parameter name (see Analytics::kMaxNameLength).
  static bool validName(std::string_view name, size_t maxLength = Analytics::kMaxNameLength);

 private:
  friend struct Analytics;

  // Called by the statics with the sinks' lock held.
  void logEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters);
  void setUserProperty(std::string_view name, std::string_view value);
  void checkDependencies(std::function<void(std::string)> done);
  void writeLine(const std::string& line);
  void runChecks();

  std::filesystem::path file_;
  std::FILE* out_ = nullptr;
  bool warned_ = false;  // one warning per run of failed writes

  // One worker answers every check, so scene reloads that each ask again add no threads. Its
  // callbacks run without the sinks' lock: they may send events themselves.
  std::mutex checksMutex_;
  std::condition_variable checksReady_;
  std::deque<std::function<void(std::string)>> checks_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace cc
