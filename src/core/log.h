#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace cc {

/// How serious a log line is, lowest first.
enum class LogLevel { Info, Warning, Error };

/// The process-wide log. Every line goes to stderr when at or above the stderr level (warning by
/// default, so a scenario's stdout stays the trace alone), to the log file when one is open (all
/// levels) and to every listener (all levels; the trace is one). All functions are thread-safe:
/// the mail and ads threads log too. Lines are written as given, never used as format strings.
namespace log {

/// Receives every line: its level and its text, valid only during the call. Listeners run under
/// the log's lock, one line at a time and in order, so they must not call this namespace at all
/// (log, configure, add or remove listeners): that is a programming error, an assertion in a
/// debug build and otherwise ignored.
using Listener = std::function<void(LogLevel, std::string_view)>;

/// Sets the outputs; may be called again, replacing the previous file and level. The file is
/// appended to, and it and its folders are created when missing. A file that cannot be opened
/// gives one warning and logging goes on without it.
void configure(std::optional<std::filesystem::path> logFile, LogLevel stderrLevel);

/// Logs one line of text at a level.
void write(LogLevel level, std::string_view text);

/// Logs an info line: what happened, for the trace and the log file.
inline void info(std::string_view text) { write(LogLevel::Info, text); }

/// Logs a warning line: something went wrong and the game fell back on a safe choice.
inline void warning(std::string_view text) { write(LogLevel::Warning, text); }

/// Logs an error line: bad outside data or a failed service; the game goes on without it.
inline void error(std::string_view text) { write(LogLevel::Error, text); }

/// Registers a listener that gets every later line; returns its id (> 0) for removeListener().
int addListener(Listener listener);

/// Unregisters a listener; once this returns it is not called again. An unknown id is ignored.
void removeListener(int id);

/// "info", "warning" or "error", as the trace and the settings spell them.
const char* levelName(LogLevel level);

/// The level named by levelName()'s text (e.g. the `log.level` setting), or nullopt.
std::optional<LogLevel> parseLevel(std::string_view name);

}  // namespace log
}  // namespace cc
