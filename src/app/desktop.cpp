#include "app/desktop.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/screenshot.h"
#include "app/window_renderer.h"
#include "backends/gl/gl_frame.h"
#include "backends/sdl/sdl_window.h"
#include "core/log.h"
#include "engine/quality_settings.h"
#include "platform/engine.h"

namespace cc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultWidth = 540, kDefaultHeight = 960;
constexpr int kMaxWindowSide = 16384;
// Frame pacing when the swap will not wait for the display: about 60 frames a second.
constexpr auto kPacedFrame = std::chrono::microseconds(16667);

int windowSide(const Settings& settings, const char* key, int fallback) {
  int64_t side = settings.getInt(key, fallback);
  if (side >= 1 && side <= kMaxWindowSide) return static_cast<int>(side);
  log::warning(std::string(key) + " = " + std::to_string(side) + " is outside 1.." + std::to_string(kMaxWindowSide) +
               "; the window opens " + std::to_string(fallback) + " pixels instead");
  return fallback;
}

/// Reads the frame just drawn, before it is swapped to the screen, and saves it.
bool saveScreenshot(const SdlWindow& window, const std::filesystem::path& file, std::string* error) {
  int width = 0, height = 0;
  window.drawableSize(&width, &height);
  std::vector<uint8_t> pixels;
  if (!glReadFrame(width, height, &pixels, error)) return false;
  return writePng(file, width, height, pixels, true, error);
}

std::string sinceStart() { return std::to_string(std::lround(millisecondsSinceProcessStart())) + " ms after start"; }

}  // namespace

double millisecondsSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  // The command name in parentheses may hold spaces: the fields are counted after its ')'. The
  // start time is field 22, the 20th after it, in clock ticks since boot.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 0; i < 20 && fields >> field; ++i) {}
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!fields || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  const double started = std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
  const double uptime = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  return std::max(0.0, (uptime - started) * 1e3);
}

int runDesktop(GameApp& app, const DesktopOptions& options) {
  Runtime& runtime = app.runtime();
  const int width = windowSide(app.settings(), "window.width", kDefaultWidth);
  const int height = windowSide(app.settings(), "window.height", kDefaultHeight);
  // The pictures and glyphs are painted while the window opens. The window goes last, after the
  // renderer has released what it holds in the window's GL context.
  SdlWindow window;
  auto picture = std::make_shared<WindowRenderer>(app);
  picture->prepare();
  if (std::string error; !window.open(width, height, &error)) {
    std::fprintf(stderr, "catcrew: %s; try --headless\n", error.c_str());
    return 1;
  }
  // The player's own choices: full screen as they left it, and the switch (or F11) from now on.
  // The window outlives the listener, which is taken away on every way out of this call.
  window.setFullScreen(app.settings().getBool("window.fullscreen", false));
  app.setFullScreenListener([&window](bool on) { window.setFullScreen(on); });
  struct Leaving {
    GameApp& app;
    SdlWindow& window;
    ~Leaving() {
      app.setFullScreenListener({});
      // A full-screen window has the screen's size, which is not the one to open with next time.
      if (!window.fullScreen()) {
        int w = 0, h = 0;
        window.windowSize(&w, &h);
        app.rememberWindowSize(w, h);
      }
    }
  } leaving{app, window};
  const bool paced = window.paced();
  log::info("window " + std::to_string(width) + "x" + std::to_string(height) + ", " + glDescription() +
            (paced ? ", paced without vsync" : "") + ", " + sinceStart());

  // The renderer draws at the runtime's render step; the hook outlives this call, so it reaches
  // the renderer only while the window is open.
  if (std::string error; !picture->init(&error)) {
    std::fprintf(stderr, "catcrew: cannot draw with this OpenGL: %s; try --headless\n", error.c_str());
    return 1;
  }
  log::info("renderer ready, " + sinceStart());
  std::weak_ptr<WindowRenderer> drawing = picture;
  runtime.addRenderHook([drawing] {
    if (auto p = drawing.lock()) p->draw();
  });

  bool paused = false;
  auto setPaused = [&](bool value) {
    if (value == paused) return;
    paused = value;
    runtime.setApplicationPaused(value);
  };

  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  bool shown = false;
  for (;;) {
    bool closing = false;
    window.pumpEvents([&](WindowEvent event) {
      switch (event) {
        case WindowEvent::Close:
          closing = true;
          break;
        case WindowEvent::Background:
          setPaused(true);
          break;
        case WindowEvent::Foreground:
          setPaused(false);
          break;
        case WindowEvent::FullScreenKey:
          // The same choice as the settings panel's switch, so the panel and the file agree.
          AppSettings::SetPlayerChoice("window.fullscreen", window.fullScreen() ? "false" : "true");
          break;
      }
    });
    if (closing) {
      runtime.quitRequested = true;
      break;
    }
    if (paused) {
      // A phone runs no frames for an app in the background; nor do we, and the time spent there
      // is not handed to the game as one long frame.
      window.waitEvent();
      last = Clock::now();
      continue;
    }

    const Clock::time_point now = Clock::now();
    const double seconds = std::min(std::chrono::duration<double>(now - last).count(), kMaxFrameSeconds);
    last = now;

    // The drawable may be 0 × 0 while minimised: the renderer keeps one pixel then.
    int drawWidth = 0, drawHeight = 0;
    window.drawableSize(&drawWidth, &drawHeight);
    picture->resize(drawWidth, drawHeight);
    runtime.frame(seconds);
    if (runtime.quitRequested) break;
    if (!shown) {
      shown = true;
      picture->renderer().finish();
      log::info("first frame drawn, " + sinceStart());
    }
    window.followTextInput();

    if (options.screenshot &&
        std::chrono::duration<double>(Clock::now() - start).count() >= options.screenshotAfter) {
      std::string error;
      if (!saveScreenshot(window, *options.screenshot, &error)) {
        std::fprintf(stderr, "catcrew: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    window.swap();
    // The game's target frame rate paces the loop; without one, a swap that does not wait for
    // the display is paced to about 60 frames a second.
    const int target = QualitySettings::targetFrameRate();
    const Clock::duration frameTime =
        target > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target))
        : paced    ? Clock::duration(kPacedFrame)
                   : Clock::duration::zero();
    const Clock::duration spent = Clock::now() - now;
    if (spent < frameTime) {
      auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frameTime - spent);
      SdlWindow::delay(static_cast<int>(rest.count()));
    }
  }
  if (options.screenshot) {
    std::fprintf(stderr, "catcrew: the game ended before the screenshot was taken\n");
    return 1;
  }
  return 0;
}

}  // namespace cc
