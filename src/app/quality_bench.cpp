#include "app/quality_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "app/window_renderer.h"
#include "backends/sdl/sdl_window.h"
#include "core/paths.h"
#include "platform/application.h"
#include "scenes/scenes.h"
#include "shell/fps_counter.h"
#include "shell/quality_manager.h"

namespace cc {

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::ordered_json;

constexpr int kWidth = 1080, kHeight = 1920;
// The window's own size when it opens.
constexpr int kWindowWidth = 540, kWindowHeight = 960;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

/// A played game in a window of its own, from a fresh store in a directory of its own.
struct Session {
  SdlWindow window;
  std::filesystem::path dir;
  GameApp app;
  std::unique_ptr<WindowRenderer> picture;

  bool open(std::vector<std::string> assignments, std::string* error, int width = kWidth, int height = kHeight) {
    if (!window.open(width, height, error)) return false;
    auto fresh = makeFreshDirectory("catcrew-quality-bench");
    if (!fresh) return *error = "no data directory", false;
    dir = *fresh;
    AppOptions options;
    options.dataDir = dir;
    options.autoplay = true;
    options.assignments = std::move(assignments);
    if (!app.init(options, error)) return false;
    app.prefs().setInt("version", 4);
    app.prefs().setInt("loading", 0);
    picture = std::make_unique<WindowRenderer>(app);
    if (!picture->init(error)) return false;
    resize();
    app.boot();
    app.runtime().loadNow(kGameSceneIndex);
    return true;
  }
  void resize() {
    int w = 0, h = 0;
    window.drawableSize(&w, &h);
    picture->resize(w, h);
  }
  /// One frame of `seconds` drawn and shown, as the window's loop does it.
  void frame(double seconds) {
    window.pumpEvents([](WindowEvent) {});
    resize();
    app.runtime().frame(seconds);
    picture->draw();
    window.swap();
  }
  ~Session() {
    picture.reset();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

/// Level `level` held by the player's fixed setting: the governor applies it at its first check.
json measureLevel(int level, bool quick, std::string* error) {
  Session s;
  if (!s.open({"quality.fixed=" + std::to_string(level)}, error)) return {};
  for (int i = 0; i < 330; ++i) s.app.runtime().frame(1.0 / 60);  // past the first check, 5.5 s
  if (QualitySettings::GetQualityLevel() != level) return *error = "level " + std::to_string(level) + " did not take", json();
  for (int i = 0; i < 30; ++i) s.frame(1.0 / 60);  // uploads and the first frames at this size
  const gl::RenderCounters before = s.picture->renderer().counters();
  std::vector<double> ms;
  const int frames = quick ? 90 : 300;
  for (int i = 0; i < frames; ++i) {
    const Clock::time_point t = Clock::now();
    s.frame(1.0 / 60);
    s.picture->renderer().finish();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  const gl::RenderCounters& after = s.picture->renderer().counters();
  const RenderQuality& q = QualitySettings::current();
  return json{{"level", level},
              {"frame_ms_p50", percentile(ms, 0.5)},
              {"frame_ms_p90", percentile(ms, 0.9)},
              {"back_buffer", std::to_string(after.lastWidth) + "x" + std::to_string(after.lastHeight)},
              {"msaa_samples", s.picture->renderer().samplesInUse()},
              {"shadow_map", q.shadows == ShadowType::None ? 0 : q.shadowResolution},
              {"shadow_passes", after.shadowPasses - before.shadowPasses},
              {"frames", frames}};
}

/// The game in real time from level 5, as the window's loop runs it (each frame's time capped at
/// 0.1 s, so below 10 frames a second game time falls behind real time), until `gameSeconds` of
/// game time or `realSeconds` of real time. Every level change is recorded with the rate the
/// check measured. The level that holds 28 is the one in force when a check first steps up.
json settle(int width, int height, double gameSeconds, double realSeconds, std::string* error) {
  Session s;
  if (!s.open({}, error, width, height)) return {};
  json changes = json::array();
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  int level = -1;
  json settled = nullptr;
  auto realNow = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (Time::time() < gameSeconds && realNow() < realSeconds && settled.is_null()) {
    const Clock::time_point now = Clock::now();
    s.frame(std::min(std::chrono::duration<double>(now - last).count(), 0.1));
    last = now;
    const QualityManager* governor = FindObjectOfType<QualityManager>();
    const FPSCounter* counter = FindObjectOfType<FPSCounter>();
    // A level the bot finished reloads the scene: the new governor counts from its first frame.
    if (!governor || !counter || governor->w == 0) continue;
    if (level >= 0 && governor->QUALITY_INDEX > level)
      settled = json{{"level", level}, {"game_s", Time::time()}, {"real_s", realNow()}, {"fps", counter->FPS}};
    if (governor->QUALITY_INDEX != level) {
      level = governor->QUALITY_INDEX;
      changes.push_back({{"game_s", Time::time()}, {"real_s", realNow()}, {"fps", counter->FPS}, {"level", level}});
    }
  }
  // When it reached the level that holds: the change into it.
  json reached = nullptr;
  if (!settled.is_null())
    for (const json& c : changes)
      if (c["level"] == settled["level"]) reached = c;
  return json{{"size", std::to_string(width) + "x" + std::to_string(height)},
              {"changes", changes},
              {"first_good_check", settled},
              {"settled", reached}};
}

}  // namespace

int runQualityBench(bool quick) {
  json levels = json::array();
  std::string error;
  for (int level = 0; level <= 5; ++level) {
    json run = measureLevel(level, quick, &error);
    if (run.is_null()) {
      std::fprintf(stderr, "catcrew: %s; the quality benchmark needs a display (xvfb-run)\n", error.c_str());
      return 1;
    }
    levels.push_back(run);
  }
  json settled = json::array();
  for (auto [w, h] : {std::pair{kWidth, kHeight}, std::pair{kWindowWidth, kWindowHeight}}) {
    settled.push_back(settle(w, h, quick ? 40 : 60, quick ? 120 : 180, &error));
    if (settled.back().is_null()) {
      std::fprintf(stderr, "catcrew: %s\n", error.c_str());
      return 1;
    }
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("%s\n", json{{"lp_num_threads", threads ? threads : "default"}, {"levels", levels}, {"settle", settled}}
                          .dump(2)
                          .c_str());
  return 0;
}

}  // namespace cc
