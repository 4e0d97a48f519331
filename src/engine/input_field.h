#pragma once
// A text input field: the text the player has typed, with its own line breaks. A press on the
// field focuses it (engine/input.h); while focused, the window's typed text is appended, the
// "backspace" key takes the last character away and "enter" is a line break where the field is
// multi-line (elsewhere it ends the typing), "escape" or a press elsewhere ends it. A scenario's
// `type NAME "text"` replaces the text at once through `SetText`.
//
// The field shows its text on its `textComponent` label, wrapped for display at `lineColumns`
// characters (the text itself keeps only the player's own breaks), with a caret while focused;
// an empty field that is not focused shows its `placeholder` label instead.

#include <string>
#include <string_view>

#include "engine/scene.h"
#include "engine/ui.h"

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
  /// The label that shows the text; null: the text is not shown. [Not owned]
  Ref<Text> textComponent;
  /// The label shown while the field is empty and not focused (a hint); may be null. [Not owned]
  Ref<Text> placeholder;
  /// Characters per shown line before a soft break; 0: lines are shown as typed. [Limit: >= 0]
  int lineColumns = 0;

  /// Replaces the text as typing would: cut to `characterLimit` (at a character boundary), and
  /// to one line unless `multiLine`.
  void SetText(std::string value);
  /// Appends typed text (UTF-8) as `SetText` would keep it.
  void Append(std::string_view typed);
  /// Takes the last character (not byte) away; nothing when empty.
  void Backspace();
  /// The field has the keyboard (engine/input.h decides).
  bool isFocused() const;
  /// The text as shown: soft-wrapped at `lineColumns`, a caret while `caret`.
  std::string shownText(bool caret) const;

  void Update() override;
  void Fields(FieldVisitor& f) override;
};

}  // namespace cc
