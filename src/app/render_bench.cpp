#include "app/render_bench.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "app/window_renderer.h"
#include "backends/sdl/sdl_window.h"
#include "platform/application.h"
#include "scenes/scenes.h"
#include "core/paths.h"

extern char** environ;

namespace cc {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

/// Resident memory of this process, MB.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Config {
  int width, height;
  const char* quality;
};

/// One size and quality. `since` is when the clock of the first drawn frame starts: the process's
/// start for the first configuration, the configuration's own start for the others.
nlohmann::ordered_json measure(const Config& c, bool quick, const Clock::time_point since) {
  nlohmann::ordered_json out{{"size", std::to_string(c.width) + "x" + std::to_string(c.height)}, {"quality", c.quality}};
  SdlWindow window;
  if (std::string error; !window.open(c.width, c.height, &error)) return {{"error", error}};
  auto dir = makeFreshDirectory("catcrew-render-bench");
  {
    GameApp app;
    AppOptions options;
    options.dataDir = dir.value_or(std::filesystem::temp_directory_path());
    options.autoplay = true;
    options.assignments = {std::string("render.quality=") + c.quality};
    std::string error;
    if (!app.init(options, &error)) return {{"error", error}};
    app.prefs().setInt("version", 4);
    app.prefs().setInt("loading", 0);
    WindowRenderer picture(app);
    if (!picture.init(&error)) return {{"error", error}};
    int w = 0, h = 0;
    window.drawableSize(&w, &h);
    picture.resize(w, h);
    app.boot();
    app.runtime().loadNow(kGameSceneIndex);
    app.runtime().frame(1.0 / 60);
    picture.draw();
    picture.renderer().finish();
    out["first_frame_ms"] = msSince(since);
    out["msaa_samples"] = picture.renderer().samplesInUse();
    // The bot plays a while first, so the pile has fallen and cats walk and carry.
    const int warm = quick ? 240 : 600, frames = quick ? 120 : 300;
    for (int i = 0; i < warm; ++i) app.runtime().frame(1.0 / 60);
    std::vector<double> frame, shadow, scene, canvas, resolve;
    int drawCalls = 0;
    for (int i = 0; i < frames; ++i) {
      window.pumpEvents([](WindowEvent) {});
      const Clock::time_point t = Clock::now();
      app.runtime().frame(1.0 / 60);
      const bool profiling = i % 4 == 3;  // every fourth frame waits on each pass to time it
      picture.renderer().setProfiling(profiling);
      picture.draw();
      window.swap();
      picture.renderer().finish();
      if (profiling) {
        const gl::PassTimes& p = picture.renderer().lastPassTimes();
        shadow.push_back(p.shadow);
        scene.push_back(p.scene);
        canvas.push_back(p.canvas);
        resolve.push_back(p.resolve);
      } else {
        frame.push_back(msSince(t));
      }
      drawCalls = std::max(drawCalls, picture.lastFrame().drawCalls());
    }
    out["frame_ms_p50"] = percentile(frame, 0.5);
    out["frame_ms_p99"] = percentile(frame, 0.99);
    out["draw_calls_max"] = drawCalls;
    out["instances"] = picture.lastFrame().instanceCount();
    out["pass_ms_p50"] = {{"shadow", percentile(shadow, 0.5)},
                          {"scene", percentile(scene, 0.5)},
                          {"canvas", percentile(canvas, 0.5)},
                          {"resolve_and_scale", percentile(resolve, 0.5)}};
    out["resident_mb"] = residentMb();
  }
  if (dir) {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
  }
  return out;
}

}  // namespace

int runRenderBenchChild(bool quick) {
  const Clock::time_point start = Clock::now();
  nlohmann::ordered_json runs = nlohmann::ordered_json::array();
  const Config configs[] = {{540, 960, "high"}, {540, 960, "low"}, {1080, 1920, "high"}, {1080, 1920, "low"}};
  for (const Config& c : configs) {
    runs.push_back(measure(c, quick, runs.empty() ? start : Clock::now()));
    if (runs.back().contains("error")) {
      std::fprintf(stderr, "catcrew: %s; the render benchmark needs a display (xvfb-run)\n",
                   runs.back()["error"].get<std::string>().c_str());
      return 1;
    }
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  nlohmann::ordered_json out{{"lp_num_threads", threads ? threads : "default"}, {"runs", runs}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

int runRenderBench(bool quick) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const char* threads : {"8", "2"}) {
    // A child per thread count: Mesa reads LP_NUM_THREADS once, when it loads.
    int pipe[2];
    if (::pipe(pipe) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("LP_NUM_THREADS=", 0) != 0) env.emplace_back(*e);
    env.push_back(std::string("LP_NUM_THREADS=") + threads);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", bench = "bench", child = "--render-child", q = "--quick";
    std::vector<char*> argv = {self.data(), bench.data(), child.data()};
    if (quick) argv.push_back(q.data());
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
    if (spawned == 0) waitpid(pid, &status, 0);
    nlohmann::ordered_json result = nlohmann::ordered_json::parse(text, nullptr, false);
    if (spawned != 0 || status != 0 || result.is_discarded()) {
      std::fprintf(stderr, "catcrew: the render benchmark on %s threads failed\n", threads);
      return 1;
    }
    all.push_back(result);
  }
  std::printf("%s\n", nlohmann::ordered_json{{"render", all}}.dump(2).c_str());
  return 0;
}

}  // namespace cc
