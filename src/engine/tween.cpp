#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/facades.h"
#include "engine/fields.h"

namespace cc {

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutSine: return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t);
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    }
  }
  return t;
}

void Tweens::PunchScale(GameObject& target, glm::vec3 punch, float duration, int vibrato, float elasticity) {
  TweenRunner* runner = target.GetComponent<TweenRunner>();
  if (!runner) runner = target.AddComponent<TweenRunner>();
  // A new punch replaces one still running, as a second press should not stack the swings. It
  // keeps the running one's base: read now, mid-swing, the object would stay swollen for good.
  TweenRunner::Punch next{punch, std::max(duration, 0.001f), 0, std::max(vibrato, 1),
                          std::clamp(elasticity, 0.0f, 1.0f)};
  if (!runner->punches.empty() && runner->punches.front().started) {
    next.started = true;
    next.base = runner->punches.front().base;
  }
  runner->punches.clear();
  runner->punches.push_back(next);
}

void Tweens::MoveTo(GameObject& target, glm::vec3 world, float duration, Ease ease) {
  TweenRunner* runner = target.GetComponent<TweenRunner>();
  if (duration <= 0) {
    if (runner) runner->move.reset();
    target.transform.SetPosition(world);
    return;
  }
  if (!runner) runner = target.AddComponent<TweenRunner>();
  runner->move =
      TweenRunner::Move{.from = target.transform.position(), .to = world, .duration = duration, .ease = ease};
}

void Tweens::Kill(GameObject& target) {
  if (TweenRunner* runner = target.GetComponent<TweenRunner>()) {
    runner->punches.clear();
    runner->move.reset();
  }
}

void TweenRunner::Update() {
  for (Punch& p : punches) {
    // The base is read on the first frame so that a scale set right after the call counts.
    if (!p.started) {
      p.started = true;
      p.base = transform().localScale;
    }
    p.elapsed += Time::deltaTime();
    float t = std::min(p.elapsed / p.duration, 1.0f);
    float swing = std::sin(t * std::numbers::pi_v<float> * static_cast<float>(p.vibrato));
    if (swing < 0) swing *= p.elasticity;
    transform().localScale = p.base + p.punch * swing * (1 - t);
  }
  std::erase_if(punches, [&](const Punch& p) {
    if (p.elapsed < p.duration) return false;
    transform().localScale = p.base;
    return true;
  });

  if (move) {
    move->elapsed += Time::deltaTime();
    // Frame times are floats, so their sum ends a hair off the duration; a hair is not a frame.
    constexpr double kSlack = 1e-5;
    if (move->duration - move->elapsed < kSlack) {
      transform().SetPosition(move->to);
      move.reset();
    } else {
      float t = static_cast<float>(move->elapsed / move->duration);
      transform().SetPosition(glm::mix(move->from, move->to, ApplyEase(move->ease, t)));
    }
  }
}

void AuthoredTween::Start() {
  if (autoPlay && direction_ == 0 && elapsed_ == 0) DORestart();
}

void AuthoredTween::DORestart() {
  elapsed_ = 0;
  direction_ = 1;
  set();
}

void AuthoredTween::DOPlayBackwards() {
  direction_ = -1;
  set();
}

void AuthoredTween::DOPlayForward() {
  direction_ = 1;
  set();
}

void AuthoredTween::Update() {
  if (direction_ == 0) return;
  elapsed_ = std::clamp(elapsed_ + direction_ * Time::deltaTime(), 0.0, static_cast<double>(duration));
  // Frame times are floats, so their sum ends a hair off the duration; a hair is not a frame.
  constexpr double kSlack = 1e-5;
  if (direction_ > 0 && duration - elapsed_ < kSlack) elapsed_ = duration;
  if (direction_ < 0 && elapsed_ < kSlack) elapsed_ = 0;
  set();
  if ((direction_ > 0 && elapsed_ >= duration) || (direction_ < 0 && elapsed_ <= 0)) direction_ = 0;
}

void AuthoredTween::set() {
  if (apply) apply(from + (to - from) * ApplyEase(ease, progress()));
}

void AuthoredTween::Fields(FieldVisitor& f) {
  f("duration", duration);
  float p = progress();
  f("progress", p);
}

}  // namespace cc
