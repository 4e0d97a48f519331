/*
 * Guards curl_global_init with a once flag; racing callers wait until it finishes.
 */
#include "services/curl_global.h"

#include <mutex>

#include <curl/curl.h>

namespace cc {

void ensureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace cc
