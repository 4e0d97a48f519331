// What a save costs on a real disk: the 17 keys of a save written as one batch or as 17 separate
// commits, at each sync level. Every iteration is timed on its own so the report carries p50 and
// p99 (microseconds): the frame that saves must not hitch, so the tail is what matters.
//
//   catcrew_bench --benchmark_filter=PrefsSave17

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "services/prefs_store.h"

namespace cc {
namespace {

namespace fs = std::filesystem;

// The shape of a game save: mostly counters, a few rates and names.
void writeSave(PrefsStore& store, int32_t round) {
  static const std::string ints[] = {"money", "level", "house", "world", "cats", "speedLevel",
                                     "capacityLevel", "incomeLevel", "cubes", "gift", "boost",
                                     "sound"};
  for (const auto& key : ints) store.setInt(key, round);
  store.setFloat("boostTime", static_cast<float>(round) * 0.5f);
  store.setFloat("income", static_cast<float>(round) * 1.25f);
  store.setFloat("volume", 0.8f);
  store.setString("lastGift", "2024-06-01T12:00:00Z#" + std::to_string(round));
  store.setString("town", "velmora");
}

double percentile(std::vector<double>& sorted, double p) {
  auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void PrefsSave17(benchmark::State& state) {
  const bool batch = state.range(0) != 0;
  const PrefsSync sync = state.range(1) != 0 ? PrefsSync::Full : PrefsSync::Normal;
  const fs::path dir = fs::temp_directory_path() / ("catcrew-prefs-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::string error;
  {
    auto store = PrefsStore::open(dir / "prefs.db", [&](const std::string& line) { error = line; },
                                  {.sync = sync});
    if (!store) {
      state.SkipWithError(error.c_str());
      return;
    }
    writeSave(*store, 0);
    std::vector<double> micros;
    int32_t round = 0;
    for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      if (batch) {
        PrefsStore::Batch save(*store);
        writeSave(*store, ++round);
      } else {
        writeSave(*store, ++round);
      }
      micros.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.SetLabel(store->synchronousMode() + (batch ? " one batch" : " 17 commits"));
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  fs::remove_all(dir);
}

BENCHMARK(PrefsSave17)
    ->ArgNames({"batch", "full"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace cc
