// The cube supply: at the start of every level as many cubes drop at the spawn point as the
// house still needs.

#include "game/game_manager.h"

namespace cc {

Routine GameManager::SpawnCubes() {
  co_await WaitSeconds{3.0f};
  // A house that was already full when the level loaded is complete by now, and its counter
  // reset for the next, larger house. That house is built in the next level: nothing drops
  // behind the win popup.
  if (housecompleted) co_return;
  // What the house still needs is counted once, before the first cube. Counted anew before every
  // cube, a delivery made while the pile still drops (fast cats on a big house) would cut the pile
  // short by one, and the house could never be finished.
  const int needed = house_full - house_units;
  for (int i = 0; i < needed;) {
    glm::vec3 spawn = cube_spawn_point ? cube_spawn_point->transform.position() : glm::vec3(0);
    float x = spawn.x + Random::Range(-0.3f, 0.3f);
    float y = spawn.y;
    // The pile's depth grows with the house: 0.125 for 25 units, 0.225 for 45.
    float w = static_cast<float>(house_full + house_full * -0.995);
    float z = spawn.z + Random::Range(-w, w);
    Instantiate(cube, {x, y, z}, transform().rotation());
    co_await WaitSeconds{0.01f};
    i += 1;
  }
}

}  // namespace cc
