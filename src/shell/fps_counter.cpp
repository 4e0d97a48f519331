#include "shell/fps_counter.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace cc {

namespace {

/// A rate as a whole number, halves away from zero.
std::string wholeNumber(float value) {
  if (std::abs(value) < 1e15f) return std::to_string(std::llround(value));
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  return text;
}

}  // namespace

void FPSCounter::Start() { timeleft = updateInterval; }

void FPSCounter::Update() {
  const double dt = Time::deltaTimeExact();
  if (!(dt > 0)) return;
  timeleft -= static_cast<float>(dt);
  // The time scale over the scaled duration is the frame's rate in real time; in double, so a
  // frame of exactly 1/28 s counts as 28 and not as a hair under it.
  deltaFps += static_cast<float>(static_cast<double>(Time::timeScale()) / dt);
  ++frames;
  if (timeleft <= 0) {
    FPS = deltaFps / static_cast<float>(frames);
    if (Text* label = theText.get()) label->text = FPS < 1 ? std::string() : wholeNumber(FPS);
    timeleft = updateInterval;
    deltaFps = 0;
    frames = 0;
  }
}

void FPSCounter::Fields(FieldVisitor& f) {
  f("updateInterval", updateInterval);
  f("deltaFps", deltaFps);
  f("frames", frames);
  f("timeleft", timeleft);
  f("theText", theText);
  f("FPS", FPS);
}

}  // namespace cc
