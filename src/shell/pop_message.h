#pragma once
// The transient message popup of the whole game: any component can show a short text, and each
// popup removes itself after 2 seconds of game time. Calls do not wait for each other.

#include <string>

#include "platform/engine.h"

namespace cc {

class PopMessage : public Component {
  CC_COMPONENT(PopMessage)
 public:
  static Ref<PopMessage> Instance;

  /// A small panel holding at least one text label.
  Template popup_prefab;

  /// Shows `message` in a fresh popup for 2 seconds.
  void Show(const std::string& message);

  void Awake() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine StartMessage(std::string message);
};

}  // namespace cc
