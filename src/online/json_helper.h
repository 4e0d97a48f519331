#pragma once
// The feed reader: a document that is an object whose member "Items" holds an array of records.
// The text comes from the network, so it is read without exceptions escaping and with limits: at
// most kMaxDepth levels of nesting, kMaxItems records (later ones are dropped), and members longer
// than kMaxMemberBytes read as absent. Members are matched by name, others ignored; a member of
// the wrong type reads as absent (an empty text).

#include <optional>
#include <string_view>
#include <vector>

#include "online/app_data.h"

namespace cc {

struct JsonHelper {
  /// Nesting levels accepted in a feed. [Limit: 8]
  static constexpr int kMaxDepth = 8;
  /// Records read from one feed. [Limit: 64]
  static constexpr size_t kMaxItems = 64;
  /// Longest text member kept, in bytes. [Limit: 2048]
  static constexpr size_t kMaxMemberBytes = 2048;

  template <class T>
  struct Wrapper {
    std::vector<T> Items;
  };

  /// The array held by "Items", or nullopt when `json` is not valid JSON, nests too deeply, or is
  /// not an object whose "Items" is an array (a bare array is not accepted).
  template <class T>
  static std::optional<std::vector<T>> FromJson(std::string_view json);
};

template <>
std::optional<std::vector<AppData>> JsonHelper::FromJson<AppData>(std::string_view json);

}  // namespace cc
