/*
 * The fade calls only set `targetAlpha`; Update moves the image's alpha toward it frame by frame,
 * so a fade can turn round midway without a visible jump.
 */
#include "game/fade_screen.h"

#include <algorithm>
#include <cmath>

namespace cc {

void FadeScreen::Start() {
  started_ = true;
  image = gameObject().GetComponent<Image>();
  if (!image) {
    Debug::LogError("Error: No image on " + gameObject().name);
    return;
  }
  targetAlpha = image->color.a;
}

void FadeScreen::Update() {
  // Inert without an image; a reference set by hand after the first frame is not looked for.
  Image* overlay = started_ ? image.get() : nullptr;
  if (!overlay) return;
  const float a = overlay->color.a;
  // At rate 4 a 0.05 s frame covers 0.2 of the way: 0 heading for 1 becomes 0.2, then 0.36. The
  // clamp stops a long frame overshooting.
  if (std::abs(a - targetAlpha) > 0.0001f)
    overlay->color.a = a + (targetAlpha - a) * std::clamp(FadeRate * Time::deltaTime(), 0.0f, 1.0f);
}

void FadeScreen::FadeOut() { targetAlpha = 0; }

void FadeScreen::FadeIn() { targetAlpha = 1; }

void FadeScreen::StartFade() { StartCoroutine(FadeStart()); }

Routine FadeScreen::FadeStart() {
  targetAlpha = 1;
  co_await WaitSeconds{0.8f};
  targetAlpha = 0;
}

void FadeScreen::Fields(FieldVisitor& f) {
  f("FadeRate", FadeRate);
  f("image", image);
  f("targetAlpha", targetAlpha);
}

}  // namespace cc
