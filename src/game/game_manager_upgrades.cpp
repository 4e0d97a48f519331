// The three upgrade buttons, hiring, and the owned cats' arrival at the start of a level.

#include <algorithm>

#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "platform/haptics.h"
#include "platform/tween.h"
#include "sound/audio_manager.h"

namespace cc {

namespace {

void hideHighlight(const Ref<Button>& button) {
  if (Button* b = button.get())
    if (b->gameObject().transform.childCount() > 0) b->gameObject().transform.GetChild(0)->SetActive(false);
}

// Prices are computed in double precision and truncated toward zero: 3 × 1.4 × 10 is a hair
// below 42 and gives 41.
int price(int counter, double factor, int scale) { return static_cast<int>(counter * factor * scale); }

const glm::quat kQuarterTurnY = glm::quat(glm::radians(glm::vec3(0, 90, 0)));
const glm::quat kQuarterTurnX = glm::quat(glm::radians(glm::vec3(90, 0, 0)));

}  // namespace

glm::quat GameManager::catRotation() const {
  return transform().rotation() * kQuarterTurnY;
}

void GameManager::ActionButton(int bt) {
  AudioManager* audio = AudioManager::instance.get();
  if (audio && audio->vibrate) Haptics::Selection();

  if (bt == 1 && money >= speed_price && !housecompleted && !doubleSpeed) {
    PlayEffect("actionbutton");
    hideHighlight(BT1);
    money -= speed_price;
    int w = keys::world_index.read(1);
    speed += 1;
    speed_price = price(bt1count, 1.4, w > 5 ? 20 : 10);
    bt1count += 1;
    PlayBTFeedback(1);
    catSpeed += 0.02f;
    StartCoroutine(SpeedUpFeedback());
    for (Ref<GameObject>& ref : catsList) {
      GameObject* cat = ref.get();
      if (!cat) continue;
      if (auto* controller = cat->GetComponent<CatController>()) controller->catSpeed += 0.02f;
      ShowSpeedFX(*cat);
    }
    keys::catSpeed.write(catSpeed);
  } else if (bt == 2 && money >= cats_price && !housecompleted) {
    PlayEffect("actionbutton");
    hideHighlight(BT2);
    catbuy = true;
    if (BT2) BT2->interactable = false;
    PlayBTFeedback(2);
    money -= cats_price;
    int w = keys::world_index.read(1);
    cats_price = price(bt2count, 1.9, w > 1 ? 10 : 5);
    bt2count += 1;
    StartCoroutine(FreeCat());
    waittime = 6;
  } else if (bt == 3 && money >= cat3_price && !housecompleted) {
    PlayEffect("actionbutton");
    hideHighlight(BT3);
    catbuy3 = true;
    if (BT3) BT3->interactable = false;
    PlayBTFeedback(3);
    money -= cat3_price;
    cat3lvl += 1;
    cat3_price = price(bt3count, 1.07, 100);
    bt3count += 1;
    StartCoroutine(FreeCat3());
    waittime = 6;
  }
  UpgradeCheck();
  UpdateUI();
}

void GameManager::PlayBTFeedback(int bt) {
  const Ref<Button>* buttons[] = {&BT1, &BT2, &BT3};
  if (bt < 1 || bt > 3) return;
  Button* button = buttons[bt - 1]->get();
  if (!button) return;
  GameObject& object = button->gameObject();
  if (auto* tween = object.GetComponent<AuthoredTween>()) tween->DORestart();
  GameObject* fx = Instantiate(BTFXFeedback, object.transform.position(), transform().rotation());
  fx->transform.SetParent(&object);
  Destroy(fx, 3.0f);
}

Routine GameManager::SpeedUpFeedback() {
  co_await WaitSeconds{0.8f};
  PlayEffect("speedup");
}

Routine GameManager::WaitTime() {
  for (;;) {
    co_await WaitSeconds{1.0f};
    if (waittime > 0) waittime -= 1;
  }
}

/// Fills the slider around a level label over `time` seconds of game time.
static void setHireProgress(const Ref<Text>& level, float progress) {
  if (Text* label = level.get())
    if (GameObject* holder = label->gameObject().transform.parent())
      if (auto* slider = holder->GetComponent<Slider>()) slider->value = progress;
}

Routine GameManager::FreeCat() { return Hire(bt2_level, cats, keys::cats, 2, catbuy); }

Routine GameManager::FreeCat3() { return Hire(bt3_level, cat3, keys::cat3, 3, catbuy3); }

Routine GameManager::Hire(Ref<Text> level, int& owned, const keys::IntKey& key, int bt, bool& hiring) {
  float t = 0;
  while (t <= time) {
    setHireProgress(level, t / time);
    t += Time::deltaTime();
    co_await WaitFrame{};
  }
  owned += 1;
  key.write(owned);
  AddCat(bt);
  UpdateUI();
  hiring = false;
  UpgradeCheck();
}

Routine GameManager::AddCats() {
  co_await WaitSeconds{3.0f};
  int owned = keys::cats.read();
  for (int i = 0; i < owned; ++i) {
    co_await WaitSeconds{0.8f};
    AddCat(0);
  }
  int carriers = keys::cat3.read();
  for (int i = 0; i < carriers; ++i) {
    co_await WaitSeconds{0.8f};
    AddCat(1);
  }
  UpdateUI();
}

void GameManager::AddCat(int bt) {
  if (bt == 2 || bt == 3) {
    StartCoroutine(ButtonCat(bt));
    return;
  }
  if (bt != 0 && bt != 1) return;
  glm::vec3 at = catSpawnPoint ? catSpawnPoint->transform.position() : glm::vec3(0);
  GameObject* cat = Instantiate(bt == 0 ? catPrefab : CatTeamPrefab, at, catRotation());
  newCat = cat;
  if (auto* controller = cat->GetComponent<CatController>()) {
    if (bt == 1) controller->cat3 = true;
    controller->catSpeed = doubleSpeed ? 1.0f : keys::catSpeed.read();
  }
  catsList.push_back(cat);
}

Routine GameManager::ButtonCat(int t) {
  glm::vec3 at = catSpawnPointButton ? catSpawnPointButton->transform.position() : glm::vec3(0);
  Ref<GameObject> fx1 = Instantiate(catFX1, at + glm::vec3(0, 0.1f, 0), transform().rotation() * kQuarterTurnX);
  Ref<GameObject> fx2 = Instantiate(catFX2, at + glm::vec3(0, 0.1f, 0), transform().rotation());
  co_await WaitSeconds{0.2f};
  PlayEffect("cat");
  GameObject* cat = Instantiate(t == 2 ? catPrefab : CatTeamPrefab, at, catRotation());
  newCat = cat;
  if (auto* controller = cat->GetComponent<CatController>()) {
    if (t != 2) controller->cat3 = true;
    if (auto* animator = cat->GetComponentInChildren<Animator>()) animator->SetTrigger("sitnew");
    controller->buttonCat = true;
    controller->catSpeed = keys::catSpeed.read();
  }
  catsList.push_back(cat);
  Destroy(fx1, 2.0f);
  Destroy(fx2, 2.0f);
}

}  // namespace cc
