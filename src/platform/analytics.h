#pragma once
// The analytics service: named events with a few parameters, and user properties. On the desktop
// the calls reach the analytics sink (services/analytics_sink.h), which appends them to a file
// and shows them in the trace; with no sink running they do nothing, so game code never checks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cc {

/// One event parameter: a name and a text or 64-bit integer value.
struct AnalyticsParameter {
  std::string name;
  std::variant<std::string, int64_t> value;
};

struct Analytics {
  /// Limits the service enforces, as the phone service does. A name breaking them is dropped with
  /// a warning in the log; a text value longer than its cap is cut (at a character boundary).
  /// Event and parameter names: [Limit: 1 to 40 of A-Z a-z 0-9 _, starting with a letter]
  static constexpr size_t kMaxNameLength = 40;
  /// Text parameter values, in characters. [Limit: 100]
  static constexpr size_t kMaxValueLength = 100;
  /// Parameters per event; later ones are dropped. [Limit: 25]
  static constexpr size_t kMaxParameters = 25;
  /// User property names: same alphabet as event names. [Limit: 1 to 24]
  static constexpr size_t kMaxUserPropertyNameLength = 24;
  /// User property values, in characters. [Limit: 36]
  static constexpr size_t kMaxUserPropertyValueLength = 36;

  /// An event without parameters.
  static void LogEvent(std::string_view name);
  /// An event with one integer parameter.
  static void LogEvent(std::string_view name, std::string_view parameter, int64_t value);
  /// An event with one text parameter.
  static void LogEvent(std::string_view name, std::string_view parameter, std::string_view value);
  /// An event with a list of parameters, kept in the order given.
  static void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters);
  /// Sets a user property to a text value; it holds for the events that follow.
  static void SetUserProperty(std::string_view name, std::string_view value);
  /// The start-up dependency check: `done("available")` is called once, on the service's own
  /// worker thread, never on the main thread — a callback that touches scene objects must hand
  /// over with `MainThread::Post` (platform/engine.h) itself. With no sink running, `done` is never
  /// called.
  static void CheckAndFixDependenciesAsync(std::function<void(std::string status)> done);
};

}  // namespace cc
