#include "app/render_bench.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/desktop.h"
#include "app/game_app.h"
#include "app/window_renderer.h"
#include "backends/sdl/sdl_window.h"
#include "core/paths.h"
#include "engine/physics.h"
#include "game/game_manager.h"
#include "platform/application.h"
#include "scenes/scenes.h"

extern char** environ;

namespace cc {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

/// CPU time of the whole process (every driver thread included), milliseconds.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

/// Resident memory of this process now and at its peak, MB.
std::pair<double, double> residentMb() {
  std::ifstream status("/proc/self/status");
  double now = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) / 1024.0;
  }
  return {now, peak};
}

enum class Level { First, Heavy, Cubes };

struct Config {
  std::string name;  // "first_level/540x960/q5"
  Level level;
  int width, height;
  bool high;  // quality 5 (full size, MSAA 6, hard shadows from a 2048 map); else quality 0
};

std::vector<Config> allConfigs() {
  std::vector<Config> out;
  const std::pair<const char*, Level> levels[] = {{"first_level", Level::First}, {"heavy_level", Level::Heavy}};
  for (const auto& [name, level] : levels)
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}})
      for (bool high : {true, false})
        out.push_back({std::string(name) + "/" + std::to_string(w) + "x" + std::to_string(h) + (high ? "/q5" : "/q0"),
                       level, w, h, high});
  out.push_back({"cubes_10000/540x960/q5", Level::Cubes, 540, 960, true});
  return out;
}

/// Sets the level up before it loads: the heavy one is the game's largest house (245 units, so
/// 245 cubes drop); its 40 cats come in populate().
void prepareLevel(GameApp& app, Level level) {
  app.prefs().setInt("version", 4);
  app.prefs().setInt("loading", 0);
  if (level != Level::First) {
    app.prefs().setInt("house_full", 245);
    app.prefs().setInt("house_units", 0);
    app.prefs().setInt("cats", 0);
  }
}

/// Once the pile has dropped: 40 cats at once for the heavy level (a cat finding no free cube
/// goes home, so they come after the cubes), and for the field 10,000 cubes at rest beside it.
void populate(Level level) {
  GameManager* gm = GameManager::Instance.get();
  if (!gm || level == Level::First) return;
  for (int i = 0; i < 40; ++i) gm->AddCat(0);
  if (level != Level::Cubes) return;
  for (int i = 0; i < 10000; ++i) {
    const glm::vec3 at{-0.9f + 0.018f * static_cast<float>(i % 100), 0.015f, -1.0f + 0.012f * static_cast<float>(i / 100)};
    GameObject* cube = Instantiate(gm->cube, at, glm::quat(1, 0, 0, 0));
    cube->GetComponent<Rigidbody>()->isKinematic = true;
    cube->GetComponent<BoxCollider>()->isTrigger = true;
  }
}

nlohmann::ordered_json measure(const Config& c, bool quick) {
  nlohmann::ordered_json out{{"config", c.name}};
  SdlWindow window;  // opened below, in the game's order; outlives the renderer
  auto dir = makeFreshDirectory("catcrew-render-bench");
  // Where the start's time and memory go: milliseconds from the process's start and resident MB
  // after each step up to the first drawn frame.
  nlohmann::ordered_json stages = nlohmann::ordered_json::object();
  auto stage = [&stages](const char* what) {
    stages[what] = {{"ms", millisecondsSinceProcessStart()}, {"resident_mb", residentMb().first}};
  };
  {
    GameApp app;
    AppOptions options;
    options.dataDir = dir.value_or(std::filesystem::temp_directory_path());
    options.autoplay = true;
    options.assignments = {std::string("render.quality=") + (c.high ? "high" : "low")};
    std::string error;
    if (!app.init(options, &error)) return {{"error", error}};
    stage("game");
    prepareLevel(app, c.level);
    WindowRenderer picture(app);
    picture.prepare();
    if (!window.open(c.width, c.height, &error)) return {{"error", error}};
    stage("window");
    if (!picture.init(&error)) return {{"error", error}};
    stage("pictures_and_shaders");

    int w = 0, h = 0;
    window.drawableSize(&w, &h);
    picture.resize(w, h);
    app.boot();
    app.runtime().loadNow(kGameSceneIndex);
    stage("level");
    app.runtime().frame(1.0 / 60);
    stage("first_game_frame");
    picture.draw();
    window.swap();
    picture.renderer().finish();
    // From the process's start, as a player counts it: loading the program, the window, the
    // pictures and glyphs, the shaders and the level.
    out["first_frame_ms"] = millisecondsSinceProcessStart();
    out["msaa_samples"] = picture.renderer().samplesInUse();
    stage("first_drawn_frame");
    // The bot plays a while first, so the pile has fallen (3 s, then 0.01 s a cube) and cats walk
    // and carry.
    const int warm = quick ? 300 : 600, frames = quick ? 120 : 400;
    for (int i = 0; i < 400; ++i) app.runtime().frame(1.0 / 60);
    populate(c.level);
    for (int i = 400; i < warm; ++i) app.runtime().frame(1.0 / 60);
    // A few frames drawn untimed: the first drawing after the undrawn warm-up uploads every mesh,
    // picture and glyph that appeared in it (and builds the small cats' coarse mesh) at once, a
    // 20 ms frame that play spreads over the level's first seconds.
    for (int i = 0; i < 10; ++i) {
      window.pumpEvents([](WindowEvent) {});
      app.runtime().frame(1.0 / 60);
      picture.draw();
      window.swap();
      picture.renderer().finish();
    }
    std::vector<double> frame, cpu, game, shadow, scene, canvas, resolve;
    int drawCalls = 0, shadowKept = 0;
    for (int i = 0; i < frames; ++i) {
      window.pumpEvents([](WindowEvent) {});
      const Clock::time_point t = Clock::now();
      const double cpu0 = cpuMs();
      app.runtime().frame(1.0 / 60);
      const double gameMs = msSince(t);
      const bool profiling = i % 4 == 3;  // every fourth frame waits on each pass to time it
      picture.renderer().setProfiling(profiling);
      picture.draw();
      window.swap();
      picture.renderer().finish();
      if (profiling) {
        const gl::PassTimes& p = picture.renderer().lastPassTimes();
        shadow.push_back(p.shadow);
        shadowKept += p.shadowSkipped ? 1 : 0;
        scene.push_back(p.scene);
        canvas.push_back(p.canvas);
        resolve.push_back(p.resolve);
      } else {
        frame.push_back(msSince(t));
        cpu.push_back(cpuMs() - cpu0);
        game.push_back(gameMs);
      }
      drawCalls = std::max(drawCalls, picture.renderer().lastDrawCalls());
    }
    out["frame_ms_p50"] = percentile(frame, 0.5);
    out["frame_ms_p99"] = percentile(frame, 0.99);
    out["cpu_ms_p50"] = percentile(cpu, 0.5);
    out["draw_calls_max"] = drawCalls;
    out["instances"] = picture.lastFrame().instanceCount();
    // Of the timed frames, the share that kept last frame's shadow map (nothing casting moved).
    out["shadow_map_kept"] = shadow.empty() ? 0.0 : static_cast<double>(shadowKept) / static_cast<double>(shadow.size());
    out["pass_ms_p50"] = {{"game", percentile(game, 0.5)},
                          {"shadow", percentile(shadow, 0.5)},
                          {"scene", percentile(scene, 0.5)},
                          {"canvas", percentile(canvas, 0.5)},
                          {"resolve_and_scale", percentile(resolve, 0.5)}};
    out["start"] = stages;
    const auto [now, peak] = residentMb();
    out["resident_mb"] = now;
    out["resident_peak_mb"] = peak;
  }
  if (dir) {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
  }
  return out;
}

/// Runs this program with `args` and LP_NUM_THREADS=threads; what it wrote on `stream` (stdout
/// or stderr) and its exit status, or nullopt when it could not start.
std::optional<std::pair<std::string, int>> spawnSelf(std::vector<std::string> args, const char* threads, int stream) {
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], stream);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("LP_NUM_THREADS=", 0) != 0) env.emplace_back(*e);
  env.push_back(std::string("LP_NUM_THREADS=") + threads);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv = {self.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 1;
  if (spawned != 0) return std::nullopt;
  waitpid(pid, &status, 0);
  return std::pair{text, status};
}

/// Runs `catcrew bench --render-child NAME` with LP_NUM_THREADS=threads; its JSON, or an error.
nlohmann::ordered_json runChild(const std::string& name, const char* threads, bool quick) {
  std::vector<std::string> args = {"bench", "--render-child", name};
  if (quick) args.emplace_back("--quick");
  const auto ran = spawnSelf(args, threads, STDOUT_FILENO);
  nlohmann::ordered_json result =
      ran ? nlohmann::ordered_json::parse(ran->first, nullptr, false) : nlohmann::ordered_json();
  if (!ran || ran->second != 0 || result.is_discarded() || !result.is_object())
    return {{"error", "the child for " + name + " on " + threads + " threads failed"}};
  return result;
}

/// The game itself opened as a player opens it (title screen, 540 × 960, a fresh data folder):
/// when its log says the first frame was drawn, from the process's start. Three runs, the median.
nlohmann::ordered_json windowStart(const char* threads) {
  auto dir = makeFreshDirectory("catcrew-render-bench");
  if (!dir) return {{"error", "no data folder"}};
  std::vector<double> ms;
  for (int run = 0; run < 3; ++run) {
    std::error_code ignored;
    std::filesystem::remove_all(*dir / "data", ignored);
    const std::string shot = (*dir / "first.png").string();
    const auto ran = spawnSelf({"--verbose", "--data", (*dir / "data").string(), "--screenshot", shot, "--after", "0"},
                               threads, STDERR_FILENO);
    constexpr std::string_view kLine = "first frame drawn, ";
    const size_t at = ran ? ran->first.find(kLine) : std::string::npos;
    if (at != std::string::npos) ms.push_back(std::atof(ran->first.c_str() + at + kLine.size()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
  if (ms.empty()) return {{"error", std::string("the game's window did not start on ") + threads + " threads"}};
  return {{"config", "window_start/540x960"}, {"first_frame_ms", percentile(ms, 0.5)}};
}

void printTable(const nlohmann::ordered_json& runs) {
  std::printf("%-24s %3s %7s %7s %7s %5s %6s  %6s %6s %6s %6s %6s  %6s %6s\n", "config", "lp", "p50", "p99", "cpu", "draws",
              "first", "game", "shadow", "scene", "canvas", "resolv", "rss", "inst");
  for (const auto& r : runs) {
    if (r.contains("error")) {
      std::printf("%s\n", r["error"].get<std::string>().c_str());
      continue;
    }
    if (!r.contains("pass_ms_p50")) {
      std::printf("%-24s %3s %31.0f\n", r["config"].get<std::string>().c_str(),
                  r["lp_num_threads"].get<std::string>().c_str(), r["first_frame_ms"].get<double>());
      continue;
    }
    const auto& p = r["pass_ms_p50"];
    std::printf("%-24s %3s %7.1f %7.1f %7.1f %5d %6.0f  %6.1f %6.1f %6.1f %6.1f %6.1f  %6.0f %6d\n",
                r["config"].get<std::string>().c_str(), r["lp_num_threads"].get<std::string>().c_str(),
                r["frame_ms_p50"].get<double>(), r["frame_ms_p99"].get<double>(), r["cpu_ms_p50"].get<double>(),
                r["draw_calls_max"].get<int>(), r["first_frame_ms"].get<double>(), p["game"].get<double>(),
                p["shadow"].get<double>(), p["scene"].get<double>(), p["canvas"].get<double>(),
                p["resolve_and_scale"].get<double>(), r["resident_mb"].get<double>(), r["instances"].get<int>());
  }
}

}  // namespace

int runRenderBenchChild(const std::string& name, bool quick) {
  const std::vector<Config> configs = allConfigs();
  auto it = std::find_if(configs.begin(), configs.end(), [&](const Config& c) { return c.name == name; });
  if (it == configs.end()) {
    std::fprintf(stderr, "catcrew: no render configuration named %s\n", name.c_str());
    return 2;
  }
  nlohmann::ordered_json result = measure(*it, quick);
  if (result.contains("error")) {
    std::fprintf(stderr, "catcrew: %s; the render benchmark needs a display (xvfb-run)\n",
                 result["error"].get<std::string>().c_str());
    return 1;
  }
  std::printf("%s\n", result.dump().c_str());
  return 0;
}

int runRenderBench(const BenchOptions& options) {
  // A configuration runs when its name holds every --only word ("q5", "heavy_level", "540x960",
  // "lp2" for the thread count).
  nlohmann::ordered_json runs = nlohmann::ordered_json::array();
  bool failed = false;
  auto picked = [&](const std::string& tagged) {
    return std::all_of(options.only.begin(), options.only.end(),
                       [&](const std::string& word) { return tagged.find(word) != std::string::npos; });
  };
  for (const char* threads : {"8", "2"})
    if (picked(std::string("window_start/540x960/lp") + threads)) {
      nlohmann::ordered_json r = windowStart(threads);
      r["lp_num_threads"] = threads;
      failed = failed || r.contains("error");
      runs.push_back(std::move(r));
    }
  for (const char* threads : {"8", "2"})
    for (const Config& c : allConfigs()) {
      if (!picked(c.name + "/lp" + threads)) continue;
      nlohmann::ordered_json r = runChild(c.name, threads, options.quick);
      r["lp_num_threads"] = threads;
      failed = failed || r.contains("error");
      runs.push_back(std::move(r));
    }
  if (runs.empty()) {
    std::string words;
    for (const std::string& word : options.only) words += " " + word;
    std::fprintf(stderr, "catcrew: bench --render --only: no configuration's name holds all of%s\n", words.c_str());
    return 2;
  }
  const nlohmann::ordered_json all{{"render", runs}};
  if (!options.jsonFile.empty()) {
    std::ofstream file(options.jsonFile);
    file << all.dump(2) << "\n";
    if (!file) {
      std::fprintf(stderr, "catcrew: cannot write %s\n", options.jsonFile.c_str());
      return 2;
    }
  }
  if (options.table) printTable(runs);
  else std::printf("%s\n", all.dump(2).c_str());
  return failed ? 1 : 0;
}

}  // namespace cc
