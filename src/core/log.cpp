#include "core/log.h"

#include <spdlog/logger.h>                 // Required for: spdlog::logger
#include <spdlog/sinks/basic_file_sink.h>  // Required for: the log file
#include <spdlog/sinks/stdout_sinks.h>  // Required for: plain stderr, no colour codes in captures

#include <cassert>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cc::log {
namespace {

spdlog::level::level_enum toSpdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

// One lock guards the sinks and the listeners alike, so every output sees the lines in the same
// order and a removed listener is never called afterwards. The sinks are single-threaded ones
// for the same reason: the lock already serialises them.
struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::vector<std::pair<int, Listener>> listeners;
  int nextId = 1;
};

std::shared_ptr<spdlog::logger> makeLogger(const std::optional<std::filesystem::path>& file,
                                           LogLevel stderrLevel, std::string* fileError) {
  auto stderrSink = std::make_shared<spdlog::sinks::stderr_sink_st>();
  stderrSink->set_level(toSpdlog(stderrLevel));
  stderrSink->set_pattern("[%l] %v");
  std::vector<spdlog::sink_ptr> sinks{stderrSink};
  if (file) {
    try {
      auto fileSink = std::make_shared<spdlog::sinks::basic_file_sink_st>(file->string());
      fileSink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
      sinks.push_back(std::move(fileSink));
    } catch (const std::exception& e) {
      *fileError =
          "cannot open log file " + file->string() + " (" + e.what() + "); logging without it";
    }
  }
  // Not registered with spdlog's global registry: nothing else may reach or replace it.
  auto logger = std::make_shared<spdlog::logger>("catcrew", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  // A crash right after a line must still leave that line in the file.
  logger->flush_on(spdlog::level::info);
  return logger;
}

State& state() {
  // Never destroyed, so code that logs from a static destructor at exit still finds it.
  static State* const instance = [] {
    auto* s = new State;
    std::string ignored;
    s->logger = makeLogger(std::nullopt, LogLevel::Warning, &ignored);
    return s;
  }();
  return *instance;
}

thread_local bool tInsideListener = false;

// Listener code calling back into the log would deadlock on the lock it is called under.
bool calledFromListener() {
  assert(!tInsideListener && "a log listener must not call the log: it runs under the log's lock");
  return tInsideListener;
}

void writeLocked(State& s, LogLevel level, std::string_view text) {
  s.logger->log(toSpdlog(level), spdlog::string_view_t(text.data(), text.size()));
  struct InsideListeners {
    InsideListeners() { tInsideListener = true; }
    ~InsideListeners() { tInsideListener = false; }
    InsideListeners(const InsideListeners&) = delete;
    InsideListeners& operator=(const InsideListeners&) = delete;
  } inside;
  for (const auto& [id, listener] : s.listeners) listener(level, text);
}

}  // namespace

void configure(std::optional<std::filesystem::path> logFile, LogLevel stderrLevel) {
  if (calledFromListener()) return;
  State& s = state();
  std::string fileError;
  auto logger = makeLogger(logFile, stderrLevel, &fileError);
  const std::lock_guard lock(s.mutex);
  s.logger = std::move(logger);
  if (!fileError.empty()) writeLocked(s, LogLevel::Warning, fileError);
}

void write(LogLevel level, std::string_view text) {
  if (calledFromListener()) return;
  State& s = state();
  const std::lock_guard lock(s.mutex);
  writeLocked(s, level, text);
}

int addListener(Listener listener) {
  if (calledFromListener()) return 0;
  State& s = state();
  const std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.listeners.emplace_back(id, std::move(listener));
  return id;
}

void removeListener(int id) {
  if (calledFromListener()) return;
  State& s = state();
  const std::lock_guard lock(s.mutex);
  std::erase_if(s.listeners, [id](const auto& entry) { return entry.first == id; });
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "error";
}

std::optional<LogLevel> parseLevel(std::string_view name) {
  for (LogLevel level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error}) {
    if (name == levelName(level)) return level;
  }
  return std::nullopt;
}

}  // namespace cc::log
