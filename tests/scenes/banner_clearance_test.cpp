// The upgrade cards stay clear of the banner on every window shape: the adaptive banner grows with
// the screen's width, and a landscape window's banner is far taller than the reference phone's.

#include <gtest/gtest.h>

#include "../game/game_fixture.h"
#include "engine/canvas.h"
#include "platform/ads.h"
#include "platform/application.h"

namespace cc {
namespace {

class BannerClearanceTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    saved_ = {Screen::width(), Screen::height(), Screen::deviceScale()};
    store().setInt("version", 4);
    store().setInt("loading", 0);
  }
  void TearDown() override { Screen::configure(saved_.w, saved_.h, saved_.density); }

  struct {
    int w, h;
    float density;
  } saved_{};
};

TEST_F(BannerClearanceTest, TheCardsStandAboveTheBannerOnEveryWindowShape) {
  struct Shape {
    int w, h;
    bool lifted;  // wider than the reference phone's shape
  };
  const Shape shapes[] = {{1080, 1920, false}, {540, 960, false}, {720, 1800, false},
                          {1920, 1080, true},  {960, 540, true},  {2000, 2000, true}};
  for (const Shape& shape : shapes) {
    // Density follows the canvas, as in the window: a dp as large next to the controls as on the
    // 1080-wide reference phone at 2.625 pixels per dp.
    const float scale = CanvasScaleFactor({shape.w, shape.h}, {1080, 1920});
    Screen::configure(shape.w, shape.h, 2.625f * scale);
    load();
    seconds(0.1);
    const float density = Screen::deviceScale();
    const float banner = static_cast<float>(ads::AnchoredAdaptiveBannerSize(static_cast<int>(shape.w / density)).height) * density;
    const float referenceBanner = static_cast<float>(ads::AnchoredAdaptiveBannerSize(411).height) * 2.625f * scale;
    for (const char* card : {"BT1", "BT2", "BT3"}) {
      const Rect r = ScreenRect(*rt.findObject(card, true));
      // The reference layout lets the banner reach into the cards' lower margin by as much as
      // the reference phone's banner does (their drop shadow); never further.
      EXPECT_GE(r.y - banner, 150 * scale - referenceBanner - 0.5f) << shape.w << "x" << shape.h << " " << card;
      if (shape.lifted)
        EXPECT_GT(r.y, 150 * scale + 1) << shape.w << "x" << shape.h << " " << card << " lifted";
      else
        EXPECT_NEAR(r.y, 150 * scale, 0.5f) << shape.w << "x" << shape.h << " " << card << " in its reference place";
    }
  }
}

}  // namespace
}  // namespace cc
