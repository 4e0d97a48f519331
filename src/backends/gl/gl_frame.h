#pragma once
// The frame on the GPU, for the window driver: clearing the back buffer, reading it back for a
// screenshot and naming the driver. Needs a current OpenGL 3.3 core context (backends/sdl/);
// the renderer joins this folder. GL stays out of this header.

#include <cstdint>
#include <string>
#include <vector>

namespace cc {

/// Sets the viewport to the back buffer's `width` × `height` pixels and clears it, colour to
/// the opaque `red`, `green`, `blue` (0 to 1) and depth to the far plane.
void glClearFrame(int width, int height, float red, float green, float blue);

/// Reads the back buffer's `width` × `height` pixels as 8-bit RGBA, bottom row first, alpha set
/// to opaque (the window shows opaque pixels whatever the buffer keeps). Call before the swap.
/// False with *error naming the OpenGL error when the read fails.
bool glReadFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error);

/// "OpenGL <version> on <renderer>", as the driver reports them ("unknown" where it says nothing).
std::string glDescription();

}  // namespace cc
