// The three upgrade buttons, hiring, and the owned cats' arrival at the start of a level.

#include <algorithm>

#include "game/cat_controller.h"
#include "game/game_manager.h"
#include "game/prefs_keys.h"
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
// below 42 and gives 41. A price is at least 1 and at most the most money there can be, so no
// counter the store hands back makes a purchase free or pay the player.
int price(int counter, double factor, int scale) {
  // `factor` makes the whole product a double, so a large counter cannot overflow an int. The
  // limits are tested before the cast, because converting a double outside the range of int is
  // undefined.
  const double exact = counter * factor * scale;
  return exact < 1 ? 1 : exact >= keys::kMaxMoney ? keys::kMaxMoney : static_cast<int>(exact);
}

int plusOne(int level) { return keys::SaturatingAdd(level, 1, keys::kMaxCount); }

const glm::quat kQuarterTurnY = glm::quat(glm::radians(glm::vec3(0, 90, 0)));
const glm::quat kQuarterTurnX = glm::quat(glm::radians(glm::vec3(90, 0, 0)));

}  // namespace

glm::quat GameManager::catRotation() const {
  // Multiplied on the right, so the quarter turn is about this object's own vertical axis,
  // whatever its rotation.
  return transform().rotation() * kQuarterTurnY;
}

void GameManager::ActionButton(int bt) {
  AudioManager* audio = AudioManager::instance.get();
  if (audio && audio->vibrate) Haptics::Selection();

  bool bought = false;
  if (bt == 1 && money >= speed_price && !housecompleted && !doubleSpeed) {
    PlayEffect("actionbutton");
    hideHighlight(BT1);
    // The condition above guarantees at least the price in money, so the balance cannot fall below
    // zero.
    money = keys::SaturatingAdd(money, -speed_price);
    int w = keys::world_index.read(1);
    speed = plusOne(speed);
    // Uses the counter before it is raised: at scale 10 a `bt1count` of 2 gives 28, and the next
    // purchase, with 3, gives 41.
    speed_price = price(bt1count, 1.4, w > 5 ? 20 : 10);
    bt1count = plusOne(bt1count);
    PlayBTFeedback(1);
    // New cats take their speed from the store, which the Save below brings up to this value. Cats
    // already walking get the same step in the loop.
    catSpeed = std::min(catSpeed + 0.02f, keys::catSpeed.max);
    StartCoroutine(SpeedUpFeedback());
    for (Ref<GameObject>& ref : catsList) {
      GameObject* cat = ref.get();
      if (!cat) continue;
      if (auto* controller = cat->GetComponent<CatController>()) controller->catSpeed += 0.02f;
      ShowSpeedFX(*cat);
    }
    bought = true;
  } else if (bt == 2 && money >= cats_price && !housecompleted && cats < keys::kMaxCats) {
    PlayEffect("actionbutton");
    hideHighlight(BT2);
    // Set before the Save below, which counts the paid cat only while this flag is up.
    catbuy = true;
    // Keeps a second press out while the hire runs; UpgradeCheck does not enable the button again
    // as long as `catbuy` is set.
    if (BT2) BT2->interactable = false;
    PlayBTFeedback(2);
    money = keys::SaturatingAdd(money, -cats_price);
    int w = keys::world_index.read(1);
    // A `bt2count` of 2 gives 19 at scale 5 and 38 at scale 10.
    cats_price = price(bt2count, 1.9, w > 1 ? 10 : 5);
    bt2count = plusOne(bt2count);
    StartCoroutine(FreeCat());
    // Holds the win popup back, should the house fill up before the cat is there.
    waittime = 6;
    bought = true;
  } else if (bt == 3 && money >= cat3_price && !housecompleted && cat3 < keys::kMaxCats) {
    PlayEffect("actionbutton");
    hideHighlight(BT3);
    catbuy3 = true;
    if (BT3) BT3->interactable = false;
    PlayBTFeedback(3);
    money = keys::SaturatingAdd(money, -cat3_price);
    // This level rises with the payment, whereas `cat3`, the number of carriers, rises when the
    // hire ends. The second button has no such pair: its label shows `cats` itself.
    cat3lvl = plusOne(cat3lvl);
    // A `bt3count` of 3 gives 321.
    cat3_price = price(bt3count, 1.07, 100);
    bt3count = plusOne(bt3count);
    StartCoroutine(FreeCat3());
    waittime = 6;
    bought = true;
  }
  // What was bought is saved with its price in one transaction, the cat of a hire included.
  if (bought) Save();
  // Runs even when nothing was bought. Both calls follow the Save because UpdateUI reads the cat
  // count from the store, and a payment may leave the other buttons too dear.
  UpgradeCheck();
  UpdateUI();
}

void GameManager::PlayBTFeedback(int bt) {
  const Ref<Button>* buttons[] = {&BT1, &BT2, &BT3};
  // Guards the index below: button 1 is entry 0.
  if (bt < 1 || bt > 3) return;
  Button* button = buttons[bt - 1]->get();
  if (!button) return;
  GameObject& object = button->gameObject();
  if (auto* tween = object.GetComponent<AuthoredTween>()) tween->DORestart();
  GameObject* fx = Instantiate(BTFXFeedback, object.transform.position(), transform().rotation());
  // Hung under the button so that the effect moves with it.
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
    // Stops at 0 and runs as long as the level. The ticks are not aligned with the purchase, so a
    // 6 lasts between 5 and 6 s.
    if (waittime > 0) waittime -= 1;
  }
}

/// Fills the slider around a level label over `time` seconds of game time.
static void setHireProgress(const Ref<Text>& level, float progress) {
  // The slider sits on the label's parent; without a parent or slider there, nothing is shown.
  if (Text* label = level.get())
    if (GameObject* holder = label->gameObject().transform.parent())
      if (auto* slider = holder->GetComponent<Slider>()) slider->value = progress;
}

Routine GameManager::FreeCat() { return Hire(bt2_level, cats, keys::cats, 2, catbuy); }

Routine GameManager::FreeCat3() { return Hire(bt3_level, cat3, keys::cat3, 3, catbuy3); }

// `owned`, `key` and `hiring` are references used again after many frames, so a caller must pass
// fields or namespace-level keys, as FreeCat and FreeCat3 do; a local variable would be gone by
// then.
Routine GameManager::Hire(Ref<Text> level, int& owned, const keys::IntKey& key, int bt, bool& hiring) {
  float t = 0;
  // Runs at least once, so even a hire time of 0 takes a frame. With 3 s, the slider is half full
  // at 1.5.
  while (t <= time) {
    setHireProgress(level, time > 0 ? t / time : 1.0f);  // a stored hire time may be 0
    t += Time::deltaTime();
    co_await WaitFrame{};
  }
  owned = keys::SaturatingAdd(owned, 1, keys::kMaxCats);
  // Cleared with no wait after the count is raised. A Save that saw both the new count and the
  // flag would store one cat too many.
  hiring = false;
  key.write(owned);
  AddCat(bt);
  UpdateUI();
  UpgradeCheck();
}

Routine GameManager::AddCats() {
  co_await WaitSeconds{3.0f};
  // The store counts a hire already paid for; that cat comes with its own hire, not here.
  int owned = keys::cats.read() - (catbuy ? 1 : 0);
  // The cats come one by one: three of them at 3.8, 4.6 and 5.4 s into the level. The number is
  // fixed before the loop, so a hire made meanwhile does not lengthen it.
  for (int i = 0; i < owned; ++i) {
    co_await WaitSeconds{0.8f};
    AddCat(0);
  }
  // Read only after the last ordinary cat has come, so it reflects the carriers and the hire flag
  // of that moment.
  int carriers = keys::cat3.read() - (catbuy3 ? 1 : 0);
  for (int i = 0; i < carriers; ++i) {
    co_await WaitSeconds{0.8f};
    AddCat(1);
  }
  UpdateUI();
}

void GameManager::AddCat(int bt) {
  // Hired cats come with effects and a short delay, and ButtonCat lists them itself.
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
    // During the boost a newcomer walks at 1 like the listed cats; EndDoubleSpeed later sets it
    // back with them.
    controller->catSpeed = doubleSpeed ? 1.0f : keys::catSpeed.read();
  }
  // Speed purchases and the speed boost reach a cat only through this list.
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
  // Counted from the cat's arrival, so the effects last about 2.2 s in all.
  Destroy(fx1, 2.0f);
  Destroy(fx2, 2.0f);
}

}  // namespace cc
