#pragma once
// `catcrew bench`: whole-program figures as one JSON object on stdout.

#include <string>
#include <vector>

namespace cc {

struct BenchOptions {
  bool quick = false;  ///< fewer repetitions
  /// Names of the figures to measure (the keys of the JSON object); empty: every figure.
  std::vector<std::string> only;
  /// Game hours for the soak: the bot plays whole games back to back (the save cleared after each
  /// end popup) and resident memory is sampled every game hour. 0: no soak. [Limit: 0 to 1000]
  double soakHours = 0;
};

/// Measures routine resumes, idle-component frame overhead, the 17-key save against separate
/// commits, a headless cold start to the game scene's first frame, the level speed with the
/// crowd's spacing, the stress scene and the whole game; or, with `soakHours`, only the soak.
/// Returns the exit status.
int runBench(const BenchOptions& options);

}  // namespace cc
