/*
 * Holds the rendering knobs in force and the six presets that can replace them. configure() lays
 * the settings over the built-in presets and takes the starting knobs from the render.* keys.
 * After that SetQualityLevel copies a whole preset into `render`, and the single-knob setters edit
 * that copy, leaving the presets alone. The read helpers leave a knob as it was on an absent key
 * or a refused value, so callers fill in defaults first.
 */
#include "engine/quality_settings.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "engine/runtime.h"

namespace cc {

namespace {

QualityState& state() { return Runtime::current().system<QualityState>(); }

/// One knob of a preset or of the start from its setting: a whole number in [min, max].
void readInt(const Settings& settings, const std::string& key, int min, int max, int& knob) {
  if (!settings.has(key)) return;
  // INT64_MIN lies below every `min` passed here, so it lands in the warning branch. The check
  // runs in 64 bits before the cast: 4294967298 would narrow to 2 and pass, but here it is
  // refused.
  const int64_t value = settings.getInt(key, INT64_MIN);  // the default only for a value that is no integer
  if (value >= min && value <= max)
    knob = static_cast<int>(value);
  else
    log::warning(key + " is not a whole number in " + std::to_string(min) + ".." + std::to_string(max) + "; keeping " +
                 std::to_string(knob));
}

void readFloat(const Settings& settings, const std::string& key, double min, double max, float& knob) {
  if (!settings.has(key)) return;
  // The knob's present value is the default, so a fallback leaves the same number. NaN fails both
  // comparisons and takes the warning branch.
  const double value = settings.getFloat(key, knob);
  if (value >= min && value <= max)
    knob = static_cast<float>(value);
  else
    log::warning(key + " is outside " + std::to_string(min) + ".." + std::to_string(max) + "; keeping " +
                 std::to_string(knob));
}

void readShadows(const Settings& settings, const std::string& key, ShadowType& knob) {
  if (!settings.has(key)) return;
  const std::string value = settings.getString(key, "");
  if (value == "none")
    knob = ShadowType::None;
  else if (value == "hard")
    knob = ShadowType::Hard;
  else
    log::warning(key + " \"" + value + "\" is neither none nor hard; keeping the preset's");
}

void readFiltering(const Settings& settings, const std::string& key, TextureFiltering& knob) {
  if (!settings.has(key)) return;
  const std::string value = settings.getString(key, "");
  if (value == "bilinear")
    knob = TextureFiltering::Bilinear;
  else if (value == "trilinear")
    knob = TextureFiltering::Trilinear;
  else
    log::warning(key + " \"" + value + "\" is neither bilinear nor trilinear; keeping the preset's");
}

}  // namespace

std::array<RenderQuality, QualitySettings::kLevels> QualityState::builtInPresets() {
  // The same table as the settings supplied with the app, for runs without them (tests).
  auto preset = [](ShadowType shadows, int side, int msaa, float distance, int particles) {
    // Filtering follows from the sample count, so levels 0 to 2 are bilinear and 3 to 5 trilinear.
    // It is derived only here: setting `quality.2.msaa` to 2 leaves level 2 bilinear unless its
    // texture_filtering key says otherwise.
    return RenderQuality{.resolutionScale = 1.0f, .msaaSamples = msaa, .shadowResolution = side, .shadows = shadows,
                         .shadowDistance = distance, .maxParticles = particles,
                         .textureFiltering = msaa > 0 ? TextureFiltering::Trilinear : TextureFiltering::Bilinear};
  };
  return {preset(ShadowType::None, 512, 0, 1.2f, 64),     preset(ShadowType::None, 1024, 0, 1.4f, 128),
          preset(ShadowType::Hard, 1024, 0, 1.6f, 256),   preset(ShadowType::Hard, 1024, 2, 1.9f, 512),
          preset(ShadowType::Hard, 2048, 2, 1.9f, 1024),  preset(ShadowType::Hard, 2048, 6, 1.9f, 4096)};
}

void QualityState::configure(const Settings& settings) {
  presets = builtInPresets();
  for (int n = 0; n < QualitySettings::kLevels; ++n) {
    RenderQuality& p = presets[static_cast<size_t>(n)];
    const std::string prefix = "quality." + std::to_string(n) + ".";
    readShadows(settings, prefix + "shadows", p.shadows);
    readInt(settings, prefix + "shadow_resolution", 256, 4096, p.shadowResolution);
    readInt(settings, prefix + "msaa", 0, 16, p.msaaSamples);
    readFloat(settings, prefix + "shadow_distance", 0.5, 10, p.shadowDistance);
    readInt(settings, prefix + "particles", 0, 4096, p.maxParticles);
    readFloat(settings, prefix + "scale", 0.25, 1, p.resolutionScale);
    readFiltering(settings, prefix + "texture_filtering", p.textureFiltering);
  }
  level = QualitySettings::kLevels - 1;
  // Replaces the whole struct, so it has to precede the three lines below. Those knobs have no
  // render.* key and come from level 5 after its overrides: `quality.5.particles` at 2000 makes
  // the starting limit 2000.
  render = renderQualityFromSettings(settings);
  render.shadowDistance = presets.back().shadowDistance;
  render.maxParticles = presets.back().maxParticles;
  render.textureFiltering = presets.back().textureFiltering;
}

RenderQuality renderQualityFromSettings(const Settings& settings) {
  const std::string preset = settings.getString("render.quality", "high");
  // Picks the base that the four keys below override one by one: "low" with `render.scale` 0.75
  // gives that scale and keeps low's 0 samples.
  RenderQuality q = preset == "low" ? RenderQuality::low() : RenderQuality::high();
  if (preset != "low" && preset != "high") log::warning("render.quality \"" + preset + "\" is neither high nor low; using high");
  readFloat(settings, "render.scale", 0.25, 1, q.resolutionScale);
  readInt(settings, "render.msaa", 0, 16, q.msaaSamples);
  readShadows(settings, "render.shadows", q.shadows);
  readInt(settings, "render.shadow_resolution", 256, 4096, q.shadowResolution);
  return q;
}

int QualitySettings::GetQualityLevel() { return state().level; }

void QualitySettings::SetQualityLevel(int level, bool /*applyExpensiveChanges*/) {
  if (level < 0 || level >= kLevels) {
    log::warning("Quality level " + std::to_string(level) + " refused; the levels are 0 to 5");
    return;
  }
  QualityState& s = state();
  s.level = level;
  // Wipes the single-knob changes made since the last switch, so a game sets its shadow or sample
  // overrides after this call. The target frame rate is not part of RenderQuality and survives.
  s.render = s.presets[static_cast<size_t>(level)];
}

QualitySettings::ShadowResolution QualitySettings::shadowResolution() {
  return state().render.shadowResolution >= kShadowHigh ? ShadowResolution::High : ShadowResolution::Low;
}

void QualitySettings::SetShadowResolution(ShadowResolution resolution) {
  // Writing back what the getter returned can change the side: 4096 reads as High and becomes
  // 2048, 512 reads as Low and becomes 1024.
  state().render.shadowResolution = resolution == ShadowResolution::High ? kShadowHigh : kShadowLow;
}

int QualitySettings::antiAliasing() { return state().render.msaaSamples; }
void QualitySettings::SetAntiAliasing(int samples) { state().render.msaaSamples = std::clamp(samples, 0, 16); }
ShadowType QualitySettings::lightShadows() { return state().render.shadows; }
void QualitySettings::SetLightShadows(ShadowType type) { state().render.shadows = type; }
int QualitySettings::targetFrameRate() { return state().targetFrameRate; }
void QualitySettings::SetTargetFrameRate(int fps) { state().targetFrameRate = std::clamp(fps, -1, 1000); }
// Refers to the live state, so later setters show through it; copy it to compare before and after.
const RenderQuality& QualitySettings::current() { return state().render; }

}  // namespace cc
