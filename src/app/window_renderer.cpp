#include "app/window_renderer.h"

#include <algorithm>
#include <future>

#include "app/game_app.h"
#include "platform/application.h"
#include "scenes/art.h"

namespace cc {

WindowRenderer::WindowRenderer(GameApp& app) : quality(renderQualityFromSettings(app.settings())), app_(app) {}
WindowRenderer::~WindowRenderer() = default;

bool WindowRenderer::init(std::string* error) {
  // The glyphs and the pictures are the slow part of opening the window: made side by side.
  builder_.setDefaultFonts(art::textFaces());
  auto glyphs = std::async(std::launch::async, [this] { builder_.prewarm(); });
  art::paintPictures();
  const bool ready = renderer_.init(error);
  glyphs.wait();
  return ready;
}

void WindowRenderer::resize(int windowWidth, int windowHeight) {
  // A minimised or collapsed window reports 0: keep drawing one pixel rather than nothing.
  windowWidth_ = std::max(1, windowWidth);
  windowHeight_ = std::max(1, windowHeight);
  int w = 1, h = 1;
  backBufferSize(windowWidth_, windowHeight_, quality.clamped().resolutionScale, &w, &h);
  if (w != Screen::width() || h != Screen::height()) Screen::configure(w, h, Screen::deviceScale());
}

void WindowRenderer::draw() {
  resize(windowWidth_, windowHeight_);  // the quality's scale may have changed
  builder_.build(app_.runtime(), quality.clamped(), Screen::width(), Screen::height(), list_);
  renderer_.render(list_, windowWidth_, windowHeight_);
}

}  // namespace cc
