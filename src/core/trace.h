#pragma once
// The trace: one JSON object per line for everything a test or a bug report needs to see —
// log lines, sounds, scene loads, messages, dumps. Each record carries `t` (seconds of real time
// since the run began), `frame` and `kind`. A run without a sink pays only for the check.
//
// The trace knows nothing of the runtime: whoever runs the frames (the runtime) publishes the
// trace records go to and the clock they are stamped with, and any thread may write a record.

#include <atomic>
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

/// The clock a record is stamped with: real time and frame of the run, as last published.
struct TraceClock {
  double realTime = 0;  ///< seconds of real time since the run began
  uint64_t frame = 0;   ///< frames run so far
};

/// What records go to and when they happen, published by the main thread (the runtime at the
/// start of every frame) and read by any thread: a log line from the ads SDK's or the mail
/// sender's thread reads this snapshot, never the runtime's own members.
namespace trace {

/// Publishes the clock; main thread only. Readers see both values of one call, never a mix.
void publishClock(TraceClock clock);
/// The last clock published; any thread.
TraceClock clock();
/// Sets the trace records go to (not owned; null: nowhere); main thread only.
void setCurrent(Trace* trace);
/// The trace records go to, or null; any thread.
Trace* current();

}  // namespace trace

/// Builds one record and writes it to the current trace when `emit()` is called.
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
