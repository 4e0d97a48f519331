// The toy cube: it spins a fixed angle per frame and hops on a tap, once per landing on the ground.

#include "game/cube_test.h"

#include <glm/gtc/quaternion.hpp>

#include <string>

#include "../engine/engine_fixture.h"

namespace cc {
namespace {

class CubeTestTest : public EngineFixture {
 protected:
  CubeTestTest() {
    GameObject* ground = GameObject::Create("Ground");
    ground->SetTag("ground");
    ground->AddComponent<BoxCollider>()->size = {2, 0.02f, 2};
    GameObject* object = GameObject::Create("Cube");
    object->transform.localPosition = {0, 0.04f, 0};
    object->AddComponent<BoxCollider>()->size = glm::vec3(0.03f);
    // Heavy enough that the push of a jump lifts it a couple of centimetres.
    object->AddComponent<Rigidbody>()->mass = 10;
    cube = object->AddComponent<CubeTest>();
    cube->speed = 2;
    auto player = [this](const char* name) {
      FeedbackPlayer* p = GameObject::Create(name)->AddComponent<FeedbackPlayer>();
      p->feedbacks.push_back({.label = name, .play = [this, name] { journal.push_back(name); }});
      return p;
    };
    cube->cubeJumpFeedback = player("jumped");
    cube->groundedFeedback = player("landed");
  }
  float height() const { return cube->transform().position().y; }
  /// Frames until the cube has touched down after a jump, at most a second; false if it never did.
  bool untilLanded() {
    for (int i = 0; i < 60 && cube->jump; ++i) frames(1);
    return !cube->jump;
  }
  void tap() { Input::PointerDown({10, 10}); }
  CubeTest* cube = nullptr;
};

TEST_F(CubeTestTest, SpinsTheSameAnglePerFrameWhateverTheFrameTime) {
  frames(15);
  for (int i = 0; i < 15; ++i) rt.frame(1.0 / 20);
  glm::quat turned = cube->transform().rotation();
  EXPECT_NEAR(glm::degrees(glm::angle(turned)), 60.0f, 0.5f);
  EXPECT_NEAR((turned * glm::vec3(0, 1, 0)).y, 1.0f, 1e-3f) << "about its own vertical axis";
}

TEST_F(CubeTestTest, JumpsOnATapIgnoresTapsInTheAirAndJumpsAgainAfterLanding) {
  frames(60);  // settled on the ground
  ASSERT_FALSE(cube->jump);
  const float resting = height();
  EXPECT_TRUE(take().empty()) << "falling onto the ground before any jump plays nothing";

  tap();
  frames(1);
  EXPECT_TRUE(cube->jump);
  EXPECT_EQ(take(), Journal{"jumped"});
  frames(3);
  EXPECT_GT(height(), resting + 0.005f) << "in the air";
  tap();
  frames(1);
  EXPECT_TRUE(take().empty()) << "no second jump in the air";

  ASSERT_TRUE(untilLanded());
  EXPECT_EQ(take(), Journal{"landed"});
  frames(10);
  tap();
  frames(4);
  EXPECT_EQ(take(), Journal{"jumped"});
  EXPECT_GT(height(), resting + 0.005f) << "again after landing";
}

}  // namespace
}  // namespace cc
