#pragma once
// The back buffer the window's render quality gives.

#include "engine/quality_settings.h"  // Required for: renderQualityFromSettings, where the knobs start

namespace cc {

/// The back buffer for a window drawable of windowWidth × windowHeight pixels at `scale`: each
/// side scaled and rounded, never below 1 (a minimised window reports 0).
void backBufferSize(int windowWidth, int windowHeight, float scale, int* width, int* height);

}  // namespace cc
