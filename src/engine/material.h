#pragma once
// Materials: the shader a picture is drawn with and the named float properties it reads. Pictures
// hold their material through a shared pointer, so one material can serve many pictures; a
// picture that needs its own values gets a copy of its own (see `withFloat`).

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace cc {

struct Material {
  std::string shader;                                 ///< the shader's name, e.g. "sprite_fade"
  std::map<std::string, float, std::less<>> floats;  ///< property name → value

  /// The named property, or 0 when the material has none of that name.
  float GetFloat(std::string_view name) const;
  /// Sets (or adds) the named property.
  void SetFloat(std::string_view name, float value);
};

/// A new copy of `material` (an empty one when null) with the property set: the caller assigns
/// it to one picture, and every other picture that shared the old material keeps its values.
std::shared_ptr<Material> withFloat(const std::shared_ptr<const Material>& material, std::string_view name,
                                    float value);

}  // namespace cc
