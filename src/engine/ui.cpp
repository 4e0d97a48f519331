#include "engine/ui.h"

#include "engine/fields.h"

namespace cc {

void Text::Fields(FieldVisitor& f) {
  f("text", text);
  f("fontSize", fontSize);
  f("worldSpace", worldSpace);
}

bool Button::Press() {
  if (!isActiveAndEnabled() || !interactable) return false;
  onClick.Invoke();
  return true;
}

void Button::Fields(FieldVisitor& f) { f("interactable", interactable); }

void Image::Fields(FieldVisitor& f) {
  std::string name = sprite ? sprite->name : "";  // shown by name; not set from a dump
  f("sprite", name);
  f("fillAmount", fillAmount);
  // Shown as copies: a material may be shared, so a write through here must not reach the others.
  if (material)
    for (auto [name, value] : material->floats) f("material." + name, value);
}

void Slider::Fields(FieldVisitor& f) {
  f("minValue", minValue);
  f("maxValue", maxValue);
  f("value", value);
}

}  // namespace cc
