#include "backends/sdl/sdl_window.h"

#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>

#include "engine/input.h"
#include "platform/application.h"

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

/// Whether SDL's Wayland driver has anywhere to connect. Without it libwayland prints an error of
/// its own on stderr ("XDG_RUNTIME_DIR is invalid or not set") while SDL probes for a display.
bool waylandReachable() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display && display[0] == '/') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && runtime[0] != '\0';
}

/// The screen the game sees is the back buffer; a size SDL reports as empty (a minimised window)
/// leaves it as it was.
void syncScreen(SDL_Window* window) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  if (width > 0 && height > 0 && (width != Screen::width() || height != Screen::height()))
    Screen::configure(width, height, Screen::deviceScale());
}

/// A point in window coordinates (from the top-left, in the units SDL reports the mouse in) as
/// screen pixels from the bottom-left corner. The one place where the two meet: a back buffer of
/// another size than the window is scaled here.
glm::vec2 windowToScreen(SDL_Window* window, float x, float y) {
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (width <= 0 || height <= 0) return {0.0f, 0.0f};
  return {x / static_cast<float>(width) * static_cast<float>(Screen::width()),
          (1.0f - y / static_cast<float>(height)) * static_cast<float>(Screen::height())};
}

glm::vec2 mouseToScreen(SDL_Window* window, int x, int y) {
  return windowToScreen(window, static_cast<float>(x), static_cast<float>(y));
}

/// A finger's place, which SDL gives as fractions of the window.
glm::vec2 fingerToScreen(SDL_Window* window, const SDL_TouchFingerEvent& finger) {
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  return windowToScreen(window, finger.x * static_cast<float>(width), finger.y * static_cast<float>(height));
}

/// The game's name for a key (engine/input.h), or empty for a modifier alone or a nameless key.
std::string keyName(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_UNKNOWN:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
      return {};
    default:
      break;
  }
  const std::string base = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER ? "enter" : SDL_GetKeyName(key.sym);
  if (base.empty()) return {};
  return Input::KeyName(base, (key.mod & KMOD_CTRL) != 0, (key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_ALT) != 0);
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdl_) SDL_Quit();
}

bool SdlWindow::open(int width, int height, std::string* error) {
  // Unless the player picked a driver, one that cannot connect is left out, and with it its noise.
  const bool withoutWayland = !SDL_GetHint(SDL_HINT_VIDEODRIVER) && !waylandReachable();
  if (withoutWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  const int started = SDL_Init(SDL_INIT_VIDEO);
  if (withoutWayland) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (started != 0) {
    *error = withoutWayland ? std::string("no display available (no X display, and no Wayland session)")
                            : failure("no display available");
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
  // The renderer draws the scene into a depth buffer of its own and only copies the picture into
  // the window, so the window's buffers need no depth (with a software GL, memory saved).
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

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
  // SDL starts with text input on; without a focused field it would only raise the system's
  // input method over the game.
  SDL_StopTextInput();
  textInput_ = false;
  const bool vsync = SDL_GL_SetSwapInterval(1) == 0;
  // An offscreen swap never waits for a display, whatever the swap interval says.
  paced_ = !vsync || invisible;
  syncScreen(window_);
  return true;
}

void SdlWindow::pumpEvents(const std::function<void(WindowEvent)>& handle) {
  for (SDL_Event event; SDL_PollEvent(&event);) {
    switch (event.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        handle(WindowEvent::Close);
        break;
      // The mouse made up from touches is skipped: the finger events carry the touches already.
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        if (event.type == SDL_MOUSEBUTTONDOWN)
          Input::PointerDown(mouseToScreen(window_, event.button.x, event.button.y));
        else
          Input::PointerUp(mouseToScreen(window_, event.button.x, event.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
          Input::PointerMove(mouseToScreen(window_, event.motion.x, event.motion.y));
        break;
      case SDL_FINGERDOWN:
        if (fingerDown_) break;
        fingerDown_ = true;
        finger_ = event.tfinger.fingerId;
        Input::PointerDown(fingerToScreen(window_, event.tfinger));
        break;
      case SDL_FINGERMOTION:
        if (fingerDown_ && event.tfinger.fingerId == finger_)
          Input::PointerMove(fingerToScreen(window_, event.tfinger));
        break;
      case SDL_FINGERUP:
        if (!fingerDown_ || event.tfinger.fingerId != finger_) break;
        fingerDown_ = false;
        Input::PointerUp(fingerToScreen(window_, event.tfinger));
        break;
      case SDL_KEYDOWN:
        // A held key's repeats are no presses, except a held backspace eating into typed text.
        if (event.key.repeat && !(textInput_ && event.key.keysym.sym == SDLK_BACKSPACE)) break;
        if (event.key.keysym.sym == SDLK_F11) {
          handle(WindowEvent::FullScreenKey);
        } else if (const std::string name = keyName(event.key.keysym); !name.empty()) {
          Input::KeyDown(name);
        }
        break;
      case SDL_TEXTINPUT:
        Input::TypeText(event.text.text);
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
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncScreen(window_);
        break;
      default:
        break;
    }
  }
}

void SdlWindow::waitEvent() { SDL_WaitEvent(nullptr); }

void SdlWindow::drawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

void SdlWindow::followTextInput() {
  const bool wanted = Input::WantsText();
  if (wanted == textInput_) return;
  textInput_ = wanted;
  if (wanted)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void SdlWindow::windowSize(int* width, int* height) const { SDL_GetWindowSize(window_, width, height); }

void SdlWindow::setFullScreen(bool on) {
  if (on == fullscreen_ || !window_) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

void SdlWindow::delay(int milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds < 0 ? 0 : milliseconds)); }

}  // namespace cc
