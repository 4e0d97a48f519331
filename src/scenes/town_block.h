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
  Template cube, catPrefab, catTeamPrefab, catFX1, catFX2, catFXSpeed, btFXFeedback;
};

/// Builds the block under a new root "World".
TownBlock buildTownBlock();

/// Builds the navigation mesh on the level's first frame, once every surface and wall is there.
class NavMeshBaker : public Component {
  CC_COMPONENT(NavMeshBaker)
 public:
  void Start() override;
};

}  // namespace cc
