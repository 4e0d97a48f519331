// The settings parser on hostile text: as a settings file over the settings supplied with the app
// (so every key has a type to keep), then each line as a --set assignment. A refusal must name
// the file, line and column; nothing may crash, hang or leak.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "default_settings.h"
#include "core/settings.h"

namespace {

bool namesFileLineColumn(const std::string& error) {
  const std::string_view prefix = "fuzz.toml:";
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = prefix.size(), digits = 0;
  while (i < error.size() && error[i] >= '0' && error[i] <= '9') ++i, ++digits;
  if (digits == 0 || i >= error.size() || error[i] != ':') return false;
  ++i, digits = 0;
  while (i < error.size() && error[i] >= '0' && error[i] <= '9') ++i, ++digits;
  return digits > 0 && i < error.size() && error[i] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cc::Settings::kMaxFileBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  cc::Settings settings;
  std::string error;
  if (!settings.loadText(kDefaultSettingsToml, "defaults", &error)) std::abort();
  if (!settings.loadText(text, "fuzz.toml", &error) && !namesFileLineColumn(error)) {
    std::fprintf(stderr, "a refusal without file:line:col: %s\n", error.c_str());
    std::abort();
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    settings.assign(text.substr(start, end - start), &error);
    start = end + 1;
  }
  for (const std::string& key : settings.keys()) {
    settings.describe(key);
    settings.getInt(key, 0);
    settings.getFloat(key, 0);
    settings.getBool(key, false);
    settings.getString(key, "");
  }
  return 0;
}
