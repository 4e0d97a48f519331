#pragma once
// `catcrew bench`: whole-program figures, as one JSON object or as a readable table on stdout.

#include <string>

namespace cc {

struct BenchOptions {
  bool quick = false;    ///< fewer repetitions
  bool table = false;    ///< a table on stdout instead of the JSON
  std::string jsonFile;  ///< also write the JSON here; empty for none
};

/// Measures routine resumes, idle-component frame overhead, the 17-key save against separate
/// commits, a headless cold start to the game scene's first frame, the first level and the whole
/// game with the bot, and the stress scene. Returns the exit status (2 when --json cannot be written).
int runBench(const BenchOptions& options);

}  // namespace cc
