#include "app/autoplay.h"

#include <limits>
#include <string>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "game/cat_controller.h"
#include "game/game_manager.h"

namespace cc {

namespace {

Button* button(Runtime& rt, const char* name) {
  GameObject* object = rt.findObject(name, false);
  return object ? object->GetComponent<Button>() : nullptr;
}

}  // namespace

void Autoplay::step(Runtime& rt) {
  if (rt.time() < next_) return;
  next_ = rt.time() + period_;
  ++round_;

  // The win popup's go-on control, once it shows.
  if (Button* next = button(rt, "NextButton"); next && next->isActiveAndEnabled() && next->interactable) {
    next->Press();
    return;
  }

  GameManager* gm = GameManager::Instance.get();
  if (!gm || gm->housecompleted) return;

  // The cheapest upgrade it can afford.
  struct Offer {
    const char* name;
    int price;
  };
  const Offer offers[] = {{"BT1", gm->speed_price}, {"BT2", gm->cats_price}, {"BT3", gm->cat3_price}};
  const Offer* best = nullptr;
  for (const Offer& offer : offers) {
    Button* b = button(rt, offer.name);
    if (!b || !b->interactable || offer.price > gm->money) continue;
    if (!best || offer.price < best->price) best = &offer;
  }
  if (best && button(rt, best->name)->Press()) ++presses;

  // Now and then a cat gets a tap, as a player would for the burst of speed.
  if (round_ % 7 == 0) {
    Camera* camera = Camera::main();
    for (Ref<GameObject>& ref : gm->catsList) {
      GameObject* cat = ref.get();
      if (!camera || !cat || !cat->activeInHierarchy()) continue;
      glm::vec3 screen = camera->WorldToScreenPoint(cat->transform.position());
      if (screen.z > 0 && Input::Tap({screen.x, screen.y})) ++taps;
      break;
    }
  }
}

}  // namespace cc
