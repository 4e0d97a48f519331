/*
 * Forwards static calls from game code to whichever runtime is current at that moment, logging
 * aside, and keeps no state of its own. Scene loads, quitting and posted work are handed over as
 * requests. Hooks are tested before use: without one, configuring does nothing, a setting reads as
 * empty and a player choice is refused.
 */
#include "engine/facades.h"

#include "core/log.h"
#include "engine/runtime.h"

namespace cc {

double Time::time() { return Runtime::current().time(); }
float Time::deltaTime() { return Runtime::current().deltaTime(); }
double Time::deltaTimeExact() { return Runtime::current().exactDeltaTime(); }
float Time::unscaledDeltaTime() { return Runtime::current().unscaledDeltaTime(); }
double Time::realtimeSinceStartup() { return Runtime::current().realTime(); }
float Time::timeScale() { return Runtime::current().timeScale(); }
void Time::SetTimeScale(float scale) { Runtime::current().setTimeScale(scale); }
uint64_t Time::frameCount() { return Runtime::current().frameCount(); }

const FrameProfile& FrameProfile::last() { return Runtime::current().lastProfile(); }

void SceneManager::LoadScene(int buildIndex) { Runtime::current().requestLoad(buildIndex); }
void SceneManager::LoadScene(std::string_view name) { Runtime::current().requestLoad(name); }
int SceneManager::activeSceneIndex() { return Runtime::current().sceneIndex(); }

// Our own mapping from raw bits, not std::uniform_*_distribution, whose results differ between
// standard libraries: a seed must replay the same run everywhere.
float Random::value() {
  // The shift leaves 24 bits, which a float holds exactly; dividing by 16777215 makes the largest
  // draw exactly 1.
  uint64_t bits = Runtime::current().rng()() >> 40;  // 24 bits
  return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
  // Keeps the modulo below from dividing by zero, and draws nothing, so the seeded sequence does
  // not advance.
  if (max <= min) return min;
  // Widened first because the difference can overflow an int: -2000000000 to 2000000000 spans
  // 4000000000.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // For Range(3, 7) the span is 4, so a draw of 10 gives 3 + 2 = 5.
  return static_cast<int>(min + static_cast<int64_t>(Runtime::current().rng()() % span));
}

void Debug::Log(std::string_view text) { log::info(text); }
void Debug::LogWarning(std::string_view text) { log::warning(text); }
void Debug::LogError(std::string_view text) { log::error(text); }

void Assets::Configure(Asset& asset) {
  if (auto& hook = Runtime::current().onAssetBuilt) hook(asset);
}

std::string AppSettings::GetString(std::string_view key) {
  auto& lookup = Runtime::current().settingLookup;
  return lookup ? lookup(key) : std::string();
}

bool AppSettings::SetPlayerChoice(std::string_view key, std::string_view value) {
  auto& change = Runtime::current().playerChoice;
  if (!change) {
    log::warning("Player option " + std::string(key) + " cannot be changed in this run");
    return false;
  }
  return change(key, value);
}

void MainThread::Post(std::function<void()> fn) { Runtime::current().dispatchToMain(std::move(fn)); }

void Application::Quit() { Runtime::current().quitRequested = true; }

}  // namespace cc
