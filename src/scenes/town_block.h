#pragma once
// The town block of the game scene: the camera, the ground the cats walk on, the house with its
// walls, opening and trigger volume, and the templates of cubes, cats and their effects.

#include "platform/engine.h"

namespace cc {

struct TownBlock {
  GameObject* world;
  GameObject* house;
  Text* houseCounter;
  GameObject* cubeSpawn;
  GameObject* catSpawn;
  GameObject* catSpawnButton;
  GameObject* teamSpawn;
  GameObject* moneyCat;  ///< inactive until the offer routine sends it out
  Template cube, catPrefab, catTeamPrefab, catFX1, catFX2, catFXSpeed, btFXFeedback;
};

/// Builds the block under a new root "World".
TownBlock buildTownBlock();

/// Sends an untapped money cat home `seconds` after it walked out.
class MoneyCatPatience : public Component {
  CC_COMPONENT(MoneyCatPatience)
 public:
  float seconds = 30;
  void OnEnable() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine Wait();
};

/// Builds the navigation mesh on the level's first frame, once every surface and wall is there.
class NavMeshBaker : public Component {
  CC_COMPONENT(NavMeshBaker)
 public:
  void Start() override;
};

}  // namespace cc
