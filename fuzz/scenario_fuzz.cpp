// The scenario runner on hostile files: the text runs as a scenario against the real game, with a
// budget of frames so that `run 10000` or an `until` that never holds costs little, and `kill`
// ending the run instead of the process. Every trace line must stay valid JSON whatever bytes the
// lines hold, and the exit status must be 0, 1 or 2. The same text is also read as an expectation
// file against the trace it produced.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/scenario.h"
#include "core/paths.h"

namespace {

namespace fs = std::filesystem;

// About four seconds of game at 60 frames a second: enough for a level to load and cats to walk.
constexpr int64_t kFrameBudget = 240;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;  // longer files only repeat what short ones already reach
  static const fs::path root = [] {
    std::optional<fs::path> dir = cc::makeFreshDirectory("catcrew-scenario-fuzz");
    if (!dir) std::abort();
    return *dir;
  }();
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "data", ec);
  const fs::path file = root / "fuzz.scn";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  std::vector<std::string> trace;
  cc::ScenarioOptions options;
  options.app.dataDir = root / "data";
  options.frameBudget = kFrameBudget;
  options.allowKill = false;
  options.out = [&trace](std::string_view line) {
    if (nlohmann::json::parse(line, nullptr, false).is_discarded()) {
      std::fprintf(stderr, "a trace line that is not JSON: %.*s\n", static_cast<int>(line.size()), line.data());
      std::abort();
    }
    trace.emplace_back(line);
  };
  const int status = cc::runScenario(file, options);
  if (status < 0 || status > 2) std::abort();
  cc::checkExpectations(file, trace, status);
  fs::remove_all(root, ec);
  return 0;
}
