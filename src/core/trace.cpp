/*
 * Builds one-line JSON records and hands them to a replaceable sink. A TraceRecord takes its stamp
 * from the last published clock when constructed, gathers its pairs through addRaw() and on emit()
 * goes to whichever Trace is current then. The clock and the current pointer are shared atomics,
 * so publishing never blocks on a reader.
 */
#include "core/trace.h"

#include <cmath>
#include <cstdio>

namespace cc {

namespace {

// A sequence lock: the writer makes the count odd while it changes the two values, so a reader
// that saw the same even count before and after read one consistent pair.
std::atomic<uint64_t> clockSequence{0};
std::atomic<double> clockTime{0};
std::atomic<uint64_t> clockFrame{0};
std::atomic<Trace*> currentTrace{nullptr};

}  // namespace

void trace::publishClock(TraceClock clock) {
  // A relaxed load is enough because one thread does all the publishing; a second publisher would
  // break the odd/even count.
  const uint64_t sequence = clockSequence.load(std::memory_order_relaxed);
  clockSequence.store(sequence + 1, std::memory_order_relaxed);
  // Keeps the odd count ahead of the new values; without it a reader could accept a new time with
  // an old frame.
  std::atomic_thread_fence(std::memory_order_release);
  clockTime.store(clock.realTime, std::memory_order_relaxed);
  clockFrame.store(clock.frame, std::memory_order_relaxed);
  clockSequence.store(sequence + 2, std::memory_order_release);
}

TraceClock trace::clock() {
  for (;;) {
    const uint64_t before = clockSequence.load(std::memory_order_acquire);
    TraceClock clock{clockTime.load(std::memory_order_relaxed), clockFrame.load(std::memory_order_relaxed)};
    // Keeps both value loads before the second look at the count. If that was 4 before and is 5 or
    // 6 now, a publish overlapped and the loop tries again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (before % 2 == 0 && clockSequence.load(std::memory_order_relaxed) == before) return clock;
  }
}

// Release pairs with the acquire in current(), so a thread that sees the pointer also sees the
// Trace set up before it.
void trace::setCurrent(Trace* trace) { currentTrace.store(trace, std::memory_order_release); }

Trace* trace::current() { return currentTrace.load(std::memory_order_acquire); }

void Trace::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

// The sink runs with the mutex held, so lines never interleave, and a sink must not write to the
// same trace.
void Trace::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (sink_) sink_(line);
}

bool TraceRecord::active() {
  Trace* trace = trace::current();
  return trace && trace->enabled();
}

std::string TraceRecord::quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

static std::string number(double value) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", value);
  return buf;
}

TraceRecord::TraceRecord(std::string_view kind) {
  const auto [t, frame] = trace::clock();
  // Real time is rounded to the microsecond so traces of the same run compare equal as text.
  line_ = "{\"t\":" + number(std::round(t * 1e6) / 1e6) + ",\"frame\":" + std::to_string(frame) +
          ",\"kind\":" + quote(kind);
}

TraceRecord& TraceRecord::add(std::string_view key, std::string_view value) {
  return addRaw(key, quote(value));
}
TraceRecord& TraceRecord::add(std::string_view key, int64_t value) {
  return addRaw(key, std::to_string(value));
}
TraceRecord& TraceRecord::add(std::string_view key, double value) { return addRaw(key, number(value)); }
TraceRecord& TraceRecord::add(std::string_view key, bool value) {
  return addRaw(key, value ? "true" : "false");
}
// The constructor has already written members, so a leading comma is always right. The json text
// goes in unchecked.
TraceRecord& TraceRecord::addRaw(std::string_view key, std::string_view json) {
  line_ += ',';
  line_ += quote(key);
  line_ += ':';
  line_ += json;
  return *this;
}

void TraceRecord::emit() {
  Trace* trace = trace::current();
  if (!trace || !trace->enabled()) return;
  // Closes the object in place, so emit a record once.
  line_ += '}';
  trace->write(line_);
}

}  // namespace cc
