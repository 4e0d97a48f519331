#include "game/cube_controller.h"


namespace cc {

void CubeController::Start() {
  rb = gameObject().GetComponent<Rigidbody>();
  col = gameObject().GetComponent<BoxCollider>();
}

void CubeController::FixedUpdate() {
  // Nothing turns a resting cube back: it stays a fixed trigger, also while a cat carries it, so
  // its steps are over.
  if (rb && rb->IsSleeping()) {
    rb->isKinematic = true;
    if (col) col->isTrigger = true;
    StopFixedUpdates();
  }
}

void CubeController::Fields(FieldVisitor& f) {
  f("rb", rb);
  f("col", col);
  f("taken", taken);
  f("targeted", targeted);
}

}  // namespace cc
