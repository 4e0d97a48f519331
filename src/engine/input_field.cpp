#include "engine/input_field.h"

#include "engine/fields.h"

namespace cc {

void InputField::SetText(std::string value) {
  if (!multiLine) value = value.substr(0, value.find_first_of("\r\n"));
  if (characterLimit > 0 && value.size() > static_cast<size_t>(characterLimit)) {
    size_t cut = static_cast<size_t>(characterLimit);
    // Back up to the first byte of a UTF-8 character, so no character is cut in half.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    value.resize(cut);
  }
  text = std::move(value);
}

void InputField::Fields(FieldVisitor& f) {
  f("text", text);
  f("characterLimit", characterLimit);
  f("multiLine", multiLine);
  f("interactable", interactable);
}

}  // namespace cc
