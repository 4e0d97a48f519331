#pragma once
// Numbers typed by people (options, scenario lines) read strictly: plain decimal text within a
// stated range. "nan", "inf", hexadecimal, trailing text and values past the range are refused, so
// that no run is asked to last 10^308 seconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

/// A finite decimal number (optional sign, digits, point, exponent) from `min` to `max`.
std::optional<double> parseNumberIn(std::string_view text, double min, double max);
/// A whole decimal number from `min` to `max`. [Limit: |min|, |max| <= 2^53]
std::optional<int64_t> parseWholeIn(std::string_view text, int64_t min, int64_t max);
/// A seed: a whole decimal number from 0 to 2^64 − 1.
std::optional<uint64_t> parseSeed(std::string_view text);

/// "NAME must be a number from MIN to MAX", with large powers of ten written 10^N.
std::string numberRangeMessage(std::string_view name, double min, double max);
/// "NAME must be a whole number from MIN to MAX".
std::string wholeRangeMessage(std::string_view name, int64_t min, int64_t max);
/// "NAME must be a whole number from 0 to 2^64-1".
std::string seedMessage(std::string_view name);

/// Longest run, screenshot delay or wait a person may ask for, in seconds: 10^7 s is 115 days.
inline constexpr double kMaxSeconds = 1e7;

}  // namespace cc
