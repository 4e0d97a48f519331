/*
 * Copies the window's back buffer into memory and names the driver, through whichever OpenGL
 * context is current on the calling thread.
 */
#include "backends/gl/gl_frame.h"

#include <algorithm>

#include <epoxy/gl.h>

namespace cc {
namespace {

std::string glText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "unknown";
}

}  // namespace

bool glReadFrame(int width, int height, std::vector<uint8_t>* rgba, std::string* error) {
  std::vector<uint8_t>& pixels = *rgba;
  // A negative side counts as 0, since cast to size_t it would ask for a huge buffer; glReadPixels
  // then reports it as an error.
  pixels.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (GLenum status = glGetError(); status != GL_NO_ERROR) {
    *error = "cannot read the window's pixels (OpenGL error " + std::to_string(status) + ")";
    return false;
  }
  // Alpha is the fourth byte of each pixel: 3, 7, 11.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return true;
}

std::string glDescription() { return "OpenGL " + glText(GL_VERSION) + " on " + glText(GL_RENDERER); }

}  // namespace cc
