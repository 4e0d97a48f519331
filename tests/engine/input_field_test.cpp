// Typed text: its own line breaks kept, cut to the field's limit without splitting a character.

#include <gtest/gtest.h>

#include "engine/input_field.h"

namespace cc {
namespace {

TEST(InputField, KeepsTypedLineBreaksAndCutsAtACharacterBoundary) {
  InputField field;
  field.SetText("first\nsecond");
  EXPECT_EQ(field.text, "first\nsecond");

  field.multiLine = false;
  field.SetText("first\nsecond");
  EXPECT_EQ(field.text, "first");

  field.multiLine = true;
  field.characterLimit = 4;
  field.SetText("ab\xC3\xA9\xC3\xA9");  // "abéé": the limit falls inside the second é
  EXPECT_EQ(field.text, "ab\xC3\xA9");
  field.characterLimit = 3;
  field.SetText("ab\xC3\xA9");
  EXPECT_EQ(field.text, "ab");
}

}  // namespace
}  // namespace cc
