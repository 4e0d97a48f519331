/*
 * Reads and writes typed preference values, holding numbers to their key's range on the way out
 * and logging each correction.
 */
#include "game/prefs_keys.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine.h"

namespace cc::keys {

namespace {

template <class T>
void warnOutOfRange(std::string_view name, T stored, T used) {
  std::ostringstream line;
  line << name << " " << stored << " is out of range; using " << used;
  Debug::LogWarning(line.str());
}

}  // namespace

int IntKey::read(int def) const {
  const int stored = PlayerPrefs::GetInt(name, def);
  // The caller's default passes through the clamp too.
  const int used = std::clamp(stored, min, max);
  if (used != stored) warnOutOfRange(name, stored, used);
  return used;
}

// Stored as given; the range is applied when the value is read back.
void IntKey::write(int value) const { PlayerPrefs::SetInt(name, value); }

float FloatKey::read() const {
  const float stored = PlayerPrefs::GetFloat(name, fresh);
  // NaN is replaced before clamping, since it compares false with both bounds and std::clamp would
  // return it unchanged.
  const float used = std::isnan(stored) ? fresh : std::clamp(stored, min, max);
  if (!(used == stored)) warnOutOfRange(name, stored, used);
  return used;
}

void FloatKey::write(float value) const { PlayerPrefs::SetFloat(name, value); }

std::string StringKey::read() const { return PlayerPrefs::GetString(name, fresh); }

void StringKey::write(std::string_view value) const { PlayerPrefs::SetString(name, value); }

}  // namespace cc::keys
