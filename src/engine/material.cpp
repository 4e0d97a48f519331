/*
 * Reads and writes float properties by name without building a string for the look-up; only a new
 * name allocates a key.
 */
#include "engine/material.h"

namespace cc {

float Material::GetFloat(std::string_view name) const {
  auto it = floats.find(name);
  return it == floats.end() ? 0.0f : it->second;
}

void Material::SetFloat(std::string_view name, float value) {
  auto it = floats.find(name);
  if (it == floats.end())
    floats.emplace(std::string(name), value);
  else
    it->second = value;
}

std::shared_ptr<Material> withFloat(const std::shared_ptr<const Material>& material, std::string_view name,
                                    float value) {
  // Copies the shader name and all floats; a null material gives an empty shader name.
  auto copy = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
  copy->SetFloat(name, value);
  return copy;
}

}  // namespace cc
