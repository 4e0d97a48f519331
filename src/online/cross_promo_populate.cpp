/*
 * Turns the downloaded app list into buttons through a chain of three coroutines: one polls for
 * the feed, the next rebuilds the containers, the last moves the button row. Each starts its
 * successor and ends, so one Start leads to at most one build. The feed's owner is looked up again
 * after each wait, because it can vanish meanwhile.
 */
#include "online/cross_promo_populate.h"

#include <numeric>

#include "online/crosspromotion.h"

namespace cc {

namespace {

void destroyChildren(GameObject* parent) {
  if (!parent) return;
  for (int i = 0; i < parent->transform.childCount(); ++i) Destroy(parent->transform.GetChild(i));
}

}  // namespace

void CrossPromoPopulate::Start() { StartCoroutine(CheckData()); }

Routine CrossPromoPopulate::CheckData() {
  for (;;) {
    co_await WaitRealSeconds{3};
    Crosspromotion* cp = Crosspromotion::instance.get();
    if (cp && cp->data && !cp->data->empty()) {
      StartCoroutine(GetItems());
      co_return;
    }
  }
}

Routine CrossPromoPopulate::GetItems() {
  co_await WaitRealSeconds{3};
  destroyChildren(panelCrossPromo.get());
  destroyChildren(panelCrossButton.get());
  std::vector<GameObject*> tagged = GameObject::FindGameObjectsWithTag("cp_panel");
  GameObject* third = tagged.empty() ? nullptr : tagged.front();
  destroyChildren(third);

  Crosspromotion* cp = Crosspromotion::instance.get();
  // The feed's owner went with its scene between the poll and now: nothing to build from.
  if (!cp || !cp->data || cp->data->empty()) {
    StartCoroutine(ScrollToLeft());
    co_return;
  }
  const std::vector<AppData>& data = *cp->data;
  // The first entry's icon stands for the whole list: when it is empty no button is built, though
  // the containers are already cleared and the row still scrolls.
  if (data.front().icon.empty()) {
    Debug::LogWarning("DATA NULL");
  } else {
    int n = static_cast<int>(data.size());
    // Feed indices are shuffled instead of the entries, because `sprites` and `OpenURL` go by feed
    // index. Swapping slot k only with k or later keeps each index exactly once: with n = 3, draws
    // 2, 1, 2 turn 0 1 2 into 2 1 0.
    std::vector<int> order(data.size());
    std::iota(order.begin(), order.end(), 0);
    for (int k = 0; k < n; ++k) std::swap(order[k], order[Random::Range(k, n)]);

    std::vector<GameObject*> containers = {panelCrossPromo.get(), panelCrossButton.get()};
    if (third) containers.push_back(third);
    for (int k = 0; k < n; ++k) {
      int e = order[k];
      for (GameObject* container : containers) {
        if (!container) continue;
        GameObject* button = Instantiate(appbutton, container);
        // Both levels are counted before GetChild, so a button without that nesting still gets its
        // listener and label.
        if (button->transform.childCount() > 0 && button->transform.GetChild(0)->transform.childCount() > 0)
          if (Image* icon = button->transform.GetChild(0)->transform.GetChild(0)->GetComponent<Image>())
            icon->sprite = static_cast<size_t>(e) < cp->sprites.size() ? cp->sprites[e] : nullptr;
        // Captures the index by value and finds the owner at press time, so a button that outlives
        // the feed's owner does nothing.
        if (Button* b = button->GetComponent<Button>())
          b->onClick.AddListener([e] {
            if (Crosspromotion* owner = Crosspromotion::instance.get()) owner->OpenURL(e);
          });
        if (Text* label = button->GetComponentInChildren<Text>(true)) label->text = data[e].name;
      }
    }
  }
  StartCoroutine(ScrollToLeft());
}

Routine CrossPromoPopulate::ScrollToLeft() {
  co_await WaitRealSeconds{0.2f};
  if (buttonScrollRect)
    if (ScrollRect* view = buttonScrollRect->GetComponent<ScrollRect>()) view->SetHorizontalNormalizedPosition(1.0f);
}

void CrossPromoPopulate::Fields(FieldVisitor& f) {
  f("appbutton", appbutton);
  f("panelCrossPromo", panelCrossPromo);
  f("panelCrossButton", panelCrossButton);
  f("buttonScrollRect", buttonScrollRect);
}

}  // namespace cc
