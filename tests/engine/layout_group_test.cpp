// A row that lays out its own children: side by side from the left or centred, hidden and
// destroyed children leaving no gap, and a scroll view's content growing with what it holds but
// never below its window.

#include "engine/layout_group.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/canvas.h"
#include "engine/runtime.h"

namespace cc {
namespace {

class LayoutGroupTest : public ::testing::Test {
 protected:
  LayoutGroupTest() {
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>();
    view = GameObject::Create("View", root);
    view->AddComponent<RectTransform>()->SetLayout({.sizeDelta = {600, 200}});
    row = GameObject::Create("Row", view);
    row->AddComponent<RectTransform>()->SetLayout({.sizeDelta = {600, 200}});
    group = row->AddComponent<HorizontalLayoutGroup>();
  }
  GameObject* tile(float width) {
    GameObject* t = GameObject::Create("Tile", row);
    t->AddComponent<RectTransform>()->SetLayout({.sizeDelta = {width, 100}, .anchoredPosition = {999, 999}});
    return t;
  }
  /// Each shown child's centre, in the row's units from the row's left edge.
  std::vector<float> centres() {
    rt.frame(1.0 / 60);
    std::vector<float> out;
    const RectTransform* r = row->GetComponent<RectTransform>();
    for (int i = 0; i < row->transform.childCount(); ++i) {
      GameObject* c = row->transform.GetChild(i);
      if (c->activeSelf() && !c->destroying()) out.push_back(c->transform.localPosition.x - r->rect().x);
    }
    return out;
  }
  Runtime rt;
  GameObject* view = nullptr;
  GameObject* row = nullptr;
  HorizontalLayoutGroup* group = nullptr;
};

TEST_F(LayoutGroupTest, ChildrenStandSideBySideAndHiddenOnesLeaveNoGap) {
  tile(100);
  GameObject* hidden = tile(50);
  tile(200);
  hidden->SetActive(false);
  EXPECT_EQ(centres(), (std::vector<float>{16 + 50, 16 + 100 + 16 + 100}));
  group->centre = true;  // 100 + 16 + 200 = 316 of 600: 142 on either side
  EXPECT_EQ(centres(), (std::vector<float>{142 + 50, 142 + 100 + 16 + 100}));
  EXPECT_FLOAT_EQ(row->transform.GetChild(0)->transform.localPosition.y, 0) << "centred on the row's height";
}

TEST_F(LayoutGroupTest, AFittedRowGrowsFromItsLeftEdgeButNeverBelowItsWindow) {
  group->fitWidth = true;
  group->centre = true;
  const float leftEdge = row->transform.localPosition.x - 300;
  for (int i = 0; i < 2; ++i) tile(150);
  // 150 + 16 + 150 = 316 of the window's 600: 142 on either side.
  EXPECT_EQ(centres(), (std::vector<float>{142 + 75, 142 + 150 + 16 + 75})) << "two tiles centred in the window";
  EXPECT_FLOAT_EQ(row->GetComponent<RectTransform>()->rect().width, 600);
  for (int i = 0; i < 4; ++i) tile(150);
  centres();
  const RectTransform* r = row->GetComponent<RectTransform>();
  EXPECT_FLOAT_EQ(r->rect().width, 16 + 6 * 150 + 5 * 16 + 16);
  EXPECT_FLOAT_EQ(row->transform.localPosition.x + r->rect().x, leftEdge) << "the left edge stays";
  Destroy(row->transform.GetChild(0));
  const std::vector<float> after = centres();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_FLOAT_EQ(after[0], 16 + 75) << "a destroyed tile leaves no gap";
}

}  // namespace
}  // namespace cc
