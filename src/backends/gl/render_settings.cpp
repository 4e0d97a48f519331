#include "backends/gl/render_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"

namespace cc {

RenderQuality renderQualityFromSettings(const Settings& settings) {
  const std::string preset = settings.getString("render.quality", "high");
  RenderQuality q = preset == "low" ? RenderQuality::low() : RenderQuality::high();
  if (preset != "low" && preset != "high") log::warning("render.quality \"" + preset + "\" is neither high nor low; using high");
  if (settings.has("render.scale")) {
    const double scale = settings.getFloat("render.scale", q.resolutionScale);
    if (scale >= 0.25 && scale <= 1) q.resolutionScale = static_cast<float>(scale);
    else log::warning("render.scale is outside 0.25..1; keeping " + std::to_string(q.resolutionScale));
  }
  if (settings.has("render.msaa")) {
    const int64_t samples = settings.getInt("render.msaa", q.msaaSamples);
    if (samples >= 0 && samples <= 16) q.msaaSamples = static_cast<int>(samples);
    else log::warning("render.msaa is outside 0..16; keeping " + std::to_string(q.msaaSamples));
  }
  if (settings.has("render.shadows")) {
    const std::string shadows = settings.getString("render.shadows", "hard");
    if (shadows == "none") q.shadows = ShadowType::None;
    else if (shadows == "hard") q.shadows = ShadowType::Hard;
    else log::warning("render.shadows \"" + shadows + "\" is neither none nor hard; keeping the preset's");
  }
  if (settings.has("render.shadow_resolution")) {
    const int64_t side = settings.getInt("render.shadow_resolution", q.shadowResolution);
    if (side >= 256 && side <= 4096) q.shadowResolution = static_cast<int>(side);
    else log::warning("render.shadow_resolution is outside 256..4096; keeping " + std::to_string(q.shadowResolution));
  }
  return q;
}

void backBufferSize(int windowWidth, int windowHeight, float scale, int* width, int* height) {
  *width = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowWidth) * scale)));
  *height = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowHeight) * scale)));
}

}  // namespace cc
