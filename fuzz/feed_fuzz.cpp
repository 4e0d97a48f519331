// The cross-promotion feed reader on hostile text, as the feed server might send it: whatever
// comes, the reader returns a list or refuses, never throws, and keeps its limits (entries,
// member sizes), so the buttons built from it stay few and their labels short.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "online/json_helper.h"
#include "services/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cc::WebRequest::kFeedBytes) return -1;  // the client never hands over more
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto items = cc::JsonHelper::FromJson<cc::AppData>(text);
  if (!items) return 0;
  if (items->size() > cc::JsonHelper::kMaxItems) std::abort();
  for (const cc::AppData& app : *items)
    for (const std::string* member : {&app.icon, &app.link, &app.name})
      if (member->size() > cc::JsonHelper::kMaxMemberBytes) std::abort();
  return 0;
}
