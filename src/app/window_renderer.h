#pragma once
// The window's picture: each frame, at the runtime's render step, the scene is described as a
// draw list and the GL renderer replays it. Owns the render quality the settings chose and keeps
// `Screen` at the back buffer's size, so layout, taps and the banner speak back-buffer pixels.

#include <memory>
#include <string>

#include "backends/gl/renderer.h"
#include "engine/draw_list.h"
#include "engine/render_quality.h"

namespace cc {

class GameApp;
class Settings;

/// The quality the `render.*` settings ask for; bad values warn and keep the preset's.
RenderQuality renderQualityFromSettings(const Settings& settings);

/// The back buffer for a window drawable of windowWidth × windowHeight pixels at `scale`: each
/// side scaled and rounded, never below 1.
void backBufferSize(int windowWidth, int windowHeight, float scale, int* width, int* height);

class WindowRenderer {
 public:
  explicit WindowRenderer(GameApp& app);
  ~WindowRenderer();
  /// Needs the window's GL context current. False with *error when the renderer cannot start.
  bool init(std::string* error);
  /// The window's drawable size changed (or is first known): `Screen` follows the back buffer.
  void resize(int windowWidth, int windowHeight);
  /// Builds and draws the frame; called at the runtime's render step.
  void draw();

  RenderQuality quality;
  gl::Renderer& renderer() { return renderer_; }
  const DrawList& lastFrame() const { return list_; }

 private:
  GameApp& app_;
  DrawListBuilder builder_;
  gl::Renderer renderer_;
  DrawList list_;
  int windowWidth_ = 1, windowHeight_ = 1;
};

}  // namespace cc
