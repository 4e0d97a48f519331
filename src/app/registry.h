#pragma once
// The component types a scenario can dump and call, and a setting keyed `Type.field` can
// configure: each type's name, a way to list its fields, and its public operations.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace cc {

/// Calls one operation with text arguments; false and *error when they do not fit.
using Operation = std::function<bool(Component&, const std::vector<std::string>& args, std::string* error)>;

struct ComponentType {
  std::string name;
  /// Lists the fields of a detached instance (settings keyed `Type.field` may set them).
  std::function<void(FieldVisitor&)> visitFields;
  /// Assets are configured by settings only: no live instances to dump or call.
  bool asset = false;
  std::map<std::string, Operation, std::less<>> operations;
};

/// Every registered type.
const std::vector<ComponentType>& componentTypes();
const ComponentType* findComponentType(std::string_view name);
/// True when `Type.field` names a field of a registered component or asset type.
bool isComponentField(std::string_view key);

}  // namespace cc
