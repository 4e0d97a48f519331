#pragma once
// The house as the player sees it: a mesh of its own, rebuilt when next drawn whenever the level's
// delivered units raise it by a piece, so the walls rise course by course and the roof goes on
// in the last tenth; a burst of confetti when it is finished, and it stands finished until the
// next level loads. A look only: the walls' colliders stand full
// height from the start.

#include "engine/assets.h"
#include "platform/engine.h"

namespace cc {

class GameManager;

class HouseLook : public Component {
  CC_COMPONENT(HouseLook)
 public:
  Ref<GameManager> manager;  ///< whose house_units / house_full the look follows (scene set-up)

  void Awake() override;
  void Update() override;

 private:
  void rebuild(int units, int full);
  std::shared_ptr<Mesh> mesh_;
  int units_ = -1, full_ = -1;
  long stage_ = -1;  // what the mesh shows now
};

}  // namespace cc
