#pragma once
// The desktop driver: the game in a window of its own, in real time.

#include <filesystem>
#include <optional>

#include "app/game_app.h"

namespace cc {

class SdlWindow;
class WindowRenderer;

/// The window's frame loop one frame at a time, as runDesktop runs it in real time and the window
/// tests step it in game time: the window's events into the game, then one frame of the game,
/// drawn at its render step. Borrows all three for its life; the renderer's render hook is the
/// caller's.
class DesktopLoop {
 public:
  DesktopLoop(GameApp& app, SdlWindow& window, WindowRenderer& picture) : app_(app), window_(window), picture_(picture) {}
  enum class Step {
    Ran,     ///< a frame ran
    Paused,  ///< the app is in the background: no frame ran (wait for the window's next event)
    Closed,  ///< the window closed or the game quit
  };
  /// Hands every waiting window event to the game (pointer and keys to the input queue; closing,
  /// minimising, restoring and the full-screen key here), then, unless the app is in the background, runs one frame of
  /// `seconds`. [Limit: 0 <= seconds <= kMaxFrameSeconds]
  Step step(double seconds);

 private:
  GameApp& app_;
  SdlWindow& window_;
  WindowRenderer& picture_;
  bool paused_ = false;
};

struct DesktopOptions {
  /// --screenshot FILE: save what the window shows as a PNG, then exit.
  std::optional<std::filesystem::path> screenshot;
  /// --after: seconds of real time from the first frame to the screenshot. [Limit: >= 0]
  double screenshotAfter = 1.0;
};

/// Opens a resizable portrait window of `window.width` × `window.height` pixels (OpenGL 3.3 core,
/// vsync on) and runs the game's frames in real time, no faster than the game's target frame rate, each frame's time capped at kMaxFrameSeconds,
/// until the window closes (which sets `runtime().quitRequested`) or the game quits (Ctrl+Q).
/// Minimising the window, or the system sending the app to the background, pauses the app and
/// stops its frames until it comes back. The mouse, touches and keys go into the game's input
/// queue (engine/input.h), F11 toggles full screen, and `Screen` follows the window's size.
/// `app` must be initialised and booted; it is borrowed for the call.
/// Returns the exit status: 0 on a normal exit or a saved screenshot; 1 with a message on stderr
/// when no window can be opened (no display, or no OpenGL 3.3), or when a screenshot was asked
/// for and could not be saved or the game ended first. With a screenshot nothing else is printed.
int runDesktop(GameApp& app, const DesktopOptions& options);

/// Longest frame the game is told about, in seconds: a stall (a dragged window, a slow disk)
/// slows the game down instead of jumping it forward.
inline constexpr double kMaxFrameSeconds = 0.1;

/// Milliseconds of wall time since the kernel started this process (its clock ticks are 10 ms on
/// Linux, so the figure is that coarse); 0 when /proc cannot say.
double millisecondsSinceProcessStart();

}  // namespace cc
