#pragma once
// A burst of small round particles (confetti, sparkles, a puff) thrown from the object's place
// when it wakes. The motion is a closed formula of the burst's age, so nothing is simulated:
// the renderer asks where each particle is now, headless runs never do.

#include <glm/glm.hpp>

#include "engine/scene.h"

namespace cc {

class ParticleBurst : public Component {
  CC_COMPONENT(ParticleBurst)
 public:
  int count = 12;             ///< particles [Limit: 0 to 256]
  float speed = 0.3f;         ///< m/s at the start, each particle in its own direction
  float upward = 0.5f;        ///< 0: any direction; 1: straight up; between: a fountain
  float gravity = 0.6f;       ///< m/s² pulling down
  float lifetime = 1.0f;      ///< seconds of scaled time; a particle shrinks to nothing by then
  float size = 0.012f;        ///< diameter at the start, metres
  glm::vec4 colors[3] = {glm::vec4(1.0f), glm::vec4(1.0f), glm::vec4(1.0f)};  ///< picked in turn

  void Awake() override;
  /// Seconds of scaled time since the burst started.
  float age() const;
  /// Particle `i`'s world position and diameter now; a diameter of 0 once it has gone.
  glm::vec4 particle(int i) const;
  void Fields(FieldVisitor& f) override;

 private:
  float startTime_ = 0;
  glm::vec3 origin_{0.0f};
};

}  // namespace cc
