#pragma once
// A row of controls laid out by the row itself, as the phone engine's horizontal layout group
// does: code only adds children (copies of a template) and the row places every shown child side
// by side from its left edge, `spacing` canvas units apart after `padding`, each centred on the
// row's height and keeping its own size. With `fitWidth` the row grows or shrinks to hold them
// all, but never below its parent's width, which is what a scroll view's content needs; the row's
// left edge then stays where it is.
//
// The row is laid out at every Update, so children added during a frame stand in place from the
// next frame on; it changes a child's layout only when the child is out of place.

#include <vector>

#include "engine/rect.h"
#include "engine/scene.h"

namespace cc {

class HorizontalLayoutGroup : public Component {
  CC_COMPONENT(HorizontalLayoutGroup)
 public:
  /// Canvas units between two children. [Limit: >= 0]
  float spacing = 16;
  /// Canvas units before the first child and after the last. [Limit: >= 0]
  float padding = 16;
  /// The row's width follows its children (its pivot moved to its left edge).
  bool fitWidth = false;
  /// The children stand centred in the row (where it is wider than they need) instead of from its
  /// left edge.
  bool centre = false;

  /// Places the children now (Update calls it).
  void Arrange();
  void Update() override { Arrange(); }
  void Fields(FieldVisitor& f) override;

 private:
  std::vector<RectTransform*> shown_;  // the children Arrange places, kept to spare an allocation a frame
};

}  // namespace cc
