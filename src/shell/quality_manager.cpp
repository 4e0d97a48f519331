/*
 * Start records the screen size and the stored level, then launches an endless coroutine that does
 * the governing. Each check asks FixedLevel first; only when that gives -1 does the rate from
 * FPSCounter decide. Either way a change goes through QUALITY_INDEX and then UpdateSettings, which
 * applies it, stores it and shows it.
 */
#include "shell/quality_manager.h"

#include <charconv>
#include <string>

#include "game/prefs_keys.h"
#include "platform/application.h"
#include "shell/fps_counter.h"

namespace cc {

namespace {

constexpr float kCheckSeconds = 5;
constexpr int kTargetFrameRate = 60;

}  // namespace

void QualityManager::Start() {
  w = Screen::width();
  h = Screen::height();
  QualitySettings::SetTargetFrameRate(kTargetFrameRate);
  QUALITY_INDEX = keys::QualityIndex.read();
  if (Text* label = qualityUIText.get()) label->text = std::to_string(QUALITY_INDEX);
  StartCoroutine(CheckFrameRate());
}

Routine QualityManager::CheckFrameRate() {
  for (;;) {
    co_await WaitSeconds{kCheckSeconds};
    const int fixed = FixedLevel();
    if (fixed >= 0) {
      // Applies a fixed level once, not at every check: level 0 halves the size the screen
      // reports, so repeating it could shrink the picture again and again.
      if (fixed != appliedFixed_) {
        QUALITY_INDEX = fixed;
        UpdateSettings();
        appliedFixed_ = fixed;
      }
      continue;
    }
    // Forgets the applied level, so fixing the same one later applies it anew after the governor
    // may have moved away from it.
    appliedFixed_ = -1;
    // No counter once the application is quitting: nothing was measured, nothing changes.
    FPSCounter* counter = FPSCounter::Instance();
    if (!counter) continue;
    const float f = counter->FPS;
    // With the minimum at 28, a rate of 27.9 steps down and 28 already steps up; one check moves
    // at most one level.
    if (f < static_cast<float>(MIN_FPS)) {
      if (QUALITY_INDEX > 0) {
        --QUALITY_INDEX;
        UpdateSettings();
      }
    } else {
      // Not below the minimum, which a rate that is not a number also is not.
      if (QUALITY_INDEX <= 4) {
        ++QUALITY_INDEX;
        UpdateSettings();
      }
      keys::QualityIndex.write(QUALITY_INDEX);
    }
  }
}

void QualityManager::UpdateSettings() {
  using Resolution = QualitySettings::ShadowResolution;
  // The preset goes first, since the calls below override parts of it; level 5 has no case and
  // keeps the preset as it is.
  QualitySettings::SetQualityLevel(QUALITY_INDEX, true);
  switch (QUALITY_INDEX) {
    case 0:
      QualitySettings::SetShadowResolution(Resolution::Low);
      QualitySettings::SetAntiAliasing(0);
      HideShadows();
      Screen::SetResolution(Screen::width() / 2, Screen::height() / 2, true);
      break;
    case 1:
      QualitySettings::SetShadowResolution(Resolution::Low);
      QualitySettings::SetAntiAliasing(0);
      HideShadows();
      // Returns to the size recorded at Start, undoing the halving of level 0.
      Screen::SetResolution(w, h, true);
      break;
    case 2:
      QualitySettings::SetShadowResolution(Resolution::Low);
      QualitySettings::SetAntiAliasing(0);
      HideShadows();
      break;
    case 3:
      QualitySettings::SetShadowResolution(Resolution::High);
      QualitySettings::SetAntiAliasing(2);
      ShowShadows();
      break;
    case 4:
      QualitySettings::SetAntiAliasing(6);
      ShowShadows();
      break;
    default:
      break;
  }
  keys::QualityIndex.write(QUALITY_INDEX);
  if (Text* label = qualityUIText.get()) label->text = std::to_string(QUALITY_INDEX);
}

void QualityManager::ShowShadows() { QualitySettings::SetLightShadows(ShadowType::Hard); }
void QualityManager::HideShadows() { QualitySettings::SetLightShadows(ShadowType::None); }

void QualityManager::Fields(FieldVisitor& f) {
  f("QUALITY_INDEX", QUALITY_INDEX);
  f("MIN_FPS", MIN_FPS);
  f("qualityUIText", qualityUIText);
  f("w", w);
  f("h", h);
}

int QualityManager::FixedLevel() {
  const std::string text = AppSettings::GetString("quality.fixed");
  if (text.empty()) return -1;
  int level = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (ec == std::errc() && end == text.data() + text.size() && level >= -1 && level <= 5) return level;
  // The setting is read at every check, so the same bad text is reported once instead of every 5
  // seconds.
  if (text != badFixed_) {
    badFixed_ = text;
    Debug::LogWarning("quality.fixed \"" + text + "\" is neither -1 nor a level 0 to 5; the governor decides");
  }
  return -1;
}

}  // namespace cc
