// The kill test: a whole game played by the bot on one data directory, the process killed by a
// real SIGKILL at seeded moments and started again each time. After every kill the store must
// pass SQLite's integrity check, the progress (world_index, then house_units) must never go
// backwards, and the money held plus the value of every upgrade bought must never go down: what
// the player earned or paid for is never lost, wherever the kill lands.
//
//   catcrew_killtest [--seed S] [--moments N] [--no-finish] [--data DIR]
//
// Each moment is a frame count after the restart, drawn from the seed; a failure names the seed,
// the moment and the frame, and the same arguments play the same moments again. Without
// --no-finish, the game is then played to its end popup, which must come.
// Exit status: 0 passed, 1 a check failed, 2 bad arguments.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "app/game_app.h"
#include "core/paths.h"
#include "scenes/scenes.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60;
// A whole game with every video is about 30,800 frames; 50 moments spread over it are 616 apart.
constexpr int kMeanSegment = 616;
constexpr int kEndCap = 60 * 900;  // frames the last run may take to reach the end popup
constexpr int kEnded = 3;          // a child's exit status: the end popup showed before its moment

/// Plays from the stored state for `frames` frames, then kills itself; never returns.
[[noreturn]] void playThenDie(const fs::path& dir, uint64_t seed, int frames, bool killAtEnd) {
  {
    cc::GameApp app;
    cc::AppOptions options;
    options.dataDir = dir;
    options.autoplay = true;
    options.seed = seed;
    std::string error;
    if (!app.init(options, &error)) {
      std::fprintf(stderr, "killtest: the game did not start: %s\n", error.c_str());
      _exit(1);
    }
    cc::Runtime& rt = app.runtime();
    rt.loadNow(cc::kGameSceneIndex);
    for (int frame = 1; frame <= frames; ++frame) {
      rt.frame(kFrame);
      if ((frame & 63) == 0 && rt.findObject("EndPopUp", false)) _exit(kEnded);
    }
    if (killAtEnd) raise(SIGKILL);
  }
  _exit(0);
}

struct Progress {
  int64_t world = 0, units = 0, money = 0, bought = 0;
};

int64_t stored(sqlite3* db, const char* key, int64_t fallback) {
  sqlite3_stmt* st = nullptr;
  int64_t value = fallback;
  if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return value;
}

// What the upgrades bought so far cost at most: the first of each at its starting price, each
// later one by the game's rule (counter × factor × scale, truncated) at the larger of its scales.
// An upper bound, so a purchase never makes money + value fall, while a purchase whose cost was
// saved without its upgrade does.
int64_t upgradesValue(int64_t speedCount, int64_t catsCount, int64_t timeCount) {
  auto sum = [](int64_t counter, int64_t firstCounter, int64_t firstPrice, double factor, int scale) {
    int64_t total = 0;
    for (int64_t c = firstCounter; c < counter; ++c)
      total += c == firstCounter ? firstPrice : static_cast<int64_t>(static_cast<double>(c - 1) * factor * scale);
    return total;
  };
  return sum(speedCount, 2, 10, 1.4, 20) + sum(catsCount, 2, 5, 1.9, 10) + sum(timeCount, 3, 100, 1.07, 100);
}

/// The store's state, or an error text.
std::string inspect(const fs::path& file, Progress& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return "the store does not open: " + why;
  }
  std::string verdict;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  if (verdict != "ok") {
    sqlite3_close(db);
    return "integrity_check says " + (verdict.empty() ? std::string("nothing") : verdict);
  }
  out.world = stored(db, "world_index", 0);
  out.units = stored(db, "house_units", 0);
  out.money = stored(db, "money", 0);
  out.bought = upgradesValue(stored(db, "bt1count", 2), stored(db, "bt2count", 2), stored(db, "bt3count", 3));
  sqlite3_close(db);
  return {};
}

std::string describe(const Progress& p) {
  return "world_index " + std::to_string(p.world) + ", house_units " + std::to_string(p.units) + ", money " +
         std::to_string(p.money) + " + upgrades worth " + std::to_string(p.bought);
}

bool parseNumber(const char* text, uint64_t max, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || end == text || *end || text[0] == '-' || v > max) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1, moments = 50;
  bool finish = true;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seed" && hasValue && parseNumber(argv[i + 1], UINT64_MAX, seed)) {
      ++i;
    } else if (arg == "--moments" && hasValue && parseNumber(argv[i + 1], 10000, moments)) {
      ++i;
    } else if (arg == "--data" && hasValue) {
      dir = argv[++i];
    } else if (arg == "--no-finish") {
      finish = false;
    } else {
      std::fprintf(stderr, "usage: catcrew_killtest [--seed S] [--moments N] [--no-finish] [--data DIR]\n");
      return 2;
    }
  }
  if (dir.empty()) dir = cc::makeFreshDirectory("catcrew-killtest").value_or(fs::path());
  if (dir.empty()) {
    std::fprintf(stderr, "killtest: no data directory\n");
    return 1;
  }
  std::error_code used;
  if (fs::exists(dir) && !fs::is_empty(dir, used)) {
    std::fprintf(stderr, "killtest: %s is not empty; the test starts from a fresh install\n", dir.c_str());
    return 2;
  }
  fs::create_directories(dir);
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> length(1, 2 * kMeanSegment);
  Progress last;
  long played = 0;
  auto fail = [&](uint64_t moment, int frames, const std::string& why) {
    std::fprintf(stderr, "killtest: FAILED with --seed %llu at moment %llu (killed at frame %d after the restart, "
                 "frame %ld of the game): %s\n", static_cast<unsigned long long>(seed),
                 static_cast<unsigned long long>(moment), frames, played, why.c_str());
    std::fprintf(stderr, "killtest: the data directory is kept: %s\n", dir.c_str());
    return 1;
  };
  for (uint64_t moment = 1; moment <= moments + (finish ? 1 : 0); ++moment) {
    const bool last_run = moment > moments;
    const int frames = last_run ? kEndCap : length(rng);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return fail(moment, frames, "fork failed");
    if (child == 0) playThenDie(dir, seed * 1000 + moment, frames, !last_run);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return fail(moment, frames, "waitpid failed");
    if (!last_run) played += frames;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == kEnded;
    if (last_run && !ended) return fail(moment, frames, "the end popup did not come within 15 game minutes");
    if (!last_run && !killed && !ended)
      return fail(moment, frames, "the game did not run until its kill (status " + std::to_string(status) + ")");
    Progress now;
    if (std::string why = inspect(dir / "prefs.sqlite", now); !why.empty()) return fail(moment, frames, why);
    if (now.world < last.world || (now.world == last.world && now.units < last.units))
      return fail(moment, frames, "progress went backwards: from " + describe(last) + " to " + describe(now));
    if (now.money + now.bought < last.money + last.bought)
      return fail(moment, frames, "money went down: from " + describe(last) + " to " + describe(now));
    last = now;
    if (ended) break;
  }
  std::printf("killtest: passed, seed %llu, %llu moments, %ld frames; ended at %s\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(moments), played,
              describe(last).c_str());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
