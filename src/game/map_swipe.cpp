#include "game/map_swipe.h"

#include <algorithm>
#include <utility>

#include "game/scroll_to_selected.h"
#include "game/swipe_control.h"
#include "game/tolvane_controller.h"

namespace cc {

namespace {

int clampWorld(int world) { return std::clamp(world, 0, TolvaneController::kWorlds - 1); }

}  // namespace

void MapSwipe::OnEnable() {
  pending_ = SwipeDirection::None;
  if (TolvaneController* m = map.get()) shownWorld = clampWorld(m->current_world);
}

void MapSwipe::Update() {
  SwipeControl* swipe = gameObject().GetComponent<SwipeControl>();
  if (!swipe) return;
  // The detector forgets the direction on release; the page turns then, once the finger lifts.
  if (swipe->swipeDir != SwipeDirection::None) {
    pending_ = swipe->swipeDir;
    return;
  }
  const SwipeDirection dir = std::exchange(pending_, SwipeDirection::None);
  if (dir != SwipeDirection::Left && dir != SwipeDirection::Right) return;
  TolvaneController* m = map.get();
  ScrollToSelected* s = scroll.get();
  GameObject* content = m ? m->content.get() : nullptr;
  if (!content || !s) return;
  const int next = clampWorld(shownWorld + (dir == SwipeDirection::Left ? 1 : -1));
  if (next == shownWorld) return;
  GameObject* entry = next < content->transform.childCount() ? content->transform.GetChild(next) : nullptr;
  RectTransform* rect = entry ? entry->GetComponent<RectTransform>() : nullptr;
  if (!rect) return;
  shownWorld = next;
  // The map opened mid-level stops game time, and a centring runs in game time: it jumps instead.
  const bool snap = s->_Snap;
  s->_Snap = snap || Time::timeScale() <= 0;
  s->CenterOnItem(rect);
  s->_Snap = snap;
}

void MapSwipe::Fields(FieldVisitor& f) {
  f("map", map);
  f("scroll", scroll);
  f("shownWorld", shownWorld);
}

}  // namespace cc
