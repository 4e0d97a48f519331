#include "app/window_renderer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>

#include "app/game_app.h"
#include "app/test_ad_screen.h"
#include "engine/canvas.h"
#include "platform/ads.h"
#include "platform/application.h"
#include "scenes/art.h"
#include "scenes/scenes.h"

namespace cc {

WindowRenderer::WindowRenderer(GameApp& app)
    : app_(app),
      referenceDensity_(static_cast<float>(app.settings().getFloat("display.device_scale", 2.625))) {}
WindowRenderer::~WindowRenderer() { awaitSounds(); }

void WindowRenderer::prepare() {
  if (art_.valid()) return;
  // The window's large buffers (the canvas atlas, the driver's textures and sample buffers) get
  // pages of their own and give them back when freed. Left to itself, glibc raises its mapping
  // threshold to the largest block freed and carves the next ones from a heap that never
  // shrinks, about 14 MB more resident for the whole run.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  prepareSounds();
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
  // The atlas's pixels stay on the CPU only until the driver has them. A new window size or
  // filtering wants them uploaded again: painted once more here, they go up with the next frame.
  const TextureHandle atlas = art::picturesTexture();
  if (renderer_.lackedPixels(*atlas)) art::paintPictures();
  else if (renderer_.holds(*atlas)) art::releasePictures();
}

void WindowRenderer::drawTestAds() {
  // The local ads SDK's ads, clearly marked as test ads: the banner in its slot along the bottom,
  // as large as the ad manager asks for it on this screen; a full-screen ad over everything while
  // it is open.
  const LocalAdsSdk& sdk = app_.ads();
  const auto w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  const float s = canvasScale(Screen::width(), Screen::height());
  const glm::vec4 ink(0.18f, 0.19f, 0.26f, 1), white(1.0f);
  if (sdk.bannerVisible()) {
    // As wide as the slot the ad manager asks for, in the middle of the bottom edge.
    const float bannerWidth = BannerSlotWidth({w, h});
    const float bannerHeight = ads::AnchoredAdaptiveBannerHeight(bannerWidth, Screen::deviceScale());
    const float left = (w - bannerWidth) / 2, right = left + bannerWidth;
    builder_.overlayRect(list_, {left, 0, right, bannerHeight}, glm::vec4(0.86f, 0.9f, 0.96f, 1));
    builder_.overlayRect(list_, {left, bannerHeight - 2, right, bannerHeight}, ink);
    builder_.overlayText(list_, "Test ad", {w / 2, bannerHeight / 2}, 44 * s, white);
  }
  if (sdk.adOpen()) {
    const std::optional<LocalAdsSdk::Format> format = sdk.openFormat();
    const bool rewarded = format && *format == LocalAdsSdk::Format::Rewarded;
    builder_.overlayRect(list_, {0, 0, w, h}, glm::vec4(0.12f, 0.13f, 0.2f, 0.96f));
    builder_.overlayText(list_, "Test ad", {w / 2, h * 0.58f}, 150 * s, white);
    builder_.overlayText(list_, rewarded ? "Rewarded video" : "Interstitial", {w / 2, h * 0.58f - 150 * s}, 64 * s,
                         glm::vec4(0.75f, 0.8f, 0.95f, 1));
    if (const std::optional<LocalAdsSdk::Countdown> clock = sdk.videoCountdown(); rewarded && clock) {
      // The countdown, in whole seconds as a player reads it, over a bar that runs out with it.
      const int whole = static_cast<int>(std::ceil(clock->secondsLeft - 1e-6));
      builder_.overlayText(list_, "Reward in " + std::to_string(whole) + " s", {w / 2, h * 0.36f}, 72 * s, white);
      const float share =
          clock->seconds > 0 ? std::clamp(static_cast<float>(clock->secondsLeft / clock->seconds), 0.0f, 1.0f) : 0.0f;
      const glm::vec4 track{w / 2 - 360 * s, h * 0.3f - 14 * s, w / 2 + 360 * s, h * 0.3f + 14 * s};
      builder_.overlayRect(list_, track, glm::vec4(1, 1, 1, 0.2f));
      builder_.overlayRect(list_, {track.x, track.y, track.x + (track.z - track.x) * share, track.w},
                           glm::vec4(1.0f, 0.78f, 0.24f, 1));
      builder_.overlayText(list_, "Close before the end: no reward", {w / 2, h * 0.3f - 80 * s}, 40 * s,
                           glm::vec4(0.75f, 0.8f, 0.95f, 1));
    }
    // The close control, where TestAdScreen takes presses on it.
    const glm::vec4 close = TestAdScreen::closeControl(Screen::width(), Screen::height());
    const float edge = std::max(1.0f, 4 * s);
    builder_.overlayRect(list_, close, white);
    builder_.overlayRect(list_, {close.x + edge, close.y + edge, close.z - edge, close.w - edge}, glm::vec4(0.3f, 0.32f, 0.42f, 1));
    builder_.overlayText(list_, "Close", {(close.x + close.z) / 2, (close.y + close.w) / 2}, 56 * s, white);
  }
}

}  // namespace cc
