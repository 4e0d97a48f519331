#pragma once
// The frame on the GPU, for the window driver: reading the back buffer back for a screenshot and
// naming the driver. Needs a current OpenGL 3.3 core context (backends/sdl/); the renderer
// (renderer.h) draws the frames. GL stays out of this header.

#include <cstdint>
#include <string>
#include <vector>

namespace cc {

/// Reads the back buffer's `width` × `height` pixels as 8-bit RGBA, bottom row first, alpha set
/// to opaque (the window shows opaque pixels whatever the buffer keeps). Call before the swap.
/// False with *error naming the OpenGL error when the read fails.
bool glReadFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error);

/// "OpenGL <version> on <renderer>", as the driver reports them ("unknown" where it says nothing).
std::string glDescription();

}  // namespace cc
