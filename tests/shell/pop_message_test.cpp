/*
 * Shows popups through the loaded scene's PopMessage::Instance and counts them as children of its
 * object, to pin down their lifetime, their placement and the instance's change of hands on a
 * reload.
 */
#include "shell/pop_message.h"

#include "../game/game_fixture.h"

namespace cc {
namespace {

using PopMessageTest = GameFixture;

TEST_F(PopMessageTest, PopupsWaitInGameTimeSoAPausedGameKeepsThem) {
  load();
  GameObject& holder = PopMessage::Instance->gameObject();
  PopMessage::Instance->Show("NO VIDEO AVAILABLE");
  ASSERT_EQ(holder.transform.childCount(), 1);
  Text* label = holder.transform.GetChild(0)->GetComponentInChildren<Text>(true);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "NO VIDEO AVAILABLE");
  seconds(1);
  Time::SetTimeScale(0);
  seconds(5);
  EXPECT_EQ(holder.transform.childCount(), 1);
  Time::SetTimeScale(1);
  // 1 s before the pause and 1.05 s after it make 2.05 s of game time; the 5 paused seconds count
  // for nothing.
  seconds(1.05);
  EXPECT_EQ(holder.transform.childCount(), 0);
}

TEST_F(PopMessageTest, APopupKeepsTheTemplatesPlaceUnderItsParent) {
  load();
  GameObject& holder = PopMessage::Instance->gameObject();
  // Moving the holder separates the two cases: local positions stay equal while world positions
  // differ.
  holder.transform.localPosition = {100, 200, 0};
  PopMessage::Instance->Show("a");
  GameObject* popup = holder.transform.GetChild(0);
  GameObject* loose = Instantiate(PopMessage::Instance->popup_prefab);
  EXPECT_EQ(popup->transform.localPosition, loose->transform.localPosition);
  EXPECT_NE(popup->transform.position(), loose->transform.position());
}

TEST_F(PopMessageTest, AfterAReloadTheNewSceneClaimsTheInstance) {
  load();
  // A Ref reads false once its object is destroyed, where a raw pointer would dangle.
  Ref<PopMessage> first = PopMessage::Instance;
  load();
  EXPECT_FALSE(first);
  ASSERT_TRUE(PopMessage::Instance);
}

}  // namespace
}  // namespace cc
