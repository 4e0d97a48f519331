#include "engine/input_field.h"

#include <cmath>

#include "engine/fields.h"
#include "engine/input.h"
#include "engine/runtime.h"

namespace cc {

namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

/// Characters (not bytes) of a UTF-8 text.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += continuationByte(c) ? 0 : 1;
  return n;
}

}  // namespace

void InputField::SetText(std::string value) {
  if (!multiLine) value = value.substr(0, value.find_first_of("\r\n"));
  if (characterLimit > 0 && value.size() > static_cast<size_t>(characterLimit)) {
    size_t cut = static_cast<size_t>(characterLimit);
    // Back up to the first byte of a UTF-8 character, so no character is cut in half.
    while (cut > 0 && continuationByte(value[cut])) --cut;
    value.resize(cut);
  }
  text = std::move(value);
}

void InputField::Append(std::string_view typed) { SetText(text + std::string(typed)); }

void InputField::Backspace() {
  size_t cut = text.size();
  while (cut > 0 && continuationByte(text[cut - 1])) --cut;
  if (cut > 0) --cut;
  text.resize(cut);
}

bool InputField::isFocused() const { return Input::focusedField() == this; }

std::string InputField::shownText(bool caret) const {
  std::string shown;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A long line breaks at its last space within the width, or mid-word when it has none.
    while (lineColumns > 0 && characters(line) > static_cast<size_t>(lineColumns)) {
      size_t at = 0, count = 0, lastSpace = std::string_view::npos;
      while (at < line.size() && count < static_cast<size_t>(lineColumns)) {
        if (line[at] == ' ') lastSpace = at;
        ++at, ++count;
        while (at < line.size() && continuationByte(line[at])) ++at;
      }
      size_t cut = lastSpace != std::string_view::npos && lastSpace > 0 ? lastSpace : at;
      shown += line.substr(0, cut);
      shown += '\n';
      line.remove_prefix(cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
    }
    shown += line;
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  if (caret) shown += '|';
  return shown;
}

void InputField::Update() {
  const bool focused = isFocused();
  // The caret blinks twice a second in real time, so it blinks while the game is paused too.
  const bool caret = focused && std::fmod(Runtime::current().realTime(), 1.0) < 0.5;
  if (textComponent) textComponent->text = shownText(caret);
  if (placeholder) placeholder->gameObject().SetActive(text.empty() && !focused);
}

void InputField::Fields(FieldVisitor& f) {
  f("text", text);
  f("characterLimit", characterLimit);
  f("multiLine", multiLine);
  f("interactable", interactable);
  f("textComponent", textComponent);
  f("placeholder", placeholder);
  f("lineColumns", lineColumns);
}

}  // namespace cc
