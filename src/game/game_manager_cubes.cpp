// The cube supply: at the start of every level as many cubes drop at the spawn point as the
// house still needs.

#include "game/game_manager.h"

namespace cc {

Routine GameManager::SpawnCubes() {
  co_await WaitSeconds{3.0f};
  // Both counters are read anew before every cube.
  for (int i = 0; i < house_full - house_units;) {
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
