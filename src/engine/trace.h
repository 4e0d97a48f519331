#pragma once
// The trace: one JSON object per line for everything a test or a bug report needs to see —
// log lines, sounds, scene loads, messages, dumps. Each record carries `t` (seconds of real time
// since the run began), `frame` and `kind`. A run without a sink pays only for the check.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace cc {

class Trace {
 public:
  using Sink = std::function<void(std::string_view line)>;
  /// Where finished lines go (stdout for a scenario, a file for --trace). Empty: nowhere.
  void setSink(Sink sink);
  bool enabled() const { return static_cast<bool>(sink_); }
  /// Writes one finished line. Thread-safe.
  void write(std::string_view line);

 private:
  std::mutex mutex_;
  Sink sink_;
};

/// Builds one record and writes it to the current runtime's trace when `emit()` is called.
///   TraceRecord("sound").add("op", "play").add("name", name).emit();
class TraceRecord {
 public:
  explicit TraceRecord(std::string_view kind);
  TraceRecord& add(std::string_view key, std::string_view value);
  TraceRecord& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
  TraceRecord& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
  TraceRecord& add(std::string_view key, int64_t value);
  TraceRecord& add(std::string_view key, int value) { return add(key, static_cast<int64_t>(value)); }
  TraceRecord& add(std::string_view key, double value);
  TraceRecord& add(std::string_view key, float value) { return add(key, static_cast<double>(value)); }
  TraceRecord& add(std::string_view key, bool value);
  /// A value that is already JSON text (an object or a list).
  TraceRecord& addRaw(std::string_view key, std::string_view json);
  void emit();

  /// True when records would go anywhere; lets callers skip building expensive ones.
  static bool active();
  /// `text` as a quoted JSON string.
  static std::string quote(std::string_view text);

 private:
  std::string line_;
};

}  // namespace cc
