/*
 * Keeps one variant per key, so setting a key again replaces its type as well as its value; the
 * typed getters share one look-up that falls back to the caller's default.
 */
#include "engine/memory_prefs.h"

namespace cc {

template <class T>
T MemoryPrefs::read(std::string_view key, T def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  // No conversion between types: after setInt("a", 3), getFloat("a", 0.5) returns 0.5.
  const T* value = std::get_if<T>(&it->second);
  return value ? *value : def;
}

int32_t MemoryPrefs::getInt(std::string_view key, int32_t def) const { return read(key, def); }
float MemoryPrefs::getFloat(std::string_view key, float def) const { return read(key, def); }
std::string MemoryPrefs::getString(std::string_view key, std::string_view def) const {
  // The default becomes a std::string so that T is a type the variant holds.
  return read(key, std::string(def));
}

void MemoryPrefs::setInt(std::string_view key, int32_t value) { values_.insert_or_assign(std::string(key), value); }
void MemoryPrefs::setFloat(std::string_view key, float value) { values_.insert_or_assign(std::string(key), value); }
void MemoryPrefs::setString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), std::string(value));
}

bool MemoryPrefs::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void MemoryPrefs::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

void MemoryPrefs::deleteAll() { values_.clear(); }

}  // namespace cc
