#include "shell/debug_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/game_manager.h"
#include "game/prefs_keys.h"
#include "shell/velmora_manager.h"

namespace cc {

namespace {

const glm::vec4 kGood{0.42f, 0.80f, 0.47f, 1}, kSlow{1.0f, 0.78f, 0.24f, 1}, kBad{0.91f, 0.44f, 0.32f, 1};
constexpr float kSpeeds[] = {1, 2, 5};

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

/// A bar's colour: green within a 60 fps frame, gold within a 30 fps one, red beyond.
glm::vec4 frameColour(float ms) { return ms <= 1000.0f / 55 ? kGood : ms <= 1000.0f / 28 ? kSlow : kBad; }

}  // namespace

void DebugPanel::OnEnable() {
  if (resetConfirm) resetConfirm->SetActive(false);
  filled_ = 0;  // the frames of an earlier opening are not the ones before this one
  sinceRefresh_ = kRefreshSeconds;  // figures at once, not a quarter second late
  showSpeed();
}

void DebugPanel::Update() {
  frameMs_[static_cast<size_t>(next_)] = Time::unscaledDeltaTime() * 1000.0f;
  next_ = (next_ + 1) % kGraphFrames;
  filled_ = std::min(filled_ + 1, kGraphFrames);
  sinceRefresh_ += Time::unscaledDeltaTime();
  if (sinceRefresh_ < kRefreshSeconds) return;
  sinceRefresh_ = 0;
  refresh();
  // The first look at the profile switches its timing on: the figures follow a frame later.
  if (!FrameProfile::last().measured) sinceRefresh_ = kRefreshSeconds;
}

void DebugPanel::refresh() {
  double totalMs = 0;
  for (int i = 0; i < filled_; ++i) totalMs += frameMs_[static_cast<size_t>((next_ - 1 - i + kGraphFrames) % kGraphFrames)];
  const double meanMs = filled_ > 0 ? totalMs / filled_ : 0;
  setText(fpsText, meanMs > 0 ? fixed(1000.0 / meanMs, 0) + " fps  " + fixed(meanMs, 1) + " ms" : "-- fps");

  // Oldest on the left: bar k shows the frame k places after the oldest one kept.
  const auto count = static_cast<int>(bars.size());
  for (int k = 0; k < count; ++k) {
    RectTransform* bar = bars[static_cast<size_t>(k)].get();
    if (!bar) continue;
    const int age = count - 1 - k;  // 0: the newest
    const float ms = age < filled_ ? frameMs_[static_cast<size_t>((next_ - 1 - age + 2 * kGraphFrames) % kGraphFrames)] : 0;
    bar->sizeDelta.y = std::max(2.0f, graphHeight * std::min(ms / kGraphTopMs, 1.0f));
    if (Image* image = bar->gameObject().GetComponent<Image>()) image->color = frameColour(ms);
  }

  const FrameProfile& p = FrameProfile::last();
  const double phases[] = {p.physics, p.navigation, p.components, p.render};
  const Ref<Text>* labels[] = {&physicsText, &navigationText, &componentsText, &renderText};
  const char* names[] = {"Physics", "Navigation", "Components", "Render"};
  double sum = 0;
  for (double ms : phases) sum += ms;
  float left = 0;
  for (size_t i = 0; i < 4; ++i) {
    setText(*labels[i], std::string(names[i]) + " " + fixed(phases[i], 2) + " ms");
    RectTransform* part = splitParts[i].get();
    if (!part) continue;
    const float width = sum > 0 ? static_cast<float>(phases[i] / sum) * splitWidth : splitWidth / 4;
    part->sizeDelta.x = width;
    part->SetAnchoredPosition({left, part->anchoredPosition().y});
    left += width;
  }
  setText(drawCallsText, "Draw calls " + std::to_string(p.drawCalls));

  const int level = PlayerPrefs::GetInt("QualityIndex", 5);
  const std::string fixedLevel = AppSettings::GetString("quality.fixed");
  const bool automatic = fixedLevel.empty() || fixedLevel == "-1";
  setText(qualityText, "Quality " + std::to_string(level) + (automatic ? " (auto)" : " (fixed " + fixedLevel + ")"));
}

void DebugPanel::showSpeed() {
  for (size_t i = 0; i < speedButtons.size(); ++i)
    if (Image* image = speedButtons[i].get()) image->sprite = kSpeeds[i] == Time::timeScale() ? speedOn : speedOff;
}

void DebugPanel::SetTimeScale(float scale) {
  if (!(scale > 0 && scale <= 100)) {
    Debug::LogWarning("Debug: time scale " + fixed(scale, 2) + " is not above 0 and at most 100");
    return;
  }
  // The map's pause is the game's own state: the panel does not run the town under the map.
  if (Time::timeScale() == 0) {
    Debug::LogWarning("Debug: the map pauses the game; the time scale stays 0");
    return;
  }
  timeScale = scale;
  Time::SetTimeScale(scale);
  Debug::Log("Debug: time scale " + fixed(scale, 0) + "x");
  showSpeed();
}

void DebugPanel::AddMoney() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm) return;
  gm->money = keys::SaturatingAdd(gm->money, 1000);
  gm->UpgradeCheck();
  gm->UpdateUI();
  gm->Save();
  Debug::Log("Debug: +$1,000");
}

void DebugPanel::FinishHouse() {
  GameManager* gm = GameManager::Instance.get();
  if (!gm || gm->housecompleted) return;
  // The level's own watch sees the full house within half a second and ends the level.
  gm->house_units = std::max(gm->house_units, gm->house_full);
  gm->UpdateUI();
  gm->Save();
  Debug::Log("Debug: the house is finished");
}

void DebugPanel::AskReset() {
  if (resetConfirm) resetConfirm->SetActive(true);
}

void DebugPanel::CancelReset() {
  if (resetConfirm) resetConfirm->SetActive(false);
}

void DebugPanel::ConfirmReset() {
  if (!resetConfirm || !resetConfirm->activeSelf()) return;  // only as the answer to the question
  resetConfirm->SetActive(false);
  Debug::Log("Debug: all progress erased");
  if (GameManager* gm = GameManager::Instance.get()) gm->ResetGame();
}

void DebugPanel::Close() {
  gameObject().SetActive(false);
  if (VelmoraManager* shell = VelmoraManager::Instance.get()) {
    shell->SetAppStates("MENU");
    shell->ShowBanner();
  }
}

void DebugPanel::Fields(FieldVisitor& f) {
  f.label("fpsText", fpsText.get());
  f.label("physicsText", physicsText.get());
  f.label("navigationText", navigationText.get());
  f.label("componentsText", componentsText.get());
  f.label("renderText", renderText.get());
  f.label("drawCallsText", drawCallsText.get());
  f.label("qualityText", qualityText.get());
  f.object("resetConfirm", resetConfirm.get());
  f("timeScale", timeScale);
}

}  // namespace cc
