#pragma once
// The scenario runner: a text file of commands, one a line (`#` starts a comment), run headless
// at a fixed frame rate between frames, with every trace record written as one JSON line.
//
//   seed N | fps N (0.1 to 1000, fractions too) | config KEY VALUE
//   prefs set KEY int|float|string VALUE | prefs delete KEY | prefs clear
//   boot | load INDEX|NAME | run SECONDS | frames N
//   until TARGET.FIELD OP VALUE SECONDS      (OP: == != < <= > >=; TARGET: a type, an object, engine or QualitySettings)
//   call TYPE.OPERATION [ARGS...]           (arguments split on spaces; "quoted text" is one)
//   press NAME | tap NAME | tap tag:TAG K | autoplay on|off | pause | resume
//   pointer down|move|up X Y | key NAME      (screen pixels; through the input queue, as the window)
//   net online|offline | ads fill banner|interstitial|rewarded on|off | ads latency S | ads earn | ads close
//   dump prefs | dump TYPE | dump NAME | dump tag:TAG | dump tags | dump engine | dump QualitySettings
//   quit | kill
//
// A line that names an unknown command, object, type or operation, or gives a number out of its
// range (seconds 0 to 10^7, frames 0 to 10^9, a seed 0 to 2^64-1; never nan or inf), stops the run
// with exit status 2 and an `error` record naming the line; an `until` that times out stops it
// with status 1. Every `error` record is also printed on stderr as FILE:LINE: text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"

namespace cc {

struct ScenarioOptions {
  AppOptions app;
  /// Where trace lines go, each without its newline.
  std::function<void(std::string_view)> out;
  /// Frames the whole run may take; past them it stops with status 1. Negative: no limit. A
  /// fuzzer sets one, so that `run 10000` costs it nothing.
  int64_t frameBudget = -1;
  /// False turns `kill` into a clean end of the run instead of ending the process.
  bool allowKill = true;
};

/// Longest line a scenario or expectation file may hold, in bytes; a longer one is an error
/// naming its line. [Limit: 1 MiB]
constexpr size_t kMaxScenarioLineBytes = 1024 * 1024;

/// Runs the scenario file; returns the exit status (0, 1 or 2). A `kill` line ends the process.
int runScenario(const std::filesystem::path& file, ScenarioOptions options);

/// Checks a trace against an expectation file: one JSON object a line that must match records in
/// order (a record matches when it holds every member given, numbers within 1e-4, and a list when
/// its given elements appear in it in that order; a member given as "$absent" must be missing),
/// `!{...}` for a
/// record that must not appear between the neighbouring matches, and `# exit N` for the exit
/// status the scenario must end with (0 unless given). Returns the problems; empty means passed.
std::vector<std::string> checkExpectations(const std::filesystem::path& expectFile,
                                           const std::vector<std::string>& trace, int exitStatus);

}  // namespace cc
