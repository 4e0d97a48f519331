/*
 * Turns preference rows into a checksummed JSON document and back. Writing builds one object per
 * key, hashes the document while it has no checksum member, then adds the result and indents the
 * text. Reading goes from cheap checks to detailed ones (size, syntax, format, version, checksum,
 * member names, entries) and stops at the first failure. Both directions compute the checksum with
 * the same helper over a compact dump, and the JSON type keeps object members sorted, so equal
 * contents give equal bytes.
 */
#include "app/save_file.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace cc {
namespace {

using nlohmann::json;

constexpr std::string_view kChecksumPrefix = "crc32:";
// A save is an object of objects of scalars; anything deeper is not one of ours, and cutting it
// off keeps a hostile file from building a deep tree.
constexpr int kMaxDepth = 4;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Strings that fail go out
// as hex, because the JSON writer would otherwise stop at them.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The lead byte's high bits give the number of bytes to follow: 0xC3 >> 5 is 6, so one more. A
    // stray continuation byte such as 0x80 fits no case and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Since i < s.size(), the subtraction cannot wrap. A sequence cut off by the end of the string
    // is refused here, before its missing bytes would be read.
    if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = byte(i + k);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length. The bytes C0 AF decode to 0x2F, below 0x80, so
    // they are refused as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Without the cast a byte from 0x80 up could be a negative char, and the shift would give a
    // negative index.
    auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // Parsing "4g" succeeds but stops after one character, so the end pointer has to be checked as
    // well as the error code. On failure out may hold the bytes decoded so far.
    if (ec != std::errc{} || end != hex.data() + i + 2) return false;
    out += static_cast<char>(value);
  }
  return true;
}

// The double whose shortest decimal form is the float's own shortest form ("0.2", not
// "0.20000000298023224"), so the file reads well and parses back to the same float.
json floatValue(float f) {
  // JSON has no literal for infinity; readEntry accepts exactly these two strings for a float.
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  // to_chars and from_chars ignore the locale, which may write a decimal comma.
  char text[32];
  double shortest = 0;
  auto written = std::to_chars(text, text + sizeof text, f);
  // Comparing bits rather than values keeps -0.0 apart from 0.0, which == would treat as equal.
  if (written.ec == std::errc{} && std::from_chars(text, written.ptr, shortest).ec == std::errc{} &&
      std::bit_cast<uint32_t>(static_cast<float>(shortest)) == std::bit_cast<uint32_t>(f))
    return shortest;
  return static_cast<double>(f);
}

// Each entry has exactly two members, which readEntry insists on. The name of the second tells the
// reader whether a string is plain text or hex.
json entryFor(const PrefValue& value) {
  switch (value.type) {
    case PrefType::Int: return {{"type", "int"}, {"value", value.i}};
    case PrefType::Float: return {{"type", "float"}, {"value", floatValue(value.f)}};
    case PrefType::String:
      if (validUtf8(value.s)) return {{"type", "string"}, {"value", value.s}};
      return {{"type", "string"}, {"bytes_hex", toHex(value.s)}};
  }
  return {};
}

std::string checksumOf(const json& withoutChecksum) {
  char text[16];
  // The game version is not checked for UTF-8. Bad bytes become U+FFFD both here and in the final
  // dump, so the checksum still matches when the file is read back.
  std::snprintf(text, sizeof text, "%08x", crc32(withoutChecksum.dump(-1, ' ', false, json::error_handler_t::replace)));
  return std::string(kChecksumPrefix) + text;
}

std::string shownKey(std::string_view key) {
  constexpr std::size_t kShown = 40;
  return "\"" + std::string(key.substr(0, kShown)) + (key.size() > kShown ? "...\"" : "\"");
}

// Reads one "prefs" entry into value, or says what is wrong with it.
std::string readEntry(const std::string& key, const json& entry, PrefValue& value) {
  const std::string where = "the entry " + shownKey(key);
  if (key.size() > PrefsStore::kMaxKeyBytes) return where + " has a key longer than the store takes";
  if (!entry.is_object()) return where + " is not an object";
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) return where + " has no type";
  auto member = entry.find("value");
  const bool hex = member == entry.end();
  if (hex) member = entry.find("bytes_hex");
  if (member == entry.end()) return where + " has no value";
  // With a type and one value member already found, a size of two rules out both strangers and an
  // entry with "value" and "bytes_hex" together.
  if (entry.size() != 2) return where + " has members a save does not have";

  const std::string& name = type->get_ref<const std::string&>();
  if (hex && name != "string") return where + " has no value";
  if (name == "int") {
    constexpr auto lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // The parser stores non-negative whole numbers as unsigned, and is_number_integer() is true
    // for those too. They are compared as uint64_t first, because a huge one could wrap to a
    // fitting value in int64_t. 2147483648 fails both halves, and 12.0 is refused as a
    // floating-point number.
    bool fits = (member->is_number_unsigned() && member->get<uint64_t>() <= static_cast<uint64_t>(hi)) ||
                (member->is_number_integer() && !member->is_number_unsigned() &&
                 member->get<int64_t>() >= lo && member->get<int64_t>() <= hi);
    if (!fits) return where + " is an int but its value is not a whole number of 32 bits";
    value.type = PrefType::Int;
    value.i = static_cast<int32_t>(member->get<int64_t>());
    return {};
  }
  if (name == "float") {
    if (member->is_string()) {
      const std::string& text = member->get_ref<const std::string&>();
      if (text != "inf" && text != "-inf") return where + " is a float but its value is not a number";
      value.type = PrefType::Float;
      value.f = text == "inf" ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      return {};
    }
    if (!member->is_number()) return where + " is a float but its value is not a number";
    // The shortest form of the largest float reads as a double a little above it, which still
    // rounds to it; only from half a step above does a double round to infinity.
    const double limit = static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    double d = member->get<double>();
    // The limit itself is excluded: it lies midway between the largest float and the next step,
    // and that tie rounds to infinity.
    if (!std::isfinite(d) || std::abs(d) >= limit)
      return where + " is a float but its value is out of float range";
    value.type = PrefType::Float;
    value.f = static_cast<float>(d);
    return {};
  }
  if (name == "string") {
    if (!member->is_string()) return where + " is a string but its value is not text";
    std::string text = member->get<std::string>();
    // The source is the JSON member, not text, because fromHex clears its output first. The size
    // limit below then applies to decoded bytes, not hex digits.
    if (hex && !fromHex(member->get_ref<const std::string&>(), text))
      return where + " has bytes_hex that is not hexadecimal";
    if (text.size() > PrefsStore::kMaxStringBytes) return where + " holds a string longer than the store takes";
    value.type = PrefType::String;
    value.s = std::move(text);
    return {};
  }
  return where + " has the unknown type \"" + name.substr(0, 20) + "\"";
}

}  // namespace

// Works bit by bit, low bit first. 0u - (crc & 1u) is all ones or zero, so the polynomial is
// applied only when the bit shifted out is 1. Empty input gives 0.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string writeSave(const PrefRows& rows, std::string_view gameVersion, std::size_t* skipped) {
  json prefs = json::object();
  if (skipped) *skipped = 0;
  for (const auto& [key, value] : rows) {
    if (validUtf8(key))
      prefs[key] = entryFor(value);
    else if (skipped)
      ++*skipped;
  }
  json doc = {{"format", kSaveFormat},
              {"format_version", kSaveFormatVersion},
              {"game_version", gameVersion},
              {"prefs", std::move(prefs)}};
  // The right side of an assignment is evaluated first, so the hash is taken before the subscript
  // creates the member. A null "checksum" already in place would be hashed too, and readSave would
  // never match it.
  doc["checksum"] = checksumOf(doc);
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

SaveRead readSave(std::string_view text) {
  SaveRead result;
  // Clears the rows gathered so far, so a refusal never carries part of a save.
  auto refuse = [&](std::string why) {
    result.rows.clear();
    result.error = std::move(why);
    return result;
  };
  if (text.size() > kMaxSaveFileBytes) return refuse("it is larger than a save can be");
  // The final false makes a syntax error yield a discarded value instead of an exception. Values
  // nested too deep are dropped from the tree, and the later checks see what remains.
  json doc = json::parse(
      text, [](int depth, json::parse_event_t, json&) { return depth <= kMaxDepth; }, false);
  if (doc.is_discarded()) return refuse("it is not a complete JSON document (damaged or cut short)");
  if (!doc.is_object()) return refuse("it is not a Cat Crew save");

  auto format = doc.find("format");
  if (format == doc.end() || *format != kSaveFormat) return refuse("it is not a Cat Crew save");
  auto version = doc.find("format_version");
  if (version == doc.end() || !version->is_number_integer())
    return refuse("it has no format version");
  // Tested before the checksum, so a file of another format version is reported as that and not as
  // damaged.
  if (*version != kSaveFormatVersion)
    return refuse("it has save format " + version->dump() + ", and this catcrew reads format " +
                  std::to_string(kSaveFormatVersion) + " only");

  auto checksum = doc.find("checksum");
  if (checksum == doc.end() || !checksum->is_string()) return refuse("it has no checksum");
  // Copied out because erasing the member ends the life of the string that checksum points to.
  std::string stated = checksum->get<std::string>();
  doc.erase(checksum);
  if (stated != checksumOf(doc))
    return refuse("its checksum does not match its contents (the file was damaged or edited)");

  // "checksum" is missing from this list because it has been erased by now. "game_version" is
  // allowed but not required.
  for (const auto& [name, member] : doc.items()) {
    if (name != "format" && name != "format_version" && name != "game_version" && name != "prefs")
      return refuse("it has the member \"" + name.substr(0, 40) + "\" that a save does not have");
  }
  auto prefs = doc.find("prefs");
  if (prefs == doc.end() || !prefs->is_object()) return refuse("it has no prefs");
  // Members come out in key order, which gives rows the sorting the header promises.
  for (const auto& [key, entry] : prefs->items()) {
    PrefValue value;
    if (std::string why = readEntry(key, entry, value); !why.empty()) return refuse(why);
    result.rows.emplace_back(key, std::move(value));
  }
  return result;
}

}  // namespace cc
