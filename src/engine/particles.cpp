#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/facades.h"
#include "engine/fields.h"

namespace cc {

namespace {

// A fixed scatter per particle index, so a burst looks the same every time it plays and its
// particles are not drawn from the game's seeded generator.
float hash01(uint32_t n) {
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return static_cast<float>(n & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

}  // namespace

void ParticleBurst::Awake() {
  startTime_ = static_cast<float>(Time::time());
  origin_ = transform().position();
}

float ParticleBurst::age() const { return static_cast<float>(Time::time()) - startTime_; }

glm::vec4 ParticleBurst::particle(int i) const {
  const float t = age();
  if (t < 0 || t >= lifetime || lifetime <= 0) return glm::vec4(origin_, 0.0f);
  const auto n = static_cast<uint32_t>(i) * 3u;
  const float azimuth = hash01(n) * 2 * std::numbers::pi_v<float>;
  const float up = std::clamp(upward + (1 - upward) * (hash01(n + 1) * 2 - 1), -1.0f, 1.0f);
  const float across = std::sqrt(std::max(0.0f, 1 - up * up));
  const float v = speed * (0.6f + 0.4f * hash01(n + 2));
  const glm::vec3 velocity = glm::vec3(std::cos(azimuth) * across, up, std::sin(azimuth) * across) * v;
  const glm::vec3 at = origin_ + velocity * t + glm::vec3(0, -0.5f * gravity * t * t, 0);
  const float left = 1 - t / lifetime;
  return {at, size * std::sqrt(left)};
}

void ParticleBurst::Fields(FieldVisitor& f) {
  f("count", count);
  f("speed", speed);
  f("lifetime", lifetime);
}

}  // namespace cc
