#pragma once
// The knobs that trade picture quality for frame time: how large the back buffer is next to the
// window, how many samples anti-aliasing takes, and the sun's shadow. The window's renderer reads
// them every frame; headless runs keep them so scenarios can check them; the quality governor
// turns them.

#include <algorithm>
#include <string_view>

namespace cc {

enum class ShadowType { None, Hard };
/// How the canvas's pictures are sampled: straight from the painted texels, or from a chain of
/// smaller copies as well, so a picture drawn far below its painted size does not shimmer.
enum class TextureFiltering { Bilinear, Trilinear };

struct RenderQuality {
  /// Back-buffer side over the window's side; the frame is drawn smaller, then scaled up.
  /// [Limit: 0.25 to 1]
  float resolutionScale = 1.0f;
  /// Samples per pixel asked for: 0 (off), 2 or 6. Where the driver lacks the count the next one
  /// up is used, else its largest; the renderer reports what it got. [Limit: 0 to 16]
  int msaaSamples = 6;
  /// The sun's shadow map side in texels: 1024 low, 2048 high. [Limit: 256 to 4096]
  int shadowResolution = 2048;
  ShadowType shadows = ShadowType::Hard;
  /// How far from the yard's middle the sun's shadow map reaches, metres; a shorter reach spends
  /// its texels on less ground. [Limit: 0.5 to 10]
  float shadowDistance = 1.9f;
  /// Most particles drawn in a frame, over every burst. [Limit: 0 to 4096]
  int maxParticles = 4096;
  /// Trilinear costs a third more picture memory and a little time at upload.
  TextureFiltering textureFiltering = TextureFiltering::Trilinear;

  /// The finest: full resolution, MSAA 6, hard shadows from a 2048 map.
  static RenderQuality high() { return {}; }
  /// The cheapest the window can start with: half resolution, no anti-aliasing, no shadows.
  static RenderQuality low() {
    return {.resolutionScale = 0.5f,
            .msaaSamples = 0,
            .shadowResolution = 1024,
            .shadows = ShadowType::None,
            .textureFiltering = TextureFiltering::Bilinear};
  }
  /// Every knob brought into its range.
  RenderQuality clamped() const {
    RenderQuality q = *this;
    q.resolutionScale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    q.msaaSamples = std::clamp(q.msaaSamples, 0, 16);
    q.shadowResolution = std::clamp(q.shadowResolution, 256, 4096);
    q.shadowDistance = std::clamp(q.shadowDistance, 0.5f, 10.0f);
    q.maxParticles = std::clamp(q.maxParticles, 0, 4096);
    return q;
  }
};

}  // namespace cc
