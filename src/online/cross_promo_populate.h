#pragma once
// The cross-promotion buttons: waits (polling every 3 s of real time) until the feed has entries,
// then, 3 s later, empties its containers and puts one button per promoted app into each — the
// two set in the scene and the object tagged "cp_panel" when the scene has one — in one random
// order shared by all of them, and scrolls the button row to its right end.

#include "platform/engine.h"

namespace cc {

class CrossPromoPopulate : public Component {
  CC_COMPONENT(CrossPromoPopulate)
 public:
  /// One app button: its first child's first child carries the icon image; it holds a name label.
  Template appbutton;
  Ref<GameObject> panelCrossPromo;   ///< first container of app buttons
  Ref<GameObject> panelCrossButton;  ///< second container
  Ref<GameObject> buttonScrollRect;  ///< carries the scroll view of the button row

  void Start() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine CheckData();
  Routine GetItems();
  Routine ScrollToLeft();
};

}  // namespace cc
