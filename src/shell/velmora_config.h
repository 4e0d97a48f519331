#pragma once
// The per-app values of the shell: ad unit ids, app ids, the share text and the visitor-counter
// addresses. A data asset set up with the scene; every value comes from the settings supplied with
// the app (`VelmoraConfig.android_BANNER`, ...) and is empty when they do not give it.

#include <string>

#include "platform/engine.h"

namespace cc {

struct VelmoraConfig : Asset {
  static constexpr std::string_view kTypeName = "VelmoraConfig";
  std::string_view typeName() const override { return kTypeName; }

  std::string android_APP_ID;
  std::string android_BANNER;
  std::string android_SPLASH;
  std::string android_INTER;
  std::string android_REWARDED;
  std::string android_OPEN;
  std::string ios_APP_ID;
  std::string ios_BANNER;
  std::string ios_SPLASH;
  std::string ios_INTER;
  std::string ios_REWARDED;
  std::string ios_OPEN;
  std::string share_text_link;
  std::string android_stat;
  std::string ios_stat;

  void Fields(FieldVisitor& f) override {
    f("android_APP_ID", android_APP_ID);
    f("android_BANNER", android_BANNER);
    f("android_SPLASH", android_SPLASH);
    f("android_INTER", android_INTER);
    f("android_REWARDED", android_REWARDED);
    f("android_OPEN", android_OPEN);
    f("ios_APP_ID", ios_APP_ID);
    f("ios_BANNER", ios_BANNER);
    f("ios_SPLASH", ios_SPLASH);
    f("ios_INTER", ios_INTER);
    f("ios_REWARDED", ios_REWARDED);
    f("ios_OPEN", ios_OPEN);
    f("share_text_link", share_text_link);
    f("android_stat", android_stat);
    f("ios_stat", ios_stat);
  }
};

}  // namespace cc
