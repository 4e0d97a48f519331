/*
 * Loads the game level without cats and watches the cubes for the house arrive. One test catches
 * cubes in the frame they appear, to check their place and pace; the other delivers a cube in
 * mid-drop and checks the final count.
 */
#include <set>

#include "game/cube_controller.h"
#include "game/game_manager.h"
#include "game_fixture.h"

namespace cc {
namespace {

using CubeSupplyTest = GameFixture;

TEST_F(CubeSupplyTest, TheHousesCubesDropOnePerFrameAfterThreeSecondsInsideTheSpread) {
  store().setInt("version", 4);
  store().setInt("loading", 0);
  store().setInt("cats", 0);  // nobody picks a cube up while we watch
  load();
  frames(1);
  const glm::vec3 spawn = GameManager::Instance->cube_spawn_point->transform.position();
  // With the frame above this makes 178 frames, two short of 3 s.
  seconds(2.95);
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("cube").empty());

  std::set<const GameObject*> seen;
  float widestX = 0;
  int framesToAll = 0;
  // The cap of 60 frames turns a stalled drop into a failure instead of an endless loop.
  while (seen.size() < 25 && framesToAll < 60) {
    frames(1);
    ++framesToAll;
    // A cube made this frame has not been stepped yet: it stands where it was made.
    for (GameObject* cube : GameObject::FindGameObjectsWithTag("cube")) {
      // Cubes seen before have started to fall, so their position no longer tells where they were
      // made.
      if (!seen.insert(cube).second) continue;
      glm::vec3 at = cube->transform.position();
      EXPECT_FLOAT_EQ(at.y, spawn.y);
      EXPECT_LE(std::abs(at.x - spawn.x), 0.3f + 1e-5f);
      EXPECT_LE(std::abs(at.z - spawn.z), 0.125f + 1e-5f);
      widestX = std::max(widestX, std::abs(at.x - spawn.x));
      EXPECT_NE(cube->GetComponent<CubeController>(), nullptr);
    }
  }
  EXPECT_EQ(seen.size(), 25u);
  EXPECT_LE(framesToAll, 30) << "about one cube a frame";
  EXPECT_GT(widestX, 0.15f) << "the spread is used, not a point";
  seconds(3);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("cube").size(), 25u) << "no more than the house needs";
}

TEST_F(CubeSupplyTest, ADeliveryWhileThePileDropsDoesNotCutThePileShort) {
  store().setInt("version", 4);
  store().setInt("loading", 0);
  store().setInt("cats", 0);
  // At about one cube a frame, 185 take some 3 s, so 3.1 s falls early in the drop.
  store().setInt("house_full", 185);
  load();
  seconds(3.1);
  size_t before = GameObject::FindGameObjectsWithTag("cube").size();
  ASSERT_GT(before, 0u);
  ASSERT_LT(before, 185u) << "still dropping";
  // A fast cat delivers the first cube while the rest still drop.
  GameObject* first = GameObject::FindGameObjectsWithTag("cube").front();
  Destroy(first);
  GameManager::Instance->AddHouseUnit();
  seconds(5);
  // 185 units less the one delivered.
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("cube").size(), 184u) << "every unit the house lacks has its cube";
}

}  // namespace
}  // namespace cc
