#include "services/analytics_sink.h"

#include <cassert>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/log.h"
#include "core/trace.h"

namespace cc {

namespace {

using Json = nlohmann::ordered_json;  // parameters keep the order the game gave them

// Guards the live pointer and every call into the sink: the statics may be called from the
// dependency-check worker as well as from the main thread.
std::mutex sinkMutex;
AnalyticsSink* liveSink = nullptr;

// Cuts `text` to at most `maxChars` UTF-8 characters without splitting one.
std::string_view cutToChars(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!continuation && chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

// Text from the game goes into JSON as given; bytes that are not UTF-8 become U+FFFD instead of
// failing the whole line.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A name quoted for a log line, short enough to keep the line readable.
std::string shown(std::string_view name) {
  constexpr size_t kShown = 60;
  std::string quoted = TraceRecord::quote(name.substr(0, kShown));
  if (name.size() > kShown) quoted += "...";
  return quoted;
}

}  // namespace

AnalyticsSink::AnalyticsSink(std::filesystem::path file) : file_(std::move(file)) {
  // Opening now reports a bad data directory at start-up instead of at the first event.
  writeLine({});
  const std::lock_guard lock(sinkMutex);
  assert(liveSink == nullptr && "only one analytics sink may live at a time");
  liveSink = this;
}

AnalyticsSink::~AnalyticsSink() {
  {
    const std::lock_guard lock(sinkMutex);
    if (liveSink == this) liveSink = nullptr;
  }
  {
    const std::lock_guard lock(checksMutex_);
    stopping_ = true;
  }
  checksReady_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (out_) std::fclose(out_);
}

AnalyticsSink* AnalyticsSink::current() {
  const std::lock_guard lock(sinkMutex);
  return liveSink;
}

bool AnalyticsSink::validName(std::string_view name, size_t maxLength) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || name.size() > maxLength || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !digit(c) && c != '_') return false;
  return true;
}

void AnalyticsSink::logEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) {
  if (!validName(name)) {
    log::warning("Analytics event dropped: bad event name " + shown(name));
    return;
  }
  Json params = Json::object();
  for (const AnalyticsParameter& p : parameters) {
    if (!validName(p.name)) {
      log::warning("Analytics parameter dropped from " + std::string(name) + ": bad parameter name " +
                   shown(p.name));
      continue;
    }
    if (params.size() == Analytics::kMaxParameters && !params.contains(p.name)) {
      log::warning("Analytics parameter dropped from " + std::string(name) + ": more than " +
                   std::to_string(Analytics::kMaxParameters) + " parameters");
      continue;
    }
    if (const auto* text = std::get_if<std::string>(&p.value))
      params[p.name] = std::string(cutToChars(*text, Analytics::kMaxValueLength));
    else
      params[p.name] = std::get<int64_t>(p.value);
  }
  const std::string paramsJson = dump(params);
  writeLine("{\"event\":" + dump(Json(name)) + ",\"params\":" + paramsJson + "}");
  TraceRecord("analytics").addRaw("event", dump(Json(name))).addRaw("params", paramsJson).emit();
}

void AnalyticsSink::setUserProperty(std::string_view name, std::string_view value) {
  if (!validName(name, Analytics::kMaxUserPropertyNameLength)) {
    log::warning("Analytics user property dropped: bad name " + shown(name));
    return;
  }
  const std::string nameJson = dump(Json(name));
  const std::string valueJson = dump(Json(cutToChars(value, Analytics::kMaxUserPropertyValueLength)));
  writeLine("{\"user_property\":" + nameJson + ",\"value\":" + valueJson + "}");
  TraceRecord("analytics").addRaw("user_property", nameJson).addRaw("value", valueJson).emit();
}

// An empty line only makes sure the file is open.
void AnalyticsSink::writeLine(const std::string& line) {
  auto fail = [this](const std::string& why) {
    if (!warned_) log::warning("Analytics file " + file_.string() + ": " + why + "; events go on in the trace");
    warned_ = true;
    if (out_) std::fclose(out_);
    out_ = nullptr;
  };
  if (!out_) {
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    out_ = std::fopen(file_.c_str(), "ae");
    if (!out_) return fail("cannot be opened");
  }
  if (line.empty()) return;
  const bool written = std::fwrite(line.data(), 1, line.size(), out_) == line.size() &&
                       std::fputc('\n', out_) != EOF && std::fflush(out_) == 0;
  if (!written) return fail("cannot be written");
  warned_ = false;
}

void AnalyticsSink::checkDependencies(std::function<void(std::string)> done) {
  {
    const std::lock_guard lock(checksMutex_);
    checks_.push_back(std::move(done));
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { runChecks(); });
  checksReady_.notify_one();
}

void AnalyticsSink::runChecks() {
  std::unique_lock lock(checksMutex_);
  for (;;) {
    checksReady_.wait(lock, [this] { return stopping_ || !checks_.empty(); });
    if (checks_.empty()) return;  // stopping, and every check has had its answer
    std::function<void(std::string)> done = std::move(checks_.front());
    checks_.pop_front();
    lock.unlock();
    // The desktop sink needs nothing beyond its file, and a file problem is already reported
    // and survived, so the service is always available.
    try {
      if (done) done("available");
    } catch (const std::exception& e) {
      log::error(std::string("Analytics dependency check: the completion failed: ") + e.what());
    } catch (...) {
      log::error("Analytics dependency check: the completion failed");
    }
    lock.lock();
  }
}

// --- The statics game code calls.

void Analytics::LogEvent(std::string_view name) { LogEvent(name, std::vector<AnalyticsParameter>{}); }

void Analytics::LogEvent(std::string_view name, std::string_view parameter, int64_t value) {
  LogEvent(name, std::vector<AnalyticsParameter>{{std::string(parameter), value}});
}

void Analytics::LogEvent(std::string_view name, std::string_view parameter, std::string_view value) {
  LogEvent(name, std::vector<AnalyticsParameter>{{std::string(parameter), std::string(value)}});
}

void Analytics::LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) {
  const std::lock_guard lock(sinkMutex);
  if (liveSink) liveSink->logEvent(name, parameters);
}

void Analytics::SetUserProperty(std::string_view name, std::string_view value) {
  const std::lock_guard lock(sinkMutex);
  if (liveSink) liveSink->setUserProperty(name, value);
}

void Analytics::CheckAndFixDependenciesAsync(std::function<void(std::string status)> done) {
  const std::lock_guard lock(sinkMutex);
  if (liveSink) liveSink->checkDependencies(std::move(done));
}

}  // namespace cc
