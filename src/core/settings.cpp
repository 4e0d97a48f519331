#include "core/settings.h"

namespace cc::detail {
/// Notes that one of toml++'s internal checks failed on the text being parsed.
void tomlCheckFailed(const char* check) noexcept;
}  // namespace cc::detail

// toml++ (3.3.0, Debian's libtomlplusplus-dev) is compiled into this file rather than used from
// its shared library, so that its internal checks run in every build instead of aborting a debug
// build or becoming optimiser assumptions (undefined behaviour on hostile text) in a release one:
// a failed check is only noted, and loadText() then refuses the text with its file and line.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_HEADER_ONLY 1
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::cc::detail::tomlCheckFailed(#expr))
#include <toml++/toml.h>  // Required for: toml::parse, toml::parse_error, toml::table
#pragma pop_macro("NDEBUG")

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

namespace cc {

namespace detail {

// The first check that failed during the current parse on this thread, or null.
thread_local const char* tFailedCheck = nullptr;

void tomlCheckFailed(const char* check) noexcept {
  if (tFailedCheck == nullptr) tFailedCheck = check;
}

}  // namespace detail

namespace {

namespace fs = std::filesystem;

/// Where the text holds a byte outside ASCII that is not inside a string or a comment, or a
/// control character, or nothing. TOML allows neither (bare keys and whitespace are ASCII), and
/// toml++ 3.3.0 reaches an "unreachable" point on some letters (U+00A1 to U+0499 where whitespace
/// may stand): undefined behaviour in every build, so such text is refused before the library
/// sees it.
struct Stray {
  toml::source_position where;
  const char* what;
};

std::optional<Stray> strayCharacter(std::string_view text) {
  enum class In { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } in = In::Code;
  uint32_t line = 1, column = 1;
  const auto startsWith = [&](size_t i, std::string_view what) { return text.substr(i, what.size()) == what; };
  for (size_t i = 0; i < text.size(); ++i, ++column) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      column = 0;
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Code;  // those end at the line
      continue;
    }
    // TOML allows no control character but tab, anywhere (a newline ends a line, a CR comes before one).
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7F) return Stray{{line, column}, "control characters other than tab are not allowed"};
    switch (in) {
      case In::Code:
        if (u >= 0x80) return Stray{{line, column}, "characters outside ASCII may stand only in strings and comments"};
        if (c == '#') {
          in = In::Comment;
        } else if (startsWith(i, "\"\"\"")) {
          in = In::MultiBasic;
          i += 2, column += 2;
        } else if (startsWith(i, "'''")) {
          in = In::MultiLiteral;
          i += 2, column += 2;
        } else if (c == '"') {
          in = In::Basic;
        } else if (c == '\'') {
          in = In::Literal;
        }
        break;
      case In::Comment: break;
      case In::Basic:
      case In::MultiBasic:
        if (c == '\\') {
          // The escaped character cannot end the string; a line-ending backslash escapes the newline.
          if (i + 1 < text.size() && text[i + 1] == '\n') ++line, column = 0;
          ++i, ++column;
        } else if (in == In::Basic ? c == '"' : startsWith(i, "\"\"\"")) {
          if (in == In::MultiBasic) i += 2, column += 2;
          in = In::Code;
        }
        break;
      case In::Literal:
        if (c == '\'') in = In::Code;
        break;
      case In::MultiLiteral:
        if (startsWith(i, "'''")) {
          i += 2, column += 2;
          in = In::Code;
        }
        break;
    }
  }
  return std::nullopt;
}

/// Parses into *root; false with *error set when the text is not TOML (a parse_error's message and
/// position) or when it made one of the library's own checks fail.
struct ParseOutcome {
  bool ok = false;
  bool checkFailed = false;
  toml::source_position where{1, 1};
  std::string reason;
};

ParseOutcome parseToml(std::string_view text, std::string_view sourceName, toml::table* root) {
  ParseOutcome outcome;
  if (std::optional<Stray> stray = strayCharacter(text)) {
    outcome.where = stray->where;
    outcome.reason = stray->what;
    return outcome;
  }
  detail::tFailedCheck = nullptr;
  try {
    *root = toml::parse(text, sourceName);
    outcome.ok = true;
  } catch (const toml::parse_error& e) {
    outcome.where = e.source().begin;
    outcome.reason = std::string(e.description());
  } catch (const std::exception& e) {
    outcome.reason = e.what();
  }
  if (detail::tFailedCheck != nullptr) {
    outcome.ok = false;
    outcome.checkFailed = true;
    outcome.reason = std::string("the TOML parser's own check failed (") + detail::tFailedCheck +
                     "); the text is refused";
  }
  detail::tFailedCheck = nullptr;
  return outcome;
}

/// The first line whose text up to and including it makes a library check fail: the shortest
/// failing prefix, found by halving (a prefix that passes is extended, one that fails is cut).
uint32_t firstFailingLine(std::string_view text, std::string_view sourceName) {
  std::vector<size_t> ends;  // one past each line's end
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') ends.push_back(i + 1);
  if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
  size_t low = 0, high = ends.size() - 1;  // the answer's index is in [low, high]
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    toml::table ignored;
    if (parseToml(text.substr(0, ends[mid]), sourceName, &ignored).checkFailed)
      high = mid;
    else
      low = mid + 1;
  }
  return static_cast<uint32_t>(low + 1);
}

std::string_view trim(std::string_view text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<int64_t> parseInt(std::string_view text) {
  // from_chars refuses a leading '+', which people do type on a command line.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseFloat(std::string_view text) {
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  // from_chars also reads "inf" and "nan"; as a setting those are words, not numbers.
  const bool numeric =
      std::any_of(text.begin(), text.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ||
               std::string_view("+-.eE").find(c) != std::string_view::npos;
      });
  if (!numeric) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<bool> parseBool(std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

SettingValue inferValue(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  if (auto i = parseInt(text)) return *i;
  if (auto f = parseFloat(text)) return *f;
  return std::string(text);
}

// Reads text as the type the key already has, so a command line or the environment cannot
// quietly turn a number into a string (or a password "007" into the number 7).
std::optional<SettingValue> readAs(const SettingValue& like, std::string_view text) {
  return std::visit(
      [text](const auto& current) -> std::optional<SettingValue> {
        using T = std::decay_t<decltype(current)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return SettingValue(std::string(text));
        } else if constexpr (std::is_same_v<T, bool>) {
          if (auto b = parseBool(text)) return SettingValue(*b);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          if (auto i = parseInt(text)) return SettingValue(*i);
        } else {
          if (auto f = parseFloat(text)) return SettingValue(*f);
        }
        return std::nullopt;
      },
      like);
}

const char* typeName(const SettingValue& value) {
  static constexpr const char* kNames[] = {"a bool (true or false)", "an integer", "a number",
                                           "a string"};
  return kNames[value.index()];
}

std::string toText(const SettingValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else {
          char buffer[32];
          const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
          return ec == std::errc{} ? std::string(buffer, end) : std::string();
        }
      },
      value);
}

std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

void setError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

// The first problem found in a parsed document, by position, so the message points at the
// earliest bad line whatever order the table hands its keys out in.
struct Problem {
  toml::source_position where{};
  std::string reason;
};

void keepEarliest(std::optional<Problem>& first, toml::source_position where, std::string reason) {
  if (!first || where.line < first->where.line ||
      (where.line == first->where.line && where.column < first->where.column)) {
    first = Problem{where, std::move(reason)};
  }
}

// An implicitly created table (the "b" of "[a.b.c]") has no position of its own; its key does.
toml::source_position positionOf(const toml::key& key, const toml::node& node) {
  return node.source().begin ? node.source().begin : key.source().begin;
}

// A key that already holds a value keeps its type, as an assignment on the command line does: a
// file cannot quietly turn `width = 540` into `width = "wide"`. A float also takes an integer.
void keep(const std::string& key, SettingValue value, toml::source_position where,
          const std::map<std::string, SettingValue, std::less<>>& current,
          std::map<std::string, SettingValue, std::less<>>& out, std::optional<Problem>& problem) {
  const auto existing = current.find(key);
  if (existing != current.end() && existing->second.index() != value.index()) {
    if (std::holds_alternative<double>(existing->second) && std::holds_alternative<int64_t>(value)) {
      value = static_cast<double>(std::get<int64_t>(value));
    } else {
      keepEarliest(problem, where,
                   key + " expects " + typeName(existing->second) + ", not " + typeName(value));
      return;
    }
  }
  out[key] = std::move(value);
}

void addValue(const std::string& key, const toml::key& tomlKey, const toml::node& node,
              const std::map<std::string, SettingValue, std::less<>>& current,
              std::map<std::string, SettingValue, std::less<>>& out,
              std::optional<Problem>& problem) {
  const auto where = positionOf(tomlKey, node);
  switch (node.type()) {
    case toml::node_type::boolean: keep(key, node.as_boolean()->get(), where, current, out, problem); return;
    case toml::node_type::integer: keep(key, node.as_integer()->get(), where, current, out, problem); return;
    case toml::node_type::floating_point:
      // TOML has nan and inf; no setting means either, and `--set` refuses them too.
      if (!std::isfinite(node.as_floating_point()->get())) {
        keepEarliest(problem, where, "\"" + key + "\" is not a finite number");
        return;
      }
      keep(key, node.as_floating_point()->get(), where, current, out, problem);
      return;
    case toml::node_type::string: keep(key, node.as_string()->get(), where, current, out, problem); return;
    case toml::node_type::array:
      keepEarliest(problem, where, "\"" + key + "\" is an array; settings hold single values");
      return;
    case toml::node_type::table:
      keepEarliest(problem, where,
                   "\"" + key + "\" is a nested table; settings allow one level of [section]");
      return;
    default:
      keepEarliest(problem, where,
                   "\"" + key + "\" is a date or time; settings hold bools, numbers and strings");
      return;
  }
}

/// A row number: one to three decimal digits.
bool isRowNumber(std::string_view key) {
  return !key.empty() && key.size() <= 3 &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool checkKeyPart(const toml::key& key, const toml::node& node, std::optional<Problem>& problem) {
  // A dot inside a quoted key would make "a.b" ambiguous with section a, key b.
  if (!key.str().empty() && key.str().find('.') == std::string::npos) return true;
  keepEarliest(problem, positionOf(key, node),
               "key \"" + std::string(key.str()) + "\" must be non-empty and contain no '.'");
  return false;
}

}  // namespace

bool Settings::loadText(std::string_view text, std::string_view sourceName, std::string* error) {
  const auto fail = [&](toml::source_position where, std::string_view reason) {
    setError(error, std::string(sourceName) + ":" + std::to_string(where.line) + ":" +
                        std::to_string(where.column) + ": " + std::string(reason));
    return false;
  };

  toml::table root;
  if (ParseOutcome outcome = parseToml(text, sourceName, &root); !outcome.ok) {
    if (outcome.checkFailed) outcome.where = {firstFailingLine(text, sourceName), 1};
    return fail(outcome.where, outcome.reason);
  }

  std::map<std::string, SettingValue, std::less<>> parsed;
  std::optional<Problem> problem;
  for (const auto& [sectionKey, sectionNode] : root) {
    if (!checkKeyPart(sectionKey, sectionNode, problem)) continue;
    const std::string section(sectionKey.str());
    const toml::table* table = sectionNode.as_table();
    if (table == nullptr) {
      addValue(section, sectionKey, sectionNode, values_, parsed, problem);
      continue;
    }
    for (const auto& [key, node] : *table) {
      if (!checkKeyPart(key, node, problem)) continue;
      const std::string name = section + "." + std::string(key.str());
      // A numbered row of a section's table ([quality.3]) holds single values of its own.
      const toml::table* row = node.as_table();
      if (row == nullptr || !isRowNumber(key.str())) {
        addValue(name, key, node, values_, parsed, problem);
        continue;
      }
      for (const auto& [rowKey, rowNode] : *row)
        if (checkKeyPart(rowKey, rowNode, problem)) addValue(name + "." + std::string(rowKey.str()), rowKey, rowNode, values_, parsed, problem);
    }
  }
  if (problem) return fail(problem->where, problem->reason);

  for (auto& [key, value] : parsed) values_[key] = std::move(value);
  return true;
}

bool Settings::loadFile(const fs::path& file, std::string* error) {
  const std::string name = file.string();
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    setError(error, name + ": cannot read settings file: it is a directory");
    return false;
  }
  const auto tooLarge = [&] {
    setError(error, name + ": settings file is larger than 1 MiB");
    return false;
  };
  const auto size = fs::file_size(file, ec);
  if (!ec && size > kMaxFileBytes) return tooLarge();

  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) {
    setError(error, name + ": cannot read settings file: " + std::strerror(errno));
    return false;
  }
  // The size check above can be fooled by a pipe or a growing file, so the read is capped too.
  std::string contents;
  char buffer[16384];
  while (contents.size() <= kMaxFileBytes) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    contents.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(in.get()) != 0) {
    setError(error, name + ": cannot read settings file: " + std::strerror(errno));
    return false;
  }
  if (contents.size() > kMaxFileBytes) return tooLarge();
  return loadText(contents, name, error);
}

bool Settings::assign(std::string_view assignment, std::string* error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) {
    // The text may be a secret with its '=' forgotten, so it is only echoed when harmless.
    setError(error, isSecret(assignment)
                        ? std::string("expected key=value")
                        : "expected key=value, got \"" + std::string(assignment) + "\"");
    return false;
  }
  const std::string_view key = trim(assignment.substr(0, eq));
  if (key.empty()) {
    setError(error, "empty key in a key=value setting");
    return false;
  }
  std::string_view value = trim(assignment.substr(eq + 1));
  const bool wasQuoted = value.size() >= 2 && value.front() == value.back() &&
                         (value.front() == '"' || value.front() == '\'');
  if (wasQuoted) value = value.substr(1, value.size() - 2);

  const auto existing = values_.find(key);
  if (existing == values_.end()) {
    values_.emplace(std::string(key),
                    wasQuoted ? SettingValue(std::string(value)) : inferValue(value));
    return true;
  }
  auto converted = readAs(existing->second, value);
  if (!converted) {
    setError(error, std::string(key) + " expects " + typeName(existing->second) +
                        (isSecret(key) ? std::string() : ", got \"" + std::string(value) + "\""));
    return false;
  }
  existing->second = std::move(*converted);
  return true;
}

void Settings::set(std::string_view key, SettingValue value) {
  values_.insert_or_assign(std::string(key), std::move(value));
}

void Settings::erase(std::string_view key) {
  if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

bool Settings::has(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<SettingValue> Settings::get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Settings::getBool(std::string_view key, bool def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  if (const int64_t* i = std::get_if<int64_t>(&it->second); i != nullptr && (*i == 0 || *i == 1)) {
    return *i == 1;
  }
  return def;
}

int64_t Settings::getInt(std::string_view key, int64_t def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const int64_t* i = std::get_if<int64_t>(&it->second);
  return i != nullptr ? *i : def;
}

double Settings::getFloat(std::string_view key, double def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (const double* f = std::get_if<double>(&it->second)) return *f;
  if (const int64_t* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
  return def;
}

std::string Settings::getString(std::string_view key, std::string_view def) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::string(def) : toText(it->second);
}

std::vector<std::string> Settings::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

std::vector<std::string> Settings::keysStartingWith(std::string_view prefix) const {
  std::vector<std::string> out;
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
    out.push_back(it->first);
  return out;
}

std::vector<std::string> Settings::unknownKeys(
    const std::function<bool(std::string_view)>& isKnown) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) {
    if (!isKnown(key)) out.push_back(key);
  }
  return out;
}

bool Settings::isSecret(std::string_view key) {
  const size_t dot = key.rfind('.');
  const std::string last = lowered(dot == std::string_view::npos ? key : key.substr(dot + 1));
  for (const char* word : {"password", "secret", "token", "apikey", "api_key"}) {
    if (last.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string Settings::describe(std::string_view key) const {
  const std::string prefix = std::string(key) + " = ";
  const auto it = values_.find(key);
  if (it == values_.end()) return prefix + "(unset)";
  if (isSecret(key)) return prefix + "***";
  if (const std::string* s = std::get_if<std::string>(&it->second)) return prefix + inQuotes(*s);
  return prefix + toText(it->second);
}

std::vector<std::string> Settings::applyEnvironment(
    const std::function<const char*(const char*)>& getEnv) {
  std::vector<std::string> problems;
  for (auto& [key, value] : values_) {
    const std::string name = environmentName(key);
    const char* text = getEnv(name.c_str());
    if (text == nullptr) continue;
    auto converted = readAs(value, text);
    if (!converted) {
      problems.push_back(name + " is not " + typeName(value) + " as " + key +
                         " needs; kept the value from the settings file");
      continue;
    }
    value = std::move(*converted);
  }
  return problems;
}

std::string Settings::environmentName(std::string_view key) {
  std::string name = "CATCREW_";
  for (char c : key) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) != 0 ? static_cast<char>(std::toupper(u)) : '_';
  }
  return name;
}

}  // namespace cc
