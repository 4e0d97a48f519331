#pragma once
// The preferences store as the engine reaches it. `PlayerPrefs` calls go through this interface
// to the store the app wires at start-up (`Runtime::setPrefs`): services' SQLite file in a run,
// the engine's in-memory `MemoryPrefs` in a test that sets none. The engine and the services
// never include each other; both include this header.

#include <cstdint>
#include <string>
#include <string_view>

namespace cc {

/// A typed key/value store: a value stored with one type reads as the default through another.
/// Main thread only. Every write is committed when the call returns, a batch is one transaction.
class PrefsBackend {
 public:
  virtual ~PrefsBackend() = default;

  /// The value stored under key, or def when it is missing or was stored with another type.
  virtual int32_t getInt(std::string_view key, int32_t def) const = 0;
  virtual float getFloat(std::string_view key, float def) const = 0;
  virtual std::string getString(std::string_view key, std::string_view def) const = 0;

  /// Stores a value under key, replacing a value of any type.
  virtual void setInt(std::string_view key, int32_t value) = 0;
  virtual void setFloat(std::string_view key, float value) = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;

  /// Whether key holds a value of any type.
  virtual bool hasKey(std::string_view key) const = 0;
  /// Removes key; a missing key is no error.
  virtual void deleteKey(std::string_view key) = 0;
  /// Removes every key.
  virtual void deleteAll() = 0;

  /// The writes up to the matching commitBatch() are one transaction. Batches nest.
  virtual void beginBatch() = 0;
  /// Ends a batch; the outermost one commits.
  virtual void commitBatch() = 0;
};

}  // namespace cc
