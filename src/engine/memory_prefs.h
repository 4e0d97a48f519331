#pragma once
// A preferences store that lives in memory only: what a runtime uses when the app wired none
// (engine and game tests, throwaway runs). Lost when it is destroyed.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/prefs_backend.h"

namespace cc {

/// Typed values in a map; batches have nothing to commit. Main thread only.
class MemoryPrefs final : public PrefsBackend {
 public:
  int32_t getInt(std::string_view key, int32_t def) const override;
  float getFloat(std::string_view key, float def) const override;
  std::string getString(std::string_view key, std::string_view def) const override;
  void setInt(std::string_view key, int32_t value) override;
  void setFloat(std::string_view key, float value) override;
  void setString(std::string_view key, std::string_view value) override;
  bool hasKey(std::string_view key) const override;
  void deleteKey(std::string_view key) override;
  void deleteAll() override;
  void beginBatch() override {}
  void commitBatch() override {}

 private:
  using Value = std::variant<int32_t, float, std::string>;
  template <class T>
  T read(std::string_view key, T def) const;

  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace cc
