#pragma once
// The money cat: sent out by the offer routine while a rewarded video is ready, it walks to its
// resting spot (a trigger volume tagged "moneycattarget"), sits down with a bag showing the bonus
// and waits. A tap asks for the money cat bonus video and the cat is gone at once; a cat sent
// home walks back and is removed 15 s later. It walks out at most once a level.

#include "platform/engine.h"

namespace cc {

class NavMeshAgent;

class MoneyCat : public Component {
  CC_COMPONENT(MoneyCat)
 public:
  Ref<GameObject> target;      ///< where the cat walks; none: it stands still
  Ref<GameObject> targetHome;  ///< where it goes when sent home
  Ref<GameObject> Moneybag;    ///< hidden when it goes home
  Template FX1;                ///< the puff when it goes home
  Ref<Text> value;             ///< the bonus written on the bag
  Ref<NavMeshAgent> agent;     ///< its own agent, taken on the first frame

  void Start() override;
  /// The bag shows the stored "moneycatbonus" (default 40), the value as of the last save.
  void OnEnable() override;
  /// Walks toward `target`, turning toward it only while it moves.
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  /// Asks for reward item 2 and removes the cat at once, paid or not.
  void OnTap() override;
  void Fields(FieldVisitor& f) override;

  void GoHome();
};

}  // namespace cc
