#include "app/desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "app/screenshot.h"
#include "app/window_renderer.h"
#include "services/log.h"

namespace cc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultWidth = 540, kDefaultHeight = 960;
constexpr int kMaxWindowSide = 16384;
// Frame pacing when the swap will not wait for the display: about 60 frames a second.
constexpr auto kPacedFrame = std::chrono::microseconds(16667);

/// What SDL hands out, released in reverse order however the run ends.
struct Window {
  bool sdl = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdl) SDL_Quit();
  }
};

int noWindow(const char* what) {
  std::fprintf(stderr, "catcrew: %s (SDL: %s); try --headless\n", what, SDL_GetError());
  return 1;
}

/// SDL's own stand-ins for a display: windows nobody can see. With no display SDL falls back on
/// one of them by itself, so they are used only when asked for by name (SDL_VIDEODRIVER=offscreen
/// still takes screenshots on a machine without X).
bool invisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

int windowSide(const Settings& settings, const char* key, int fallback) {
  int64_t side = settings.getInt(key, fallback);
  if (side >= 1 && side <= kMaxWindowSide) return static_cast<int>(side);
  log::warning(std::string(key) + " = " + std::to_string(side) + " is outside 1.." + std::to_string(kMaxWindowSide) +
               "; the window opens " + std::to_string(fallback) + " pixels instead");
  return fallback;
}

std::string glText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "unknown";
}

/// Reads the frame just drawn, before it is swapped to the screen, and saves it.
bool saveScreenshot(SDL_Window* window, const std::filesystem::path& file, std::string* error) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  std::vector<uint8_t> pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (GLenum status = glGetError(); status != GL_NO_ERROR) {
    *error = "cannot read the window's pixels (OpenGL error " + std::to_string(status) + ")";
    return false;
  }
  // The window shows opaque pixels, whatever the framebuffer keeps in its alpha channel.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return writePng(file, width, height, pixels, true, error);
}

}  // namespace

int runDesktop(GameApp& app, const DesktopOptions& options) {
  Runtime& runtime = app.runtime();
  Window w;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return noWindow("no display available");
  w.sdl = true;
  const bool invisible = invisibleDriver();
  if (invisible && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    SDL_SetError("no video device but its %s driver", SDL_GetCurrentVideoDriver());
    return noWindow("no display available");
  }

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  const int width = windowSide(app.settings(), "window.width", kDefaultWidth);
  const int height = windowSide(app.settings(), "window.height", kDefaultHeight);
  w.window = SDL_CreateWindow("Cat Crew", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) return noWindow("no display available");
  w.context = SDL_GL_CreateContext(w.window);
  if (!w.context) return noWindow("no OpenGL 3.3 core context available");
  const bool vsync = SDL_GL_SetSwapInterval(1) == 0;
  // An offscreen swap never waits for a display, whatever the swap interval says.
  const bool paced = !vsync || invisible;
  log::info("window " + std::to_string(width) + "x" + std::to_string(height) + ", OpenGL " + glText(GL_VERSION) +
            " on " + glText(GL_RENDERER) + (paced ? ", paced without vsync" : ""));

  // The renderer draws at the runtime's render step; the hook outlives this call, so it reaches
  // the renderer only while the window is open.
  auto picture = std::make_shared<WindowRenderer>(app);
  std::string renderError;
  if (!picture->init(&renderError)) {
    std::fprintf(stderr, "catcrew: cannot draw with this OpenGL: %s; try --headless\n", renderError.c_str());
    return 1;
  }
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
  for (;;) {
    bool closing = false;
    for (SDL_Event event; SDL_PollEvent(&event);) {
      switch (event.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
          closing = true;
          break;
        case SDL_KEYDOWN:
          if (event.key.keysym.sym == SDLK_ESCAPE) closing = true;
          if (event.key.keysym.sym == SDLK_q && (event.key.keysym.mod & KMOD_CTRL)) closing = true;
          if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) {
            const bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          }
          break;
        case SDL_APP_WILLENTERBACKGROUND:
          setPaused(true);
          break;
        case SDL_APP_DIDENTERFOREGROUND:
          setPaused(false);
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) setPaused(true);
          if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_MAXIMIZED)
            setPaused(false);
          break;
        default:
          break;
      }
    }
    if (closing) {
      runtime.quitRequested = true;
      break;
    }
    if (paused) {
      // A phone runs no frames for an app in the background; nor do we, and the time spent there
      // is not handed to the game as one long frame.
      SDL_WaitEvent(nullptr);
      last = Clock::now();
      continue;
    }

    const Clock::time_point now = Clock::now();
    const double seconds = std::min(std::chrono::duration<double>(now - last).count(), kMaxFrameSeconds);
    last = now;

    // The drawable may be 0 × 0 while minimised: the renderer keeps one pixel then.
    int drawWidth = 0, drawHeight = 0;
    SDL_GL_GetDrawableSize(w.window, &drawWidth, &drawHeight);
    picture->resize(drawWidth, drawHeight);
    runtime.frame(seconds);
    if (runtime.quitRequested) break;

    if (options.screenshot &&
        std::chrono::duration<double>(Clock::now() - start).count() >= options.screenshotAfter) {
      std::string error;
      if (!saveScreenshot(w.window, *options.screenshot, &error)) {
        std::fprintf(stderr, "catcrew: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    SDL_GL_SwapWindow(w.window);
    if (paced) {
      const Clock::duration spent = Clock::now() - now;
      if (spent < kPacedFrame) {
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(kPacedFrame - spent);
        SDL_Delay(static_cast<Uint32>(rest.count()));
      }
    }
  }
  if (options.screenshot) {
    std::fprintf(stderr, "catcrew: the game ended before the screenshot was taken\n");
    return 1;
  }
  return 0;
}

}  // namespace cc
