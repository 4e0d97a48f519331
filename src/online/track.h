#pragma once
// The visitor-counter pings: two GETs at every start of its scene, one to this platform's counter
// (`VelmoraConfig.android_stat`) and one to the outside counter's widget (`URL_WIDGET`), with the
// fixed "referer" and "User-Agent" headers. Answers are read and dropped; nothing is retried.

#include <string>

#include "platform/engine.h"

namespace cc {

class Track : public Component {
  CC_COMPONENT(Track)
 public:
  std::string URL_ANDROID;  ///< copied from the shell's configuration on the first frame
  std::string URL_IOS;      ///< likewise; tested for emptiness, never requested
  std::string URL_WIDGET;   ///< the outside counter's widget address (setting `Track.URL_WIDGET`)

  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (Linux; Android 7.0; SM-G892A Build/NRD90M; wv) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Version/4.0 Chrome/60.0.3112.107 Mobile Safari/537.36";

  void Start() override;
  void Fields(FieldVisitor& f) override;

 private:
  Routine SendGet(std::string url);
};

}  // namespace cc
