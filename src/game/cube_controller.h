#pragma once
// One cube of the pile: it falls, comes to rest and from then on is a fixed pick-up spot, a
// kinematic trigger volume that cats find by the tag "cube".

#include "platform/engine.h"

namespace cc {

class Rigidbody;
class BoxCollider;

class CubeController : public Component {
  CC_COMPONENT(CubeController)
 public:
  Ref<Rigidbody> rb;
  Ref<BoxCollider> col;
  bool taken = false;     ///< not used by the game
  bool targeted = false;  ///< a cat has chosen this cube; never cleared

  void Start() override;
  void FixedUpdate() override;
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
