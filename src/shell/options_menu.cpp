/*
 * Shows and changes two player options that live in AppSettings as text. Nothing is cached here:
 * each display and each step reads the stored text again, so the label and the switch follow the
 * settings even when they changed elsewhere. A change is written first and shown afterwards.
 */
#include "shell/options_menu.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace cc {

namespace {

// The choices in the order the arrows walk them: automatic sits past the best level.
constexpr std::array<int, 7> kQualities = {0, 1, 2, 3, 4, 5, -1};

// The whole text must be one number from -1 to 5: "3" gives 3, while "3x", "7" and an empty text
// all count as automatic.
int fixedQuality() {
  const std::string text = AppSettings::GetString("quality.fixed");
  int level = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (ec != std::errc() || end != text.data() + text.size() || level < -1 || level > 5) return -1;
  return level;
}

bool fullScreenOn() { return AppSettings::GetString("window.fullscreen") == "true"; }

}  // namespace

void OptionsMenu::OnEnable() {
  showQuality();
  showFullScreen(0);
}

void OptionsMenu::showQuality() {
  if (Text* label = qualityText.get()) {
    const int level = fixedQuality();
    label->text = level < 0 ? "AUTO" : std::to_string(level);
  }
}

void OptionsMenu::showFullScreen(float fade) {
  if (GameObject* control = fullScreenBT.get())
    if (Animator* animator = control->GetComponent<Animator>())
      animator->CrossFade(fullScreenOn() ? "Switch On" : "Switch Off", fade);
}

void OptionsMenu::FullScreen() {
  AppSettings::SetPlayerChoice("window.fullscreen", fullScreenOn() ? "false" : "true");
  showFullScreen(0.5f);
}

void OptionsMenu::QualityUp() { stepQuality(1); }
void OptionsMenu::QualityDown() { stepQuality(-1); }

void OptionsMenu::stepQuality(int by) {
  const int now = fixedQuality();
  int at = 0;
  while (at < static_cast<int>(kQualities.size()) && kQualities[static_cast<size_t>(at)] != now) ++at;
  // From AUTO (index 6) a step down lands on index 5, level 5; a step up is clamped back to 6, so
  // nothing is written.
  const int next = std::clamp(at + by, 0, static_cast<int>(kQualities.size()) - 1);
  if (next != at) AppSettings::SetPlayerChoice("quality.fixed", std::to_string(kQualities[static_cast<size_t>(next)]));
  showQuality();
}

void OptionsMenu::Fields(FieldVisitor& f) {
  f.object("fullScreenBT", fullScreenBT.get());
  f.label("qualityText", qualityText.get());
}

}  // namespace cc
