/*
 * Checks what the game learns about its surroundings: the user's language, network reachability,
 * its own names and the screen. The language is worked out from an environment handed in as a
 * lookup function, so those tests leave the real environment alone. Reachability, identifier and
 * screen are static state shared by the whole process, so a test that changes them has to put them
 * back for the tests that follow.
 */
#include "platform/application.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "version.h"

namespace cc {
namespace {

using namespace std::chrono_literals;

using Env = std::map<std::string, std::string>;

// Looks names up as getenv does: null for a variable that is not set, and an empty string for one
// set to nothing. The pointers refer into env, which outlives the call.
std::string languageWith(const Env& env) {
  return AppInfo::systemLanguageFrom([&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(SystemLanguage, NamesTheLanguageOfTheLocale) {
  // The language is the part before "_", "." or "@": "de_AT.ISO-8859-1@euro" gives "de" and so
  // German. Case does not matter, as "FR_fr" shows. Only Chinese needs the region: CN and SG are
  // simplified, TW and HK traditional. C and POSIX count as English, while a language not known,
  // or an empty one as in "_US", gives "Unknown".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en_US.UTF-8", "English"},
      {"en_GB", "English"},
      {"fr_FR.UTF-8", "French"},
      {"fr", "French"},
      {"de_DE@euro", "German"},
      {"de_AT.ISO-8859-1@euro", "German"},
      {"zh_CN.UTF-8", "ChineseSimplified"},
      {"zh_SG", "ChineseSimplified"},
      {"zh_TW.UTF-8", "ChineseTraditional"},
      {"zh_HK", "ChineseTraditional"},
      {"ja_JP.UTF-8", "Japanese"},
      {"es_MX", "Spanish"},
      {"pt_BR.UTF-8", "Portuguese"},
      {"ru_RU.KOI8-R", "Russian"},
      {"it_IT", "Italian"},
      {"ko_KR.EUC-KR", "Korean"},
      {"tr_TR", "Turkish"},
      {"ar_EG.UTF-8", "Arabic"},
      {"nb_NO.UTF-8", "Norwegian"},
      {"FR_fr", "French"},
      {"C", "English"},
      {"C.UTF-8", "English"},
      {"POSIX", "English"},
      {"eo.UTF-8", "Unknown"},
      {"tlh_KL", "Unknown"},
      {"_US", "Unknown"},
  };
  for (const auto& [locale, language] : cases) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(languageWith({{"LANG", locale}}), language);
  }
}

TEST(SystemLanguage, TheFirstVariableSetAndNotEmptyDecides) {
  // With nothing set the answer is English, as for the C locale, and not "Unknown".
  EXPECT_EQ(languageWith({}), "English");
  EXPECT_EQ(languageWith({{"LANG", ""}}), "English");
  // The order is LC_ALL, then LC_MESSAGES, then LANG. The lines after this one empty the leading
  // variable each time, and the next in order takes over.
  EXPECT_EQ(languageWith({{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP"}}), "German");
  EXPECT_EQ(languageWith({{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "ja_JP"}}), "French");
  EXPECT_EQ(languageWith({{"LC_MESSAGES", ""}, {"LANG", "ja_JP"}}), "Japanese");
  // Only the language of messages counts; the number or money format is not the user's language.
  EXPECT_EQ(languageWith({{"LC_NUMERIC", "fr_FR"}, {"LC_MONETARY", "de_DE"}, {"LANG", "it_IT"}}), "Italian");
}

// Reachability from a counted probe and a clock the test moves.
class ReachabilityTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both functions capture this, so TearDown must take them out again before the fixture is
    // destroyed.
    AppInfo::setReachabilitySource(
        [this] {
          ++probes_;
          return answer_;
        },
        [this] { return now_; });
  }
  void TearDown() override {
    AppInfo::overrideReachability(std::nullopt);
    // Empty functions bring back the built-in probe and clock. The override is lifted separately,
    // since it would otherwise go on hiding them.
    AppInfo::setReachabilitySource({}, {});
  }

  int probes_ = 0;
  NetworkReachability answer_ = NetworkReachability::ReachableViaLocalAreaNetwork;
  // Time stands still unless a test moves it, which makes the one-second limit exact.
  std::chrono::steady_clock::time_point now_{100s};
};

TEST_F(ReachabilityTest, TheAnswerIsKeptForOneSecond) {
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  answer_ = NetworkReachability::NotReachable;
  // The first probe was at 100 s. At 100.999 s the old answer still stands although the source has
  // changed, and sixty calls cause no new probe. One millisecond later, at 101 s, a full second
  // has passed and the next call probes again.
  now_ += 999ms;
  for (int frame = 0; frame < 60; ++frame)
    EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(probes_, 1);
  now_ += 1ms;
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::NotReachable);
  EXPECT_EQ(probes_, 2);
}

TEST_F(ReachabilityTest, AnOverrideAnswersAtOnceUntilItIsLifted) {
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  AppInfo::overrideReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::NotReachable);
  AppInfo::overrideReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  // Neither override reached the probe; the one count comes from the first call.
  EXPECT_EQ(probes_, 1);
  AppInfo::overrideReachability(std::nullopt);
  EXPECT_EQ(AppInfo::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST(Reachability, TheMachineNeverReportsACarrierNetwork) {
  // Runs against the real machine, which may be online or not, so only the one impossible answer
  // is ruled out.
  AppInfo::setReachabilitySource({}, {});
  EXPECT_NE(AppInfo::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

TEST(AppNames, NamesAndIdentifier) {
  EXPECT_EQ(AppInfo::productName(), "Cat Crew");
  EXPECT_EQ(AppInfo::platform(), "LinuxPlayer");
  EXPECT_EQ(AppInfo::version(), CATCREW_VERSION);
  // regex_match must cover the whole text: "1.2.3" passes, while "1.2" or "1.2.3-rc" does not.
  EXPECT_TRUE(std::regex_match(AppInfo::version(), std::regex(R"(\d+\.\d+\.\d+)"))) << AppInfo::version();

  EXPECT_EQ(AppInfo::identifier(), "com.catcrew.game");
  AppInfo::setIdentifier("com.example.cats");
  EXPECT_EQ(AppInfo::identifier(), "com.example.cats");
  // Setting an empty identifier restores the default, which also undoes this test's change for
  // later tests.
  AppInfo::setIdentifier("");
  EXPECT_EQ(AppInfo::identifier(), "com.catcrew.game");
}

TEST(ScreenInfo, TheSafeAreaIsTheWholeConfiguredScreen) {
  // Kept so that the last line can restore the screen the other tests expect.
  const int width = Screen::width(), height = Screen::height();
  const float scale = Screen::deviceScale();

  Screen::configure(540, 960, 1.5f);
  EXPECT_EQ(Screen::width(), 540);
  EXPECT_EQ(Screen::height(), 960);
  EXPECT_FLOAT_EQ(Screen::deviceScale(), 1.5f);
  const Screen::Rect safe = Screen::safeArea();
  EXPECT_EQ((std::vector<float>{safe.x, safe.y, safe.width, safe.height}), (std::vector<float>{0, 0, 540, 960}));

  // Each row has one value that is zero or negative. Such a call must leave the earlier 540 × 960
  // at scale 1.5 in place.
  for (auto [w, h, s] : {std::tuple{0, 960, 1.5f}, {540, -1, 1.5f}, {540, 960, 0.0f}, {540, 960, -2.0f}}) {
    Screen::configure(w, h, s);
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::height(), 960);
    EXPECT_FLOAT_EQ(Screen::deviceScale(), 1.5f);
  }
  // The checks above are EXPECTs, which do not leave the test when they fail, so this restore is
  // still reached.
  Screen::configure(width, height, scale);
}

}  // namespace
}  // namespace cc
