/*
 * Turns typed text into numbers within a caller's range and words the messages that state those
 * ranges. The parsers drop a leading plus, hand the rest to std::from_chars and demand that it
 * consume the whole text, returning nullopt otherwise. The message builders print their bounds
 * through show(), apart from the seed's fixed text.
 */
#include "app/numbers.h"

#include <charconv>
#include <cmath>

namespace cc {

namespace {

// A character filter ahead of from_chars, which would accept "nan" and "inf". Order is not
// checked: "1-2" passes here and is refused later, when from_chars stops at the minus.
bool plainDecimal(std::string_view text) {
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
      return false;
  }
  return digit;
}

std::string show(double value) {
  if (value >= 1e5) {
    // Rounding only proposes an exponent; the comparison decides. 1e7 gives "10^7", while 250000
    // proposes 5, differs from 100000 and prints as "250000".
    const double exponent = std::round(std::log10(value));
    if (std::pow(10.0, exponent) == value) return "10^" + std::to_string(static_cast<int>(exponent));
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

std::optional<double> parseNumberIn(std::string_view text, double min, double max) {
  if (!plainDecimal(text)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<int64_t> parseWholeIn(std::string_view text, int64_t min, int64_t max) {
  // from_chars takes no leading plus. The size test keeps front() off empty text and leaves a lone
  // "+" to be refused.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<uint64_t> parseSeed(std::string_view text) {
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  // from_chars refuses a '-' for an unsigned type, and reports 2^64 and beyond as out of range.
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string numberRangeMessage(std::string_view name, double min, double max) {
  return std::string(name) + " must be a number from " + show(min) + " to " + show(max);
}

std::string wholeRangeMessage(std::string_view name, int64_t min, int64_t max) {
  return std::string(name) + " must be a whole number from " + show(static_cast<double>(min)) + " to " +
         show(static_cast<double>(max));
}

std::string seedMessage(std::string_view name) {
  // Written out because show() takes a double, which would round 2^64-1 up to 2^64.
  return std::string(name) + " must be a whole number from 0 to 2^64-1";
}

}  // namespace cc
