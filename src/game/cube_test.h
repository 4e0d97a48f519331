#pragma once
// A cube that spins in place and hops when the screen is tapped: a toy for trying the cube's look
// and its feedback effects. It needs a rigid body and a box collider on its object, and ground
// tagged "ground" to land on; a tap while it is in the air does nothing.

#include "platform/engine.h"
#include "platform/feedback.h"

namespace cc {

class CubeTest : public Component {
  CC_COMPONENT(CubeTest)
 public:
  Ref<FeedbackPlayer> cubeJumpFeedback;  ///< played when the cube jumps
  Ref<FeedbackPlayer> groundedFeedback;  ///< played when it lands
  float speed = 1;    ///< degrees turned each frame about its own vertical axis, whatever the frame time
  bool jump = false;  ///< in the air after a jump

  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
