#pragma once
// Fields and object state as JSON, for dumps and scenario conditions, and settings written into
// fields by name.

#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "platform/engine.h"

namespace cc {

/// Every field of the component by its game name, in declaration order.
nlohmann::ordered_json componentFields(Component& component);
/// One field, or nothing when the component has no field of that name.
std::optional<nlohmann::ordered_json> componentField(Component& component, std::string_view name);
/// Writes a setting into the field of that name of a component or an asset. False when there is
/// none or the types differ.
bool setField(const std::function<void(FieldVisitor&)>& visitFields, std::string_view name, const SettingValue& value);
/// An object's state: active flag, position, scale, and the text or interactable flag it has.
nlohmann::ordered_json objectState(const GameObject& object);

}  // namespace cc
