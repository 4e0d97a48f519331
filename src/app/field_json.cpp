/*
 * Turns a component's fields and a game object's state into JSON, and writes one field by its
 * name. Fields go through a FieldVisitor: the component hands its fields to the visitor, and
 * JsonWriter copies them into an ordered object while Setter compares names and assigns the match.
 * Each visitor lives for a single call, so nothing is kept between calls. objectState uses no
 * visitor; it reads the object and its components directly and shares the float formatting.
 */
#include "app/field_json.h"

#include <cmath>

namespace cc {

namespace {

nlohmann::ordered_json floatJson(float v) {
  // Floats print with the digits a float holds, so 0.2f reads 0.2 and not 0.200000003.
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  // Seven significant digits, so 1234.5678f reads 1234.568. Parsing the text back gives a JSON
  // number rather than a string, and a whole value such as 3.0f becomes the integer 3.
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return nlohmann::ordered_json::parse(buf);
}

// A component that is not finite becomes null in its place, so the array keeps three entries.
nlohmann::ordered_json vec(glm::vec3 v) { return {floatJson(v.x), floatJson(v.y), floatJson(v.z)}; }

nlohmann::ordered_json objectName(const GameObject* o) {
  return o ? nlohmann::ordered_json(o->name) : nlohmann::ordered_json(nullptr);
}

// Keys stand in the order the fields are visited. A name visited twice keeps its first place and
// takes the later value.
class JsonWriter : public FieldVisitor {
 public:
  // Starts as an object, so a component that visits no fields gives {} and not null.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  void field(std::string_view n, int& v) override { out[std::string(n)] = v; }
  void field(std::string_view n, float& v) override { out[std::string(n)] = floatJson(v); }
  void field(std::string_view n, bool& v) override { out[std::string(n)] = v; }
  void field(std::string_view n, std::string& v) override { out[std::string(n)] = v; }
  void object(std::string_view n, const GameObject* o) override { out[std::string(n)] = objectName(o); }
  void label(std::string_view n, const Text* t) override {
    out[std::string(n)] = t ? nlohmann::ordered_json(t->text) : nlohmann::ordered_json(nullptr);
  }
  void objectList(std::string_view n, const std::vector<const GameObject*>& list) override {
    auto arr = nlohmann::ordered_json::array();
    // A null entry is written as null rather than skipped, so positions match the list.
    for (const GameObject* o : list) arr.push_back(objectName(o));
    out[std::string(n)] = arr;
  }
  void number(std::string_view n, double& v) override {
    out[std::string(n)] = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
  }
  // A secret shows only whether it is set, never its text.
  void secret(std::string_view n, std::string& v) override { out[std::string(n)] = v.empty() ? "" : "***"; }
  void sprite(std::string_view n, const Sprite* s) override { out[std::string(n)] = spriteSize(s); }
  void spriteList(std::string_view n, const std::vector<SpriteHandle>& list) override {
    auto arr = nlohmann::ordered_json::array();
    for (const SpriteHandle& s : list) arr.push_back(spriteSize(s.get()));
    out[std::string(n)] = arr;
  }
  void textList(std::string_view n, const std::vector<std::string>& list) override { out[std::string(n)] = list; }
  void recordList(std::string_view n, const std::vector<TextRecord>* records) override {
    // No list at all gives null, which stays distinct from an empty list, [].
    if (!records) {
      out[std::string(n)] = nullptr;
      return;
    }
    auto arr = nlohmann::ordered_json::array();
    for (const TextRecord& r : *records) {
      auto o = nlohmann::ordered_json::object();
      for (auto [key, value] : r) o[std::string(key)] = value;
      arr.push_back(o);
    }
    out[std::string(n)] = arr;
  }

 private:
  /// A picture as its pixel size: the sprite's rectangle of its texture.
  static nlohmann::ordered_json spriteSize(const Sprite* s) {
    if (!s || !s->texture) return nullptr;
    // uvRect.z and uvRect.w are fractions of the texture: 0.25 of a 256 pixel wide texture gives
    // 64. Rounding removes the float error of the product.
    return {std::lround(s->uvRect.z * s->texture->width), std::lround(s->uvRect.w * s->texture->height)};
  }
};

// Assigns the value to the field called name_. found means the name matched; ok means the value
// also had a type the field accepts and was stored. Object references, labels and object lists can
// be found but not set. The name and value are borrowed, so both must outlive the visitor.
class Setter : public FieldVisitor {
 public:
  Setter(std::string_view name, const SettingValue& value) : name_(name), value_(value) {}
  bool found = false, ok = false;
  void field(std::string_view n, int& v) override {
    if (n != name_) return;
    found = true;
    // Only an integer is accepted: 2.5 leaves the field as it was and ok false.
    if (auto* i = std::get_if<int64_t>(&value_)) v = static_cast<int>(*i), ok = true;
  }
  void field(std::string_view n, float& v) override {
    if (n != name_) return;
    found = true;
    if (auto* d = std::get_if<double>(&value_)) v = static_cast<float>(*d), ok = true;
    // Whole numbers arrive as int64_t, so 5 must be accepted here as 5.0. The variant holds one
    // type, so at most one of the two branches runs.
    if (auto* i = std::get_if<int64_t>(&value_)) v = static_cast<float>(*i), ok = true;
  }
  void field(std::string_view n, bool& v) override {
    if (n != name_) return;
    found = true;
    if (auto* b = std::get_if<bool>(&value_)) v = *b, ok = true;
  }
  void field(std::string_view n, std::string& v) override {
    if (n != name_) return;
    found = true;
    if (auto* s = std::get_if<std::string>(&value_)) v = *s, ok = true;
  }
  void number(std::string_view n, double& v) override {
    if (n != name_) return;
    found = true;
    if (auto* d = std::get_if<double>(&value_)) v = *d, ok = true;
    if (auto* i = std::get_if<int64_t>(&value_)) v = static_cast<double>(*i), ok = true;
  }
  // Set like a plain string, although JsonWriter masks it when reading.
  void secret(std::string_view n, std::string& v) override { field(n, v); }
  void object(std::string_view n, const GameObject*) override { found = found || n == name_; }
  void label(std::string_view n, const Text*) override { found = found || n == name_; }
  void objectList(std::string_view n, const std::vector<const GameObject*>&) override { found = found || n == name_; }

 private:
  std::string_view name_;
  const SettingValue& value_;
};

}  // namespace

nlohmann::ordered_json componentFields(Component& component) {
  JsonWriter writer;
  component.Fields(writer);
  return writer.out;
}

// Collects every field and picks one. nullopt means there is no such name, while a field that is
// present but empty of a reference returns JSON null.
std::optional<nlohmann::ordered_json> componentField(Component& component, std::string_view name) {
  nlohmann::ordered_json fields = componentFields(component);
  auto it = fields.find(std::string(name));
  if (it == fields.end()) return std::nullopt;
  return *it;
}

// False covers an unknown name, a value of the wrong type and a field that cannot be set; the
// caller cannot tell them apart.
bool setField(const std::function<void(FieldVisitor&)>& visitFields, std::string_view name, const SettingValue& value) {
  Setter setter(name, value);
  visitFields(setter);
  return setter.ok;
}

// The keys for tag, text, interactable, trigger, kinematic and rect appear only where they apply,
// so a missing key means the object has no such part, not that the value is false.
nlohmann::ordered_json objectState(const GameObject& object) {
  nlohmann::ordered_json state;
  state["name"] = object.name;
  state["active"] = object.activeInHierarchy();
  state["position"] = vec(object.transform.position());
  state["scale"] = vec(object.transform.localScale);
  if (!object.tag().empty()) state["tag"] = object.tag();
  state["children"] = object.transform.childCount();
  if (const Text* text = object.GetComponent<Text>()) state["text"] = text->text;
  if (const Button* button = object.GetComponent<Button>()) state["interactable"] = button->interactable;
  if (const BoxCollider* collider = object.GetComponent<BoxCollider>()) state["trigger"] = collider->isTrigger;
  if (const Rigidbody* body = object.GetComponent<Rigidbody>()) state["kinematic"] = body->isKinematic;
  // Where a control is on the screen, so a scenario can point at it; to a thousandth of a pixel,
  // so float noise stays out of the expectations.
  if (Canvas::Of(object)) {
    const Rect r = ScreenRect(object);
    // 12.34567 becomes 12345.67, rounds to 12346 and reads 12.346.
    auto pixels = [](float v) { return floatJson(std::round(v * 1000.0f) / 1000.0f); };
    state["rect"] = {pixels(r.x), pixels(r.y), pixels(r.width), pixels(r.height)};
  }
  return state;
}

}  // namespace cc
