#pragma once
// A text input field: the text the player has typed, with its own line breaks. The window's text
// events and a scenario's `type NAME "text"` set it through `SetText`.

#include <string>

#include "engine/scene.h"

namespace cc {

class InputField : public Component {
  CC_COMPONENT(InputField)
 public:
  /// The typed text, UTF-8, "\n" for a line break. [Limit: characterLimit bytes when above 0]
  std::string text;
  /// Longest text kept, in bytes; 0 for no limit.
  int characterLimit = 0;
  bool multiLine = true;
  bool interactable = true;

  /// Replaces the text as typing would: cut to `characterLimit` (at a character boundary), and
  /// to one line unless `multiLine`.
  void SetText(std::string value);
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
