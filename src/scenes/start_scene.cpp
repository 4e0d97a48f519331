#include "platform/engine.h"
#include "scenes/art.h"
#include "scenes/layout.h"
#include "scenes/scenes.h"
#include "shell/start_game_signal.h"

namespace cc {

void buildStartScene() {
  GameObject* canvas = GameObject::Create("Canvas");
  GameObject* title = GameObject::Create("Title", canvas);
  title->transform.localPosition = {0, 300, 0};
  Text* titleText = title->AddComponent<Text>();
  titleText->text = "Cat Crew";
  titleText->fontSize = 120;

  GameObject* face = GameObject::Create("TitleCat", canvas);
  face->transform.localPosition = {0, 560, 0};
  face->AddComponent<Image>()->sprite = art::sprite("title_cat");

  GameObject* play = GameObject::Create("LoadGame", canvas);
  play->transform.localPosition = layout::kPlayButton;
  play->AddComponent<Image>()->sprite = art::sprite("button_play");
  Button* button = play->AddComponent<Button>();
  StartGameSignal* signal = play->AddComponent<StartGameSignal>();
  Ref<StartGameSignal> target = signal;
  button->onClick.AddListener([target] {
    if (target) target->LoadGame();
  });
  GameObject* label = GameObject::Create("Text", play);
  Text* playText = label->AddComponent<Text>();
  playText->text = "PLAY";
  playText->fontSize = 72;
}

}  // namespace cc
