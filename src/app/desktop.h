#pragma once
// The desktop driver: the game in a window of its own, in real time.

#include <filesystem>
#include <optional>

#include "app/game_app.h"

namespace cc {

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
