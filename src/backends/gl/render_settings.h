#pragma once
// The window's render quality as the settings ask for it, and the back buffer it gives.

#include "core/settings.h"
#include "engine/render_quality.h"

namespace cc {

/// The quality the `render.*` settings ask for: `render.quality` "high" or "low" picks the
/// preset, and `render.scale`, `render.msaa`, `render.shadows`, `render.shadow_resolution`
/// override one knob each. A value out of range warns and keeps the preset's.
RenderQuality renderQualityFromSettings(const Settings& settings);

/// The back buffer for a window drawable of windowWidth × windowHeight pixels at `scale`: each
/// side scaled and rounded, never below 1 (a minimised window reports 0).
void backBufferSize(int windowWidth, int windowHeight, float scale, int* width, int* height);

}  // namespace cc
