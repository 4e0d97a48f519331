#pragma once
// How a short-lived effect moves while it is shown: it rises, spins about the vertical and grows
// from nothing, over its lifetime in scaled seconds. A look only; nothing in the game reads it.

#include "platform/engine.h"

namespace cc {

class EffectMotion : public Component {
  CC_COMPONENT(EffectMotion)
 public:
  struct Params {
    float rise = 0;      ///< m/s upward
    float spin = 0;      ///< radians per second about the vertical
    float grow = 0;      ///< 0: full size at once; else grows by this share of its size per second, from 0.3
    float lifetime = 1;  ///< seconds [Limit: > 0]
  };
  Params params;

  void Start() override;
  void Update() override;

 private:
  glm::vec3 start_{0.0f};
  glm::vec3 scale_{1.0f};
  float age_ = 0;
};

}  // namespace cc
