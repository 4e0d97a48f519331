#pragma once
// Field visiting: one `Fields()` method per component lists its fields by their game names, and
// serves the dump of a scenario, the conditions it waits for and the settings that override a
// scene value. A reference shows as the referred object's name (null when unset); a label
// reference as the label's text.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace cc {

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(std::string_view name, int& value) = 0;
  virtual void field(std::string_view name, float& value) = 0;
  virtual void field(std::string_view name, bool& value) = 0;
  virtual void field(std::string_view name, std::string& value) = 0;
  /// A reference to an object; null when unset or destroyed.
  virtual void object(std::string_view name, const GameObject* object) = 0;
  /// A reference to a text label; null when unset or destroyed.
  virtual void label(std::string_view name, const Text* label) = 0;
  virtual void objectList(std::string_view name, const std::vector<const GameObject*>& objects) = 0;

  // Kinds few components have; a visitor that does not care about one ignores it.
  /// A double-precision number (a countdown in seconds).
  virtual void number(std::string_view /*name*/, double& /*value*/) {}
  /// A secret (a password): settings may set it, a dump shows only whether it is set.
  virtual void secret(std::string_view /*name*/, std::string& /*value*/) {}
  /// A picture; a dump shows its pixel size [w, h], or null when unset.
  virtual void sprite(std::string_view /*name*/, const Sprite* /*sprite*/) {}
  virtual void spriteList(std::string_view /*name*/, const std::vector<SpriteHandle>& /*sprites*/) {}
  virtual void textList(std::string_view /*name*/, const std::vector<std::string>& /*values*/) {}
  /// One record of text fields by name, in order (a downloaded entry).
  using TextRecord = std::vector<std::pair<std::string_view, std::string_view>>;
  /// A list of records; null when the list itself is unset.
  virtual void recordList(std::string_view /*name*/, const std::vector<TextRecord>* /*records*/) {}

  void operator()(std::string_view name, int& v) { field(name, v); }
  void operator()(std::string_view name, float& v) { field(name, v); }
  void operator()(std::string_view name, bool& v) { field(name, v); }
  void operator()(std::string_view name, std::string& v) { field(name, v); }
  void operator()(std::string_view name, double& v) { number(name, v); }
  void operator()(std::string_view name, const SpriteHandle& s) { sprite(name, s.get()); }
  void operator()(std::string_view name, const std::vector<SpriteHandle>& s) { spriteList(name, s); }
  void operator()(std::string_view name, const std::vector<std::string>& v) { textList(name, v); }
  void operator()(std::string_view name, Template& t) { field(name, t.name); }
  template <class T>
  void operator()(std::string_view name, Ref<T>& ref) {
    T* p = ref.get();
    if constexpr (std::is_base_of_v<Text, T>)
      label(name, p);
    else if constexpr (std::is_same_v<GameObject, T>)
      object(name, p);
    else
      object(name, p ? &p->gameObject() : nullptr);
  }
  template <class T>
  void operator()(std::string_view name, std::vector<Ref<T>>& refs) {
    std::vector<const GameObject*> objects;
    for (auto& r : refs) {
      T* p = r.get();
      if constexpr (std::is_same_v<GameObject, T>)
        objects.push_back(p);
      else
        objects.push_back(p ? &p->gameObject() : nullptr);
    }
    objectList(name, objects);
  }
};

/// A data object the scene holds that is not a component (a configuration asset). Settings keyed
/// `Type.field` configure it when the scene calls `Assets::Configure`.
class Asset {
 public:
  virtual ~Asset() = default;
  virtual std::string_view typeName() const = 0;
  virtual void Fields(FieldVisitor& f) = 0;
};

}  // namespace cc
