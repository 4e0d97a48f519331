#pragma once
// The static faces of the runtime that game code uses: time, scenes, randomness, the
// application and the log. Each talks to `Runtime::current()`.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace cc {

struct Time {
  /// Seconds of scaled game time since the run began.
  static double time();
  /// Scaled seconds the current frame lasted (0 while the time scale is 0).
  static float deltaTime();
  /// The same in double precision: a rate of 1 / duration taken from it is exact for the fixed
  /// frame rates of headless runs (1 / (1 / 28.0) is 28).
  static double deltaTimeExact();
  /// Real seconds the current frame lasted.
  static float unscaledDeltaTime();
  /// Seconds of real time since the run began.
  static double realtimeSinceStartup();
  /// Multiplies game time; 0 pauses scaled waits, physics and scaled timers. [Limit: >= 0]
  static float timeScale();
  static void SetTimeScale(float scale);
  static uint64_t frameCount();
};

/// Where the last whole frame's wall time went, in milliseconds of the steady clock, and what the
/// window drew: the debug panel's figures. Measuring costs a few clock reads a frame, so it starts
/// with the first call to `last()`: until the frame after it has ended the times read 0. In headless
/// runs the times are the machine's, not game time, so they differ from run to run.
struct FrameProfile {
  double physics = 0;     ///< fixed steps: FixedUpdate calls, the physics step and its contacts
  double navigation = 0;  ///< the step before Update: agents move (and the player bot, when it plays)
  double components = 0;  ///< input, Start, Update, routines and end-of-frame routines
  double render = 0;      ///< the render step: layout, sound and, in the window, drawing
  int drawCalls = 0;      ///< draw calls of the last drawn frame; 0 without a window
  bool measured = false;  ///< the phases were timed (a frame ended since the first `last()`)

  /// The last finished frame's profile (all zero before the first frame ends).
  static const FrameProfile& last();
};

struct SceneManager {
  /// Replaces the current scene at the end of this frame: everything of it is destroyed.
  static void LoadScene(int buildIndex);
  static void LoadScene(std::string_view name);
  static int activeSceneIndex();
};

/// The run's one seeded generator.
struct Random {
  /// Uniform in [min, max], both ends included.
  static float Range(float min, float max);
  /// Uniform in [min, max), the upper end excluded; min when max <= min.
  static int Range(int min, int max);
  /// Uniform in [0, 1].
  static float value();
};

/// The log, at the three levels the game uses. Every line also reaches the trace.
struct Debug {
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
};

class Asset;

/// Data assets of a scene.
struct Assets {
  /// Applies the settings keyed `Type.field` for the asset's type to its fields.
  static void Configure(Asset& asset);
};

/// The settings supplied with the app, for the few values game code reads by key (addresses).
struct AppSettings {
  /// The setting as text, or empty when it is not set.
  static std::string GetString(std::string_view key);
  /// A choice the player made in the game's own settings (full screen, a fixed quality): the
  /// setting takes `value` (read as the key's type) at once, and a window run remembers it for the
  /// next start. Only the app's player options are taken ("window.fullscreen", "quality.fixed");
  /// another key or a value that does not fit is refused with a warning and false.
  static bool SetPlayerChoice(std::string_view key, std::string_view value);
};

/// Work from other threads (an ads SDK's events) reaches the game here.
struct MainThread {
  /// Runs `fn` on the main thread at the input point of the next frame. Thread-safe.
  static void Post(std::function<void()> fn);
};

struct Application {
  /// Asks the driver to end the run after this frame.
  static void Quit();
};

}  // namespace cc
