#include "online/json_helper.h"

#include <nlohmann/json.hpp>  // Required for: reading the feed, here only

namespace cc {

template <>
std::optional<std::vector<AppData>> JsonHelper::FromJson<AppData>(std::string_view text) {
  using nlohmann::json;
  bool tooDeep = false;
  // Anything nested deeper than a feed can be is dropped while parsing, so hostile nesting costs
  // neither stack nor memory, and the document is then refused.
  json::parser_callback_t limit = [&tooDeep](int depth, json::parse_event_t, json&) {
    if (depth > kMaxDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), limit, false);
  if (doc.is_discarded() || tooDeep || !doc.is_object()) return std::nullopt;
  auto items = doc.find("Items");
  if (items == doc.end() || !items->is_array()) return std::nullopt;

  Wrapper<AppData> wrapper;
  for (const json& item : *items) {
    if (wrapper.Items.size() == kMaxItems) break;
    AppData entry;
    if (item.is_object()) {
      auto member = [&item](const char* member) -> std::string {
        auto it = item.find(member);
        if (it == item.end() || !it->is_string()) return {};
        const std::string& s = it->get_ref<const std::string&>();
        return s.size() <= kMaxMemberBytes ? s : std::string();
      };
      entry.icon = member("icon");
      entry.link = member("link");
      entry.name = member("name");
    }
    wrapper.Items.push_back(std::move(entry));
  }
  return std::move(wrapper.Items);
}

}  // namespace cc
