/*
 * Poses an effect from its total age and starting pose, so no rounding error builds up.
 */
#include "scenes/effect_motion.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

namespace cc {

void EffectMotion::Start() {
  start_ = transform().localPosition;
  scale_ = transform().localScale;
}

void EffectMotion::Update() {
  age_ += Time::deltaTime();
  Transform& t = transform();
  t.localPosition = start_ + glm::vec3(0, params.rise * age_, 0);
  if (params.spin != 0) t.localRotation = glm::angleAxis(params.spin * age_, glm::vec3(0, 1, 0));
  // With grow at 1, full size comes after 0.7 seconds.
  if (params.grow > 0) t.localScale = scale_ * std::min(1.0f, 0.3f + params.grow * age_);
}

}  // namespace cc
