#include "app/window_renderer.h"

#include <algorithm>
#include <future>

#include "app/game_app.h"
#include "platform/ads.h"
#include "platform/application.h"
#include "scenes/art.h"

namespace cc {

WindowRenderer::WindowRenderer(GameApp& app)
    : app_(app),
      referenceDensity_(static_cast<float>(app.settings().getFloat("display.device_scale", 2.625))) {}
WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::prepare() {
  if (art_.valid()) return;
  // The glyphs and the pictures are the slow part of opening the window: made side by side, and
  // while the window and its GL context come up.
  builder_.setDefaultFonts(art::textFaces());
  art_ = std::async(std::launch::async, [this] {
    auto glyphs = std::async(std::launch::async, [this] { builder_.prewarm(); });
    art::paintPictures();
    glyphs.wait();
  });
}

bool WindowRenderer::init(std::string* error) {
  prepare();
  const bool ready = renderer_.init(error);
  art_.wait();
  return ready;
}

void WindowRenderer::resize(int windowWidth, int windowHeight) {
  // A minimised or collapsed window reports 0: keep drawing one pixel rather than nothing.
  windowWidth_ = std::max(1, windowWidth);
  windowHeight_ = std::max(1, windowHeight);
  // A resolution the game set is the back buffer, whatever the window's size: the picture is
  // scaled to the window.
  int w = Screen::width(), h = Screen::height();
  if (!Screen::resolutionSet()) backBufferSize(windowWidth_, windowHeight_, QualitySettings::current().clamped().resolutionScale, &w, &h);
  // Density follows the canvas: a dp is as large next to the controls as on the reference phone,
  // so the banner takes the same share of the screen in any window.
  const float density = std::max(0.1f, referenceDensity_ * canvasScale(w, h));
  if (w != Screen::width() || h != Screen::height() || density != Screen::deviceScale()) Screen::configure(w, h, density);
}

void WindowRenderer::draw() {
  resize(windowWidth_, windowHeight_);  // the quality's scale may have changed
  builder_.build(app_.runtime(), QualitySettings::current().clamped(), Screen::width(), Screen::height(), list_);
  drawTestAds();
  renderer_.render(list_, windowWidth_, windowHeight_);
  app_.runtime().setDrawCalls(renderer_.lastDrawCalls());
}

void WindowRenderer::drawTestAds() {
  // The local ads SDK's ads, clearly marked as test ads: the banner in the size the ad manager
  // asked for, along the bottom; a full-screen ad over everything while it is open.
  const LocalAdsSdk& sdk = app_.ads();
  const auto w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  const float s = canvasScale(Screen::width(), Screen::height());
  const glm::vec4 ink(0.18f, 0.19f, 0.26f, 1), white(1.0f);
  if (sdk.bannerVisible()) {
    const float density = Screen::deviceScale();
    const ads::AdSize size = ads::AnchoredAdaptiveBannerSize(static_cast<int>(w / density));
    const float bannerHeight = static_cast<float>(size.height) * density;
    builder_.overlayRect(list_, {0, 0, w, bannerHeight}, glm::vec4(0.86f, 0.9f, 0.96f, 1));
    builder_.overlayRect(list_, {0, bannerHeight - 2, w, bannerHeight}, ink);
    builder_.overlayText(list_, "Test ad", {w / 2, bannerHeight / 2}, 44 * s, white);
  }
  if (sdk.adOpen()) {
    const std::optional<LocalAdsSdk::Format> format = sdk.openFormat();
    const bool rewarded = format && *format == LocalAdsSdk::Format::Rewarded;
    builder_.overlayRect(list_, {0, 0, w, h}, glm::vec4(0.12f, 0.13f, 0.2f, 0.96f));
    builder_.overlayText(list_, "Test ad", {w / 2, h * 0.55f}, 120 * s, white);
    builder_.overlayText(list_, rewarded ? "rewarded video" : "interstitial", {w / 2, h * 0.45f}, 56 * s, white);
  }
}

}  // namespace cc
