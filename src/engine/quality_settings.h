#pragma once
// The engine's rendering quality as a phone engine offers it to game code: six numbered presets
// (0 the cheapest to 5 the finest) that come with the app's settings as `quality.N.*`, the level
// in force, and the knobs a game lays over a preset (shadow resolution, anti-aliasing samples,
// the shadows of the scene's lights) plus the frame rate the window's loop is paced to.
//
// The state is one system of the current runtime, so the window's renderer, a headless run and a
// scenario's `dump QualitySettings` all read the same `RenderQuality`. The back buffer's size is
// the screen's (platform/application.h, `Screen::SetResolution`).

#include <array>

#include "engine/render_quality.h"
#include "engine/system.h"

namespace cc {

class Settings;

/// The scene's one light is the sun; its shadow type is `RenderQuality::shadows`.
struct QualitySettings {
  /// Presets there are; levels run from 0 to kLevels - 1.
  static constexpr int kLevels = 6;
  /// Shadow map sides for the two named resolutions, texels.
  static constexpr int kShadowLow = 1024, kShadowHigh = 2048;
  enum class ShadowResolution { Low, High };

  /// The preset last switched to (the starting level until the first switch).
  static int GetQualityLevel();
  /// Replaces every knob with preset `level`'s. [Limit: 0 to 5; another level is refused with a
  /// warning.] The desktop renderer applies every change at its next frame, so
  /// `applyExpensiveChanges` changes nothing there.
  static void SetQualityLevel(int level, bool applyExpensiveChanges);
  /// Low: a 1024-texel sun shadow map; high: 2048. A preset may hold another side; it reads as
  /// low below 2048.
  static ShadowResolution shadowResolution();
  static void SetShadowResolution(ShadowResolution resolution);
  /// Anti-aliasing samples asked for (0 off); the renderer takes the driver's nearest count.
  /// [Limit: 0 to 16; others are held to it]
  static int antiAliasing();
  static void SetAntiAliasing(int samples);
  /// The shadows every active light of the scene casts from now on.
  static ShadowType lightShadows();
  static void SetLightShadows(ShadowType type);
  /// Frames per second the window's loop waits for; -1 or 0: as fast as the display shows them.
  /// Headless runs keep their fixed rate. [Limit: -1 to 1000; others are held to it]
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  /// Every knob in force now.
  static const RenderQuality& current();
};

/// The runtime's quality state (a system): the presets and what is in force.
class QualityState final : public System {
 public:
  explicit QualityState(Runtime&) {}
  /// The built-in presets, as the app's settings supply them unless overridden.
  static std::array<RenderQuality, QualitySettings::kLevels> builtInPresets();
  /// Reads the presets from `quality.N.*` (shadows "none"/"hard", shadow_resolution 256..4096,
  /// msaa 0..16, shadow_distance metres 0.5..10, particles 0..4096, scale 0.25..1) over the
  /// built-in ones, and the starting knobs from the `render.*` settings. A value out of range
  /// warns and keeps the built-in one.
  void configure(const Settings& settings);

  std::array<RenderQuality, QualitySettings::kLevels> presets = builtInPresets();
  /// The engine's quality level: 5 at start, where the knobs are the `render.*` settings'.
  int level = QualitySettings::kLevels - 1;
  RenderQuality render;
  int targetFrameRate = -1;
};

/// The knobs the `render.*` settings ask for at start: `render.quality` "high" (preset 5 of the
/// built-in table) or "low" (`RenderQuality::low()`, a half-size back buffer), and `render.scale`,
/// `render.msaa`, `render.shadows`, `render.shadow_resolution` override one knob each. A value out
/// of range warns and keeps the preset's.
RenderQuality renderQualityFromSettings(const Settings& settings);

}  // namespace cc
