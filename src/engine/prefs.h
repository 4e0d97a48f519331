#pragma once
// The preferences store as the game sees it: typed values under text keys, read with a default.
// Every write is committed and durable when the call returns; a `PlayerPrefs::Batch` makes the
// writes of its lifetime one transaction (a whole save).

#include <cstdint>
#include <string>
#include <string_view>

namespace cc {

struct PlayerPrefs {
  /// The stored int, or `def` when the key is absent or holds another type.
  static int GetInt(std::string_view key, int def = 0);
  static float GetFloat(std::string_view key, float def = 0.0f);
  static std::string GetString(std::string_view key, std::string_view def = "");
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  /// Every write while it lives is one transaction, committed when it ends.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };
};

}  // namespace cc
