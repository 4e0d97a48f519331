/*
 * Builds JSON records one line at a time and hands them to a replaceable sink. The TraceRecord
 * constructor opens the object, the add overloads turn values into JSON text for addRaw, and emit
 * closes the line and passes it to Trace::write. Only emit asks whether tracing is active.
 */
#include "engine/trace.h"

#include <cmath>
#include <cstdio>

#include "engine/runtime.h"

namespace cc {

void Trace::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

// The sink runs under the lock, so lines arrive one at a time. It gets a view, so it must copy
// text it wants to keep.
void Trace::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (sink_) sink_(line);
}

bool TraceRecord::active() {
  return Runtime::exists() && Runtime::current().trace() && Runtime::current().trace()->enabled();
}

std::string TraceRecord::quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Unsigned, so bytes of 0x80 and above pass through unchanged instead of comparing as negative.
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

// JSON has no NaN or infinity, hence null. Nine significant digits are kept: 1234567.891 becomes
// 1234567.89.
static std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", value);
  return buf;
}

TraceRecord::TraceRecord(std::string_view kind) {
  double t = 0;
  uint64_t frame = 0;
  if (Runtime::exists()) {
    t = Runtime::current().realTime();
    frame = Runtime::current().frameCount();
  }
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
// The value goes in unescaped and must already be valid JSON. The leading comma is right because
// the constructor has written members before it.
TraceRecord& TraceRecord::addRaw(std::string_view key, std::string_view json) {
  line_ += ',';
  line_ += quote(key);
  line_ += ':';
  line_ += json;
  return *this;
}

// Call it once, last: it closes the object in line_ itself.
void TraceRecord::emit() {
  if (!active()) return;
  line_ += '}';
  Runtime::current().trace()->write(line_);
}

}  // namespace cc
