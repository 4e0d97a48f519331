#include "backends/sdl/sdl_window.h"

#include <cstring>

#include <SDL2/SDL.h>

namespace cc {
namespace {

std::string failure(const char* what) { return std::string(what) + " (SDL: " + SDL_GetError() + ")"; }

/// SDL's own stand-ins for a display: windows nobody can see. With no display SDL falls back on
/// one of them by itself, so they are used only when asked for by name (SDL_VIDEODRIVER=offscreen
/// still takes screenshots on a machine without X).
bool invisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdl_) SDL_Quit();
}

bool SdlWindow::open(int width, int height, std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = failure("no display available");
    return false;
  }
  sdl_ = true;
  const bool invisible = invisibleDriver();
  if (invisible && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    SDL_SetError("no video device but its %s driver", SDL_GetCurrentVideoDriver());
    *error = failure("no display available");
    return false;
  }

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  window_ = SDL_CreateWindow("Cat Crew", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *error = failure("no display available");
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    *error = failure("no OpenGL 3.3 core context available");
    return false;
  }
  const bool vsync = SDL_GL_SetSwapInterval(1) == 0;
  // An offscreen swap never waits for a display, whatever the swap interval says.
  paced_ = !vsync || invisible;
  return true;
}

void SdlWindow::pumpEvents(const std::function<void(WindowEvent)>& handle) {
  for (SDL_Event event; SDL_PollEvent(&event);) {
    switch (event.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        handle(WindowEvent::Close);
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_ESCAPE) handle(WindowEvent::Close);
        if (event.key.keysym.sym == SDLK_q && (event.key.keysym.mod & KMOD_CTRL)) handle(WindowEvent::Close);
        // F11 toggles a borderless full screen on the window's display; the drawable's new size
        // reaches the renderer with the next frame.
        if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) {
          const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        handle(WindowEvent::Background);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        handle(WindowEvent::Foreground);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) handle(WindowEvent::Background);
        if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_MAXIMIZED)
          handle(WindowEvent::Foreground);
        break;
      default:
        break;
    }
  }
}

void SdlWindow::waitEvent() { SDL_WaitEvent(nullptr); }

void SdlWindow::drawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

void SdlWindow::delay(int milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace cc
