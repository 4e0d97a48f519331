#pragma once
// The desktop window: SDL's video subsystem, one resizable window with its OpenGL 3.3 core
// context (double-buffered, 24-bit depth, vsync when the driver allows) and the event pump.
// The app's desktop driver owns one and runs the frame loop; SDL stays out of this header.
//
// The pump hands the player's input to the game's input queue (engine/input.h): the left mouse
// button or the first finger as the one pointer, in screen pixels; keys by the game's names
// (F11 is reported as a window event: the driver switches full screen); typed text. `Screen` (platform/application.h) follows
// the back buffer's size.

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace cc {

/// What the event pump reports, in the order SDL delivered it.
enum class WindowEvent {
  Close,       ///< the window was closed or the system ends the app
  Background,  ///< the window was minimised or the system sent the app to the background
  Foreground,  ///< the window was restored or maximised, or the app came back
  FullScreenKey,  ///< F11: the player asks for full screen, or to leave it
};

class SdlWindow {
 public:
  SdlWindow() = default;
  /// Releases the context, the window and SDL, in that order, however the run ended.
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  /// Opens the window, `width` × `height` pixels, centred, titled "Cat Crew", and makes its
  /// context current. False with *error ("no display available (SDL: ...)") when there is no
  /// display or no OpenGL 3.3 core context. SDL's invisible drivers (offscreen, dummy) are used
  /// only when asked for by name in SDL_VIDEODRIVER. [Limit: 1 <= width, height <= 16384]
  bool open(int width, int height, std::string* error);

  /// True when a swap does not wait for the display (no vsync, or an invisible driver), so the
  /// driver paces the frames itself.
  bool paced() const { return paced_; }

  /// Hands every event that waited since the last call to `handle` or to the input queue, in
  /// order; others are dropped.
  void pumpEvents(const std::function<void(WindowEvent)>& handle);
  /// Sleeps until the next event arrives (an app in the background runs no frames).
  void waitEvent();
  /// The back buffer's size in pixels (larger than the window's on a high-density display).
  void drawableSize(int* width, int* height) const;
  /// Delivers typed text (SDL_TEXTINPUT, with the system's input method) only while a field has
  /// the keyboard (`Input::WantsText`): call once a frame, after the frame that may have changed
  /// the focus.
  void followTextInput();
  /// The window's size in window units, as it was opened or resized (the screen's while full).
  void windowSize(int* width, int* height) const;
  /// Covers the screen (borderless, at the desktop's resolution) or goes back to the window.
  void setFullScreen(bool on);
  bool fullScreen() const { return fullscreen_; }
  /// Shows the frame just drawn.
  void swap();
  /// Sleeps for `milliseconds` of real time. [Limit: >= 0]
  static void delay(int milliseconds);

 private:
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool paced_ = false;
  bool fullscreen_ = false;
  bool textInput_ = false;
  bool fingerDown_ = false;  // the first finger down is the pointer until it lifts
  int64_t finger_ = 0;       // SDL_FingerID
};

}  // namespace cc
