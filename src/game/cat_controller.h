#pragma once
// A worker cat: a navigation agent that repeats one job — choose a cube no other cat has chosen,
// walk to it, pick it up, carry it into the house and be paid. A carrier (`cat3`) takes two cubes
// per trip, stacked. With no free cube left an ordinary cat runs to the house and leaves. A tap
// gives a short burst of speed.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace cc {

class NavMeshAgent;

/// While `agent` moves, blends `walker`'s rotation toward facing `goal` on the ground plane by
/// `rate` × the frame's delta time (a plain blend, not a spherical one). A walker standing still,
/// or standing on its goal, keeps its rotation.
void TurnWhileWalking(Transform& walker, const NavMeshAgent& agent, glm::vec3 goal, float rate);

class CatController : public Component {
  CC_COMPONENT(CatController)
 public:
  std::vector<MeshHandle> meshes;   ///< the 16 cat looks; entry "currentcat" is worn
  Ref<GameObject> target;           ///< a cube, the house, or none
  Ref<GameObject> house;
  Ref<GameObject> bag;              ///< the (first) cube carried
  Ref<GameObject> bag2;             ///< a carrier's second cube
  Template coinFX;
  Template heartFX;
  Ref<NavMeshAgent> agent;
  float rotspeed = 5;               ///< turning rate
  float catSpeed = 0.2f;            ///< agent speed, applied every frame
  bool cargo = false;               ///< holds a cube and a delivery is due
  bool buttonCat = false;           ///< hired with a button
  bool cat3 = false;                ///< a carrier
  std::vector<Ref<GameObject>> targets;
  bool first = false;               ///< a carrier may take its second cube
  bool cooldown = true;             ///< a tap is accepted

  void Start() override;
  void Update() override;
  void OnTriggerStay(Collider& other) override;
  void OnTap() override;
  void Fields(FieldVisitor& f) override;

  /// The kind of target as the dump shows it: "cube", "house" or "none".
  std::string targetKind() const;

  /// Double speed sets a listed cat's speed through here (1 when it starts, the GameManager's
  /// `catSpeed` when it ends). A tap burst under way then ends where double speed says instead of
  /// halving a speed it never doubled.
  void SetBoostSpeed(float speed);

 private:
  Routine GetTargets();
  Routine Brick2Timer();
  Routine DoubleProfit();
  Routine TempSpeed();
  void Meet(GameObject& touched);  // the pick-ups and the delivery of a stay
  void Attach(GameObject& cube, glm::vec3 at);
  void PayOut();

  bool inBurst_ = false;         // the first second of a tap burst, while the speed is doubled
  bool boostedInBurst_ = false;  // double speed started or ended during that second
};

}  // namespace cc
