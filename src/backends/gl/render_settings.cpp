/*
 * Sizes the back buffer from the window and a scale.
 */
#include "backends/gl/render_settings.h"

#include <algorithm>
#include <cmath>

namespace cc {

// lround takes halves away from zero: 1081 at 0.5 gives 541.
void backBufferSize(int windowWidth, int windowHeight, float scale, int* width, int* height) {
  *width = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowWidth) * scale)));
  *height = std::max(1, static_cast<int>(std::lround(static_cast<float>(windowHeight) * scale)));
}

}  // namespace cc
