#pragma once

#include <cstdint>
#include <cstdlib>  // Required for: ::getenv, the default environment lookup
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cc {

/// One setting: a TOML boolean, integer, float or string.
using SettingValue = std::variant<bool, int64_t, double, std::string>;

/// The settings supplied with the app, merged from TOML files, the environment and `--set`
/// assignments, in that order. A TOML table becomes a key prefix: `[online]` then
/// `feed_base_url = "..."` is the key "online.feed_base_url"; keys outside any table keep their
/// bare name. Untrusted text is parsed without exceptions escaping; the class never logs, so no
/// secret reaches the log through it.
class Settings {
 public:
  /// Largest settings file loadFile() reads, in bytes. [Limit: 1 MiB]
  static constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

  /// Parses TOML text and merges it over the current settings (a key loaded later wins).
  /// Only one level of table is allowed, except numbered rows of a table (`[quality.3]` then
  /// `msaa = 2` is "quality.3.msaa"); a deeper table, an array or a date/time value is an
  /// error, and so is a value whose type differs from the one the key already holds (a float
  /// also takes an integer). On failure returns false, sets *error (when not null) to
  /// "<sourceName>:<line>:<column>: <reason>" and leaves the settings unchanged.
  bool loadText(std::string_view text, std::string_view sourceName, std::string* error);

  /// Reads a file of at most kMaxFileBytes, then as loadText() with the file's path as the source
  /// name. A missing, unreadable or larger file is an error naming the file.
  bool loadFile(const std::filesystem::path& file, std::string* error);

  /// Applies one "key=value" from the command line (spaces around key and value are trimmed).
  /// For a key that already holds a value, the text is read as that value's type: a string
  /// takes the text verbatim (so "007" stays "007"), a float also takes an integer, a bool
  /// takes true/false/1/0; text that does not fit is an error and changes nothing. For a new
  /// key the type is inferred: true/false, integer, float, else string. Matching surrounding
  /// quotes ("..." or '...') are stripped, and for a new key they make the value a string.
  /// Returns false with *error for a missing '=', an empty key or a value that does not fit.
  bool assign(std::string_view assignment, std::string* error);

  /// Sets a key to a value of any type, replacing what was there.
  void set(std::string_view key, SettingValue value);

  /// Removes the key and its value; nothing happens when it holds none.
  void erase(std::string_view key);

  /// Whether the key holds a value.
  bool has(std::string_view key) const;

  /// The key's value, or nullopt when unset.
  std::optional<SettingValue> get(std::string_view key) const;

  /// A bool, or an integer 0 / 1; anything else (or unset) gives def.
  bool getBool(std::string_view key, bool def) const;

  /// An integer only; a float, bool or string gives def.
  int64_t getInt(std::string_view key, int64_t def) const;

  /// A float, or an integer widened to a float; anything else gives def.
  double getFloat(std::string_view key, double def) const;

  /// A string as it is; a bool, integer or float as its text ("true", "42", "2.625"); unset
  /// gives def.
  std::string getString(std::string_view key, std::string_view def) const;

  /// Every key that holds a value, sorted.
  std::vector<std::string> keys() const;
  /// The keys that start with `prefix`, sorted; found without a walk over the others, so a
  /// look-up for every object a scene builds stays cheap.
  std::vector<std::string> keysStartingWith(std::string_view prefix) const;

  /// The sorted keys for which isKnown returns false, so the app can warn about typing errors.
  std::vector<std::string> unknownKeys(const std::function<bool(std::string_view)>& isKnown) const;

  /// Whether a key names a secret: its last dot-separated part contains (case-insensitive)
  /// "password", "secret", "token", "apikey" or "api_key". A secret's value is never shown.
  static bool isSecret(std::string_view key);

  /// "key = value" for a log line (a string value in double quotes), "key = ***" for a secret,
  /// "key = (unset)" for a key without a value.
  std::string describe(std::string_view key) const;

  /// Lets the environment override keys that already hold a value: for key K the variable
  /// CATCREW_<K upper-cased, '.' -> '_'> (CATCREW_RATEUS_PASSWORD for "RateUs.password") is
  /// read as assign() reads a value for an existing key. A secret that must never sit in a file
  /// is listed there with an empty string so the environment can fill it in. Call once after
  /// loading the files and before the `--set` assignments. Returns one message per variable
  /// whose text does not fit its key's type (that key is left as it was); the messages name the
  /// variable and never its value.
  std::vector<std::string> applyEnvironment(
      const std::function<const char*(const char*)>& getEnv = ::getenv);

  /// The environment variable that overrides a key: "CATCREW_" then the key upper-cased with
  /// every character other than a letter or digit turned into '_' ("CATCREW_DISPLAY_WIDTH").
  static std::string environmentName(std::string_view key);

 private:
  std::map<std::string, SettingValue, std::less<>> values_;
};

}  // namespace cc
