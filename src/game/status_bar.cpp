/*
 * Draws progress as an image fill that eases over several frames, beside a text that changes at
 * once. Add records the start and aim of the ease, Update advances it, and Reset cancels it. Set
 * the maximum before calling Add: the aim is divided by maxValue at that moment, and a later
 * SetMaxValue rewrites only the text.
 */
#include "game/status_bar.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/localization.h"
#include "platform/tween.h"

namespace cc {

namespace {

constexpr double kFillSeconds = 0.2;

}  // namespace

std::string StatusBar::FormatValue(float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "?";
  return std::string(buffer, end);
}

Image* StatusBar::barImage() const {
  GameObject* bar = barProgress.get();
  return bar ? bar->GetComponent<Image>() : nullptr;
}

void StatusBar::SetMaxValue(int max) {
  maxValue = static_cast<float>(max);
  refreshText();
}

void StatusBar::Add(float num) {
  currentValue = num;
  if (Image* image = barImage()) {
    // Starting from the fill on screen lets an Add during an ease carry on without a jump.
    fillFrom_ = image->fillAmount;
    // Aimed before the clamp below, so a value past the maximum aims past full.
    fillTo_ = currentValue / maxValue;
    fillElapsed_ = 0;
    filling_ = true;
  }
  if (GameObject* punched = icon.get()) Tweens::PunchScale(*punched, glm::vec3(0.3f), 0.05f, 0, 0.0f);
  if (currentValue > maxValue) currentValue = maxValue;
  refreshText();
}

void StatusBar::Reset() {
  // Without this, Update would go on filling the bar just emptied.
  filling_ = false;
  if (Image* image = barImage()) image->fillAmount = 0;
  currentValue = 0;
}

void StatusBar::SetLevel(int level) {
  if (Text* label = LevelText.get()) label->text = Localization::GetTranslation("Level") + " " + std::to_string(level);
}

void StatusBar::Update() {
  if (!filling_) return;
  Image* image = barImage();
  if (!image) {
    filling_ = false;
    return;
  }
  fillElapsed_ += Time::deltaTime();
  // The cap makes a long frame land on the aim: 0.3 s elapsed gives 1, not 1.5.
  const float t = static_cast<float>(std::min(fillElapsed_ / kFillSeconds, 1.0));
  // An image's fill amount holds 0 to 1, whatever the tween asks of it (a 0/0 aim reads as empty).
  const float fill = fillFrom_ + (fillTo_ - fillFrom_) * t;
  // A value of 30 out of 25 aims at 1.2, so from empty the bar is full at about t = 0.83.
  image->fillAmount = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
  if (t >= 1) filling_ = false;
}

void StatusBar::refreshText() {
  if (Text* label = text.get()) label->text = FormatValue(currentValue) + "/" + FormatValue(maxValue);
}

void StatusBar::Fields(FieldVisitor& f) {
  f("currentValue", currentValue);
  f("maxValue", maxValue);
  f("barProgress", barProgress);
  f("icon", icon);
  f("text", text);
  f("LevelText", LevelText);
}

}  // namespace cc
