/*
 * Spins the object every frame and launches it on a tap, with `jump` as the latch between the two
 * callbacks: Update sets it on take-off, OnCollisionEnter clears it on landing.
 */
#include "game/cube_test.h"

namespace cc {

namespace {

/// The upward push of a jump: newtons over one physics step.
constexpr float kJumpForce = 300;

void play(const Ref<FeedbackPlayer>& player) {
  if (FeedbackPlayer* p = player.get()) p->PlayFeedbacks();
}

}  // namespace

void CubeTest::Update() {
  transform().localRotation =
      transform().localRotation * glm::angleAxis(glm::radians(speed), glm::vec3(0, 1, 0));
  if (!Input::GetMouseButtonDown(0) || jump) return;
  play(cubeJumpFeedback);
  if (auto* body = gameObject().GetComponent<Rigidbody>()) body->AddForce({0, kJumpForce, 0}, ForceMode::Force);
  jump = true;
}

void CubeTest::OnCollisionEnter(const Collision& collision) {
  const GameObject* other = collision.gameObject.get();
  // Contact counts only after a jump, so a cube first dropping onto the ground plays no landing
  // effect.
  if (!other || other->tag() != "ground" || !jump) return;
  play(groundedFeedback);
  jump = false;
}

void CubeTest::Fields(FieldVisitor& f) {
  f("cubeJumpFeedback", cubeJumpFeedback);
  f("groundedFeedback", groundedFeedback);
  f("speed", speed);
  f("jump", jump);
}

}  // namespace cc
