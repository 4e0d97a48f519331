#pragma once

#include <cstdlib>  // Required for: ::getenv, the default environment lookup
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace cc {

/// Where the game keeps its files; every path is absolute and lexically normal (no ".", ".."
/// or trailing '/').
struct AppPaths {
  /// The preferences store, the analytics log and other data the game writes.
  std::filesystem::path data;
  /// The user's settings file.
  std::filesystem::path config;
  /// Log files.
  std::filesystem::path state;
};

/// Resolves the folders by the XDG base directory rules, without creating them:
/// data is $XDG_DATA_HOME/catcrew or ~/.local/share/catcrew, config is $XDG_CONFIG_HOME/catcrew
/// or ~/.config/catcrew, state is $XDG_STATE_HOME/catcrew or ~/.local/state/catcrew. An empty or
/// relative XDG value is ignored, as the rules require. Home is $HOME when absolute, else the
/// account's home from the password database, else the current folder.
/// dataOverride (the --data option; a relative one is taken from the current folder) replaces
/// data and moves state to "<dataOverride>/logs", so a scripted run keeps everything in one
/// folder; config stays where the rules put it. getEnv looks up one environment variable
/// (nullptr when unset); tests pass their own.
AppPaths resolveAppPaths(const std::optional<std::filesystem::path>& dataOverride,
                         const std::function<const char*(const char*)>& getEnv = ::getenv);

/// A new, empty folder `<system temp>/<prefix>-XXXXXX` (scenario runs, benchmarks, tests), or
/// nullopt when none can be made. The caller removes it.
std::optional<std::filesystem::path> makeFreshDirectory(std::string_view prefix);

}  // namespace cc
