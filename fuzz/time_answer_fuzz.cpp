// The time endpoint's answer on hostile text: an answer is either refused with a reason or read
// into a date and a time of day that both parse, so nothing unreadable ever reaches the gift
// timer or the preferences store.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "online/time_manager.h"
#include "services/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cc::WebRequest::kTimeBytes) return -1;  // the client never hands over more
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto answer = cc::TimeManager::ReadAnswer(text, &problem);
  if (!answer) {
    if (problem.empty()) std::abort();
    return 0;
  }
  const auto date = cc::TimeManager::ParseDate(answer->date);
  const auto time = cc::TimeManager::ParseTimeOfDay(answer->time);
  if (!date || *date <= 0 || !time || *time < 0 || *time >= 24 * 3600) std::abort();
  if (answer->date.find('/') != std::string::npos) std::abort();
  return 0;
}
