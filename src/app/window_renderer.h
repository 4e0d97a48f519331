#pragma once
// The window's picture: each frame, at the runtime's render step, the scene is described as a
// draw list and the GL renderer replays it, with the runtime's quality knobs (engine/
// quality_settings.h). Keeps `Screen` at the back buffer's size, so layout, taps and the banner
// speak back-buffer pixels.

#include <future>
#include <memory>
#include <string>

#include "backends/gl/render_settings.h"
#include "backends/gl/renderer.h"
#include "engine/draw_list.h"
#include "engine/quality_settings.h"

namespace cc {

class GameApp;

class WindowRenderer {
 public:
  explicit WindowRenderer(GameApp& app);
  ~WindowRenderer();
  /// Starts painting the pictures and the glyphs, and making the sounds, on other threads; needs
  /// no GL, so a window opening meanwhile costs no time of its own. Also has glibc map large
  /// blocks on their own, so what the window frees goes back. init() does it when this was not
  /// called.
  void prepare();
  /// Needs the window's GL context current. False with *error when the renderer cannot start.
  bool init(std::string* error);
  /// The window's drawable size changed (or is first known): `Screen` follows the back buffer.
  void resize(int windowWidth, int windowHeight);
  /// Builds and draws the frame; called at the runtime's render step. Once the canvas atlas is
  /// uploaded its CPU pixels are released; when a new size or filtering wants them again they
  /// are painted anew here (a frame's hitch) and go up with the next frame.
  void draw();

  gl::Renderer& renderer() { return renderer_; }
  const DrawList& lastFrame() const { return list_; }

 private:
  void drawTestAds();

  GameApp& app_;
  float referenceDensity_;  // pixels per dp on the 1080-wide reference screen
  DrawListBuilder builder_;
  std::future<void> art_;  // after builder_, which it fills: waited for before the builder goes
  gl::Renderer renderer_;
  DrawList list_;
  int windowWidth_ = 1, windowHeight_ = 1;
};

}  // namespace cc
