/*
 * Tests Settings, which holds typed values under flat dotted keys and is filled from TOML text or
 * files, from key=value assignments and from environment variables. Sources are applied one after
 * another and later ones win, but a key keeps the type it already has: text, assignments and
 * variables must fit that type or are refused. A refused load or assignment explains itself in the
 * error string and changes no stored value. The getters convert between types only in a few cases
 * and otherwise return the caller's fallback. Values under secret keys are kept out of
 * descriptions and error texts.
 */
#include "core/paths.h"
#include "core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>

#include "default_settings.h"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Has one value of each type: string, integer, float and bool. `top` stands before the first
// header because in TOML a later line would belong to the table above it.
constexpr std::string_view kBase = R"(
top = "bare key"

[display]
width = 1080
device_scale = 2.625

[VelmoraManager]
TESTADS = true

[RateUs]
mailTo = "crew@example.com"
password = ""
)";

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void. After a
// failed load the caller goes on with whatever the object holds.
Settings loaded(std::string_view text) {
  Settings settings;
  std::string error;
  EXPECT_TRUE(settings.loadText(text, "base.toml", &error)) << error;
  return settings;
}

TEST(SettingsTest, TablesFlattenToDottedKeysWithTheirTomlTypes) {
  const Settings s = loaded(kBase);
  // Keys come back in byte order, so capitals sort ahead of small letters: "VelmoraManager" before
  // "display".
  EXPECT_EQ(s.keys(),
            (std::vector<std::string>{"RateUs.mailTo", "RateUs.password", "VelmoraManager.TESTADS",
                                      "display.device_scale", "display.width", "top"}));
  EXPECT_EQ(s.get("display.width"), SettingValue(int64_t{1080}));
  EXPECT_EQ(s.get("display.device_scale"), SettingValue(2.625));
  EXPECT_EQ(s.get("VelmoraManager.TESTADS"), SettingValue(true));
  EXPECT_EQ(s.get("top"), SettingValue(std::string("bare key")));
  // A table is no key of its own; only the values inside it are.
  EXPECT_FALSE(s.has("display"));
  EXPECT_FALSE(s.get("display.height").has_value());
}

TEST(SettingsTest, TheSettingsSuppliedWithTheAppLoad) {
  Settings s;
  std::string error;
  ASSERT_TRUE(s.loadText(kDefaultSettingsToml, "settings.toml", &error)) << error;
  // The fallbacks here differ from the expected values, so a key missing from the supplied text
  // fails and cannot pass by its fallback.
  EXPECT_EQ(s.getInt("display.width", 0), 1080);
  EXPECT_EQ(s.getInt("display.height", 0), 1920);
  EXPECT_DOUBLE_EQ(s.getFloat("display.device_scale", 0), 2.625);
  EXPECT_EQ(s.getInt("window.width", 0), 540);
  EXPECT_EQ(s.getInt("window.height", 0), 960);
  EXPECT_EQ(s.getString("audio.backend", ""), "openal");
  EXPECT_EQ(s.getString("log.level", ""), "error");
}

// `line` counts from 1 and is where the error must point.
struct BrokenCase {
  const char* what;
  const char* text;
  int line;
  const char* reasonPart;  // a word the reason must contain, or "" for toml++'s own wording
};

class SettingsParseErrorTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(SettingsParseErrorTest, NamesTheFileAndLineAndChangesNothing) {
  const BrokenCase& c = GetParam();
  // Several broken texts set display.width themselves, so a load that stored values before it met
  // the problem would change the 1080 checked at the end.
  Settings s = loaded("[display]\nwidth = 1080\n");
  std::string error;
  EXPECT_FALSE(s.loadText(c.text, "broken.toml", &error));
  const std::string prefix = "broken.toml:" + std::to_string(c.line) + ":";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
  EXPECT_EQ(s.keys(), std::vector<std::string>{"display.width"});
  EXPECT_EQ(s.getInt("display.width", 0), 1080);
}

INSTANTIATE_TEST_SUITE_P(
    Broken, SettingsParseErrorTest,
    testing::Values(
        BrokenCase{"double equals", "[display]\nheight = 2\nwidth = = 3\n", 3, ""},
        BrokenCase{"unterminated string", "[online]\n\nfeed_base_url = \"https://x\n", 3, ""},
        BrokenCase{"duplicate key", "[a]\nx = 1\nx = 2\n", 3, ""},
        BrokenCase{"nested table header", "[a]\nx = 1\n[a.b]\ny = 2\n", 3, "nested table"},
        BrokenCase{"deep header only", "[a]\nx = 1\n\n[a.b.c]\ny = 2\n", 4, "nested table"},
        BrokenCase{"table under a numbered row", "[q]\nx = 1\n[q.1.b]\ny = 2\n", 3, "nested table"},
        BrokenCase{"row number of four digits", "[q]\nx = 1\n[q.1000]\ny = 2\n", 3, "nested table"},
        BrokenCase{"dotted key in a section", "[a]\nx = 1\nb.c = 2\n", 3, "nested table"},
        BrokenCase{"inline table in a section", "[a]\nb = { c = 1 }\n", 2, "nested table"},
        BrokenCase{"array value", "[display]\nwidth = 1\nsizes = [1, 2]\n", 3, "array"},
        BrokenCase{"array of tables", "[a]\nx = 1\n[[b]]\ny = 2\n", 3, "array"},
        BrokenCase{"nan", "[ads]\nlatency = nan\n", 2, "finite"},
        BrokenCase{"negative infinity", "[ads]\nlatency = 0.5\n[net]\ntimeout = -inf\n", 4, "finite"},
        BrokenCase{"date value", "[DailyReward]\n\nstart = 1979-05-27\n", 3, "date"},
        BrokenCase{"dot inside a quoted key", "[a]\n\"b.c\" = 1\n", 2, "'.'"},
        BrokenCase{"earliest of two problems", "[z]\nlist = [1]\n[a]\nb.c = 1\n", 2, "array"},
        // Text that sends toml++ 3.3.0 to an "unreachable" point is refused before it parses.
        BrokenCase{"letter past ASCII in a header", "top = 1\n[displ\u020dy]\nwidth = 720\n", 2, "outside ASCII"},
        BrokenCase{"Cyrillic bare key", "[a]\nx = 1\n\u0443\u0440 = 2\n", 3, "outside ASCII"},
        BrokenCase{"after a multi-line string", "[a]\nx = \"\"\"one\\\ntwo\"\"\"\ny\u00e9 = 1\n", 4,
                   "outside ASCII"},
        BrokenCase{"control character", "[a]\nx = \"a\x01b\"\n", 2, "control characters"}),
    [](const testing::TestParamInfo<BrokenCase>& info) {
      // Only letters, digits and underscores are allowed in a test name, so "double equals"
      // becomes "double_equals". Two descriptions that end up the same would clash.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A number as the second part of a header is the exception to the rule against nested tables. It
// simply becomes part of the key, so [quality.5] with msaa gives "quality.5.msaa".
TEST(SettingsTest, NumberedRowsOfASectionHoldValuesOfTheirOwn) {
  Settings s = loaded("[quality]\nfixed = -1\n\n[quality.0]\nmsaa = 0\nshadows = \"none\"\n[quality.5]\nmsaa = 6\n");
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"quality.0.msaa", "quality.0.shadows", "quality.5.msaa", "quality.fixed"}));
  EXPECT_EQ(s.getInt("quality.5.msaa", 0), 6);
  EXPECT_EQ(s.getString("quality.0.shadows", ""), "none");
  std::string error;
  // A row's value is assigned by the same dotted key and is read as the integer it already is.
  ASSERT_TRUE(s.assign("quality.5.msaa=2", &error)) << error;
  EXPECT_EQ(s.getInt("quality.5.msaa", 0), 2);
}

TEST(SettingsTest, LettersPastASCIIAreWelcomeInStringsAndComments) {
  Settings s;
  std::string error;
  // The other side of the "outside ASCII" cases: the check has to tell strings and comments from
  // bare keys. The escaped quote in `subject` must not end the string early, and single-quoted and
  // triple-quoted strings have to be followed to their proper ends too.
  ASSERT_TRUE(s.loadText("# R\u00e9glages \u2014 \u0443\u0440\u043e\u0432\u0435\u043d\u044c\n[RateUs]\n"
                         "subject = \"Caf\u00e9 \\\" \u0443\"  # \u00e9\nbody = 'Gr\u00fc\u00dfe'\n"
                         "long = \"\"\"\nZeile \u00fc\n\"\"\"\nraw = \'\'\'\n\u00e9\'\'\'\n",
                         "ok.toml", &error))
      << error;
  EXPECT_EQ(s.getString("RateUs.subject", ""), "Caf\u00e9 \" \u0443");
  EXPECT_EQ(s.getString("RateUs.body", ""), "Gr\u00fc\u00dfe");
  // TOML drops a line break directly after the opening quotes but keeps the one before the closing
  // quotes.
  EXPECT_EQ(s.getString("RateUs.long", ""), "Zeile \u00fc\n");
}

TEST(SettingsTest, LaterLoadsOverrideEarlierKeysAndKeepTheRest) {
  Settings s = loaded(kBase);
  std::string error;
  ASSERT_TRUE(
      s.loadText("[display]\nwidth = 720\n[online]\ntime_url = \"\"\n", "user.toml", &error))
      << error;
  EXPECT_EQ(s.getInt("display.width", 0), 720);
  EXPECT_DOUBLE_EQ(s.getFloat("display.device_scale", 0), 2.625);
  EXPECT_TRUE(s.has("online.time_url"));
  // A key keeps its type: a later file that gives it another stops at the value, as --set does,
  // and changes nothing. A float key takes an integer.
  EXPECT_FALSE(s.loadText("[display]\nheight = 800\nwidth = \"wide\"\n", "other.toml", &error));
  EXPECT_EQ(error, "other.toml:3:9: display.width expects an integer, not a string");
  EXPECT_EQ(s.getInt("display.width", -1), 720);
  EXPECT_FALSE(s.has("display.height"));
  // The integer 3 is accepted for a float key and stored as 3.0; the bool below is not converted.
  ASSERT_TRUE(s.loadText("[display]\ndevice_scale = 3\n", "other.toml", &error)) << error;
  EXPECT_DOUBLE_EQ(s.getFloat("display.device_scale", 0), 3.0);
  EXPECT_FALSE(s.loadText("[display]\ndevice_scale = true\n", "other.toml", &error));
  EXPECT_EQ(error, "other.toml:2:16: display.device_scale expects a number, not a bool (true or false)");
}

// An assignment with the one key and the typed value that a fresh Settings must hold after it.
struct InferCase {
  const char* assignment;
  const char* key;
  SettingValue value;
};

class SettingsAssignTest : public testing::TestWithParam<InferCase> {};

TEST_P(SettingsAssignTest, InfersTheTypeOfANewKey) {
  Settings s;
  std::string error;
  ASSERT_TRUE(s.assign(GetParam().assignment, &error)) << error;
  EXPECT_EQ(s.keys(), std::vector<std::string>{GetParam().key});
  EXPECT_EQ(s.get(GetParam().key), GetParam().value);
}

// With no earlier type to go by, the text decides. Only exact true and false become bools, "-.5"
// and "1e3" become floats, while "True", "inf", "nan" and "1.2.3" stay strings. A pair of quotes
// forces a string, so "42" in quotes is not a number, but a lone quote is plain text. Spaces
// around key and value are trimmed, and only the first '=' splits, which keeps the "b=c" in the
// URL whole.
INSTANTIATE_TEST_SUITE_P(
    Inference, SettingsAssignTest,
    testing::Values(
        InferCase{"ads.fill=true", "ads.fill", true},
        InferCase{"ads.fill=false", "ads.fill", false},
        InferCase{"Loading.timer=3", "Loading.timer", int64_t{3}},
        InferCase{"x=-7", "x", int64_t{-7}}, InferCase{"x=+5", "x", int64_t{5}},
        InferCase{"ads.latency=0.25", "ads.latency", 0.25}, InferCase{"x=1e3", "x", 1000.0},
        InferCase{"x=-.5", "x", -0.5}, InferCase{"x=hello", "x", std::string("hello")},
        InferCase{"x=True", "x", std::string("True")}, InferCase{"x=inf", "x", std::string("inf")},
        InferCase{"x=nan", "x", std::string("nan")},
        InferCase{"x=1.2.3", "x", std::string("1.2.3")},
        InferCase{"x=\"42\"", "x", std::string("42")},
        InferCase{"x='true'", "x", std::string("true")},
        InferCase{"x=\"a b\"", "x", std::string("a b")}, InferCase{"x=\"", "x", std::string("\"")},
        InferCase{"x=", "x", std::string()}, InferCase{"  x  =  12  ", "x", int64_t{12}},
        InferCase{"online.feed_base_url=https://h/a?b=c", "online.feed_base_url",
                  std::string("https://h/a?b=c")}));

TEST(SettingsTest, AssignRefusesMalformedText) {
  // The first has no '=', and the next two have nothing left as a key once the spaces are trimmed.
  for (const char* bad : {"display.width", "=5", "   = 5", ""}) {
    Settings s;
    std::string error;
    EXPECT_FALSE(s.assign(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_TRUE(s.keys().empty()) << bad;
  }
}

TEST(SettingsTest, AssignReadsAnExistingKeyAsItsType) {
  Settings s = loaded(R"(
[shell]
version = "1.0"
[ads]
latency = 0.5
fill = false
[display]
width = 1080
)");
  std::string error;
  // The key already holds a string, so the text stays "1.10"; inferred anew it would become the
  // number 1.1.
  ASSERT_TRUE(s.assign("shell.version=1.10", &error)) << error;
  EXPECT_EQ(s.get("shell.version"), SettingValue(std::string("1.10")));
  ASSERT_TRUE(s.assign("ads.latency=2", &error)) << error;
  EXPECT_EQ(s.get("ads.latency"), SettingValue(2.0));
  // For a key that holds a bool, 1 means true, where a new key would become an integer.
  ASSERT_TRUE(s.assign("ads.fill=1", &error)) << error;
  EXPECT_EQ(s.get("ads.fill"), SettingValue(true));
  // The quotes are taken off first, then 720 is read as an integer because the key holds one.
  ASSERT_TRUE(s.assign("display.width=\"720\"", &error)) << error;
  EXPECT_EQ(s.get("display.width"), SettingValue(int64_t{720}));

  // No value is bent to fit: 7.5 is not cut down to 7, and "yes" is no bool.
  for (const char* bad :
       {"display.width=wide", "display.width=7.5", "ads.fill=yes", "ads.latency=fast"}) {
    error.clear();
    EXPECT_FALSE(s.assign(bad, &error)) << bad;
    EXPECT_NE(error.find("expects"), std::string::npos) << error;
  }
  // These are the values from the four accepted assignments, so the refused ones left them alone.
  EXPECT_EQ(s.getInt("display.width", 0), 720);
  EXPECT_TRUE(s.getBool("ads.fill", false));
  EXPECT_DOUBLE_EQ(s.getFloat("ads.latency", 0), 2.0);
}

TEST(SettingsTest, GettersConvertOnlyWhereTheTypeAllows) {
  Settings s;
  s.set("b", true);
  s.set("zero", int64_t{0});
  s.set("one", int64_t{1});
  s.set("two", int64_t{2});
  s.set("f", 2.5);
  s.set("whole", 3.0);
  s.set("str", std::string("1"));

  EXPECT_TRUE(s.getBool("b", false));
  // The fallback is the opposite of the expected answer here, so the result must come from the
  // stored 0.
  EXPECT_FALSE(s.getBool("zero", true));
  EXPECT_TRUE(s.getBool("one", false));
  // Asked with both fallbacks, since 2 is neither true nor false and the caller's own value must
  // return each time.
  EXPECT_TRUE(s.getBool("two", true));
  EXPECT_FALSE(s.getBool("two", false));
  EXPECT_FALSE(s.getBool("str", false));
  EXPECT_TRUE(s.getBool("missing", true));

  EXPECT_EQ(s.getInt("two", -1), 2);
  // A float is not read as an integer even when it is whole, while an integer is read as a float
  // further down. Bools never turn into numbers, and the string "1" is not parsed.
  EXPECT_EQ(s.getInt("whole", -1), -1);
  EXPECT_EQ(s.getInt("b", -1), -1);
  EXPECT_EQ(s.getInt("str", -1), -1);

  EXPECT_DOUBLE_EQ(s.getFloat("f", -1), 2.5);
  EXPECT_DOUBLE_EQ(s.getFloat("two", -1), 2.0);
  EXPECT_DOUBLE_EQ(s.getFloat("b", -1), -1);
  EXPECT_DOUBLE_EQ(s.getFloat("str", -1), -1);

  EXPECT_EQ(s.getString("str", "d"), "1");
  // Text is the one form that bools, integers and floats all convert to.
  EXPECT_EQ(s.getString("b", "d"), "true");
  EXPECT_EQ(s.getString("two", "d"), "2");
  EXPECT_EQ(s.getString("f", "d"), "2.5");
  EXPECT_EQ(s.getString("missing", "d"), "d");
}

// Only what follows the last dot counts, in any letter case. "password.hint" is open because its
// last part is "hint", and "api.key" because "key" alone is not enough, while "api_key" and
// "ApiKey" within one part are secret.
TEST(SettingsTest, IsSecretLooksAtTheLastKeyPartOnly) {
  for (const char* secret :
       {"RateUs.password", "RateUs.mailPassword", "mail.PASSWORD", "online.api_key",
        "online.ApiKey", "online.token", "x.client_secret", "password"}) {
    EXPECT_TRUE(Settings::isSecret(secret)) << secret;
  }
  for (const char* open :
       {"RateUs.mailTo", "password.hint", "tokens_per_cat.count", "api.key", "display.width"}) {
    EXPECT_FALSE(Settings::isSecret(open)) << open;
  }
}

TEST(SettingsTest, SecretValuesNeverShowInDescribeOrErrors) {
  Settings s = loaded(kBase);
  const std::string secret = "hunter2-cat";
  s.set("RateUs.password", secret);
  s.set("online.api_key", secret);
  // An integer under a secret key, to show that hiding goes by the key and not by the type of the
  // value.
  s.set("online.pin_token", int64_t{4242});
  for (const std::string& key : s.keys()) {
    const std::string line = s.describe(key);
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find("4242"), std::string::npos) << line;
  }
  EXPECT_EQ(s.describe("RateUs.password"), "RateUs.password = ***");
  EXPECT_EQ(s.describe("RateUs.mailTo"), "RateUs.mailTo = \"crew@example.com\"");
  EXPECT_EQ(s.describe("display.width"), "display.width = 1080");
  EXPECT_EQ(s.describe("nothing.here"), "nothing.here = (unset)");

  std::string error;
  // The key holds an integer, so this text is refused, and the error must say so without quoting
  // what was given.
  EXPECT_FALSE(s.assign("online.pin_token=" + secret, &error));
  EXPECT_EQ(error.find(secret), std::string::npos) << error;
  // There is no '=' here, so the secret is run together with the key. The error for malformed text
  // must not repeat its input, or a mistyped assignment would show the secret.
  EXPECT_FALSE(s.assign("RateUs.password" + secret, &error));
  EXPECT_EQ(error.find(secret), std::string::npos) << error;
}

// Dots and dashes both become underscores, so different keys can share a variable: "a-b.c" and
// "a.b-c" both give CATCREW_A_B_C.
TEST(SettingsTest, EnvironmentNameUpperCasesAndReplacesSeparators) {
  EXPECT_EQ(Settings::environmentName("RateUs.password"), "CATCREW_RATEUS_PASSWORD");
  EXPECT_EQ(Settings::environmentName("online.feed_base_url"), "CATCREW_ONLINE_FEED_BASE_URL");
  EXPECT_EQ(Settings::environmentName("a-b.c2"), "CATCREW_A_B_C2");
}

TEST(SettingsTest, EnvironmentOverridesLoadedKeysKeepingTheirTypes) {
  Settings s = loaded(kBase);
  // Covers a string that looks like a number, an integer, a float given a word, a bool and a
  // variable whose key was not loaded.
  const std::map<std::string, std::string> env = {
      {"CATCREW_RATEUS_PASSWORD", "007"},          {"CATCREW_DISPLAY_WIDTH", "720"},
      {"CATCREW_DISPLAY_DEVICE_SCALE", "very"},    {"CATCREW_VELMORAMANAGER_TESTADS", "false"},
      {"CATCREW_ONLINE_TIME_URL", "https://time"},
  };
  const auto problems = s.applyEnvironment([&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });

  // The key holds a string, so the zeros stay; read as a number the value would be 7.
  EXPECT_EQ(s.get("RateUs.password"), SettingValue(std::string("007")));
  EXPECT_EQ(s.get("display.width"), SettingValue(int64_t{720}));
  EXPECT_FALSE(s.getBool("VelmoraManager.TESTADS", true));
  // "very" is no number, so the loaded value stays and the variable is reported as a problem.
  EXPECT_DOUBLE_EQ(s.getFloat("display.device_scale", 0), 2.625);
  // Variables only override keys that exist already. A lookup function can answer for a name but
  // cannot list the names that are set, so an unmatched variable adds no key and is not reported.
  EXPECT_FALSE(s.has("online.time_url"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("CATCREW_DISPLAY_DEVICE_SCALE"), std::string::npos) << problems[0];
  // The problem names the variable but does not quote its value, as that could be a secret.
  EXPECT_EQ(problems[0].find("very"), std::string::npos) << problems[0];
}

TEST(SettingsTest, EnvironmentDefaultsToTheProcessEnvironment) {
  Settings s = loaded(kBase);
  // Changes the real environment of the process, which applyEnvironment reads when it gets no
  // lookup function.
  ASSERT_EQ(setenv("CATCREW_RATEUS_MAILTO", "boss@example.com", 1), 0);
  EXPECT_TRUE(s.applyEnvironment().empty());
  // Removed straight after use so that later tests do not see it. The value is read only
  // afterwards, so Settings must by then hold a copy of its own.
  unsetenv("CATCREW_RATEUS_MAILTO");
  EXPECT_EQ(s.getString("RateUs.mailTo", ""), "boss@example.com");
}

TEST(SettingsTest, UnknownKeysAreTheOnesTheAppDoesNotKnow) {
  const Settings s = loaded(kBase);
  // The callback gets the whole dotted key, and the keys it turns down are listed in the order of
  // keys().
  const auto unknown =
      s.unknownKeys([](std::string_view key) { return key.starts_with("RateUs."); });
  EXPECT_EQ(unknown, (std::vector<std::string>{"VelmoraManager.TESTADS", "display.device_scale",
                                               "display.width", "top"}));
}

// Gives each test a fresh folder, deleted afterwards, for settings files with exactly the bytes
// the test wants.
class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = makeFreshDirectory("catcrew-settings");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is closed when its statement ends, so the returned path can go straight
  // to loadFile.
  fs::path write(const char* name, const std::string& contents) {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

  fs::path dir_;
};

TEST_F(SettingsFileTest, LoadsAFileAndNamesItInParseErrors) {
  Settings s;
  std::string error;
  ASSERT_TRUE(s.loadFile(write("good.toml", "[window]\nwidth = 600\n"), &error)) << error;
  EXPECT_EQ(s.getInt("window.width", 0), 600);

  const fs::path bad = write("bad.toml", "[window]\nwidth = 600\nheight = [1]\n");
  EXPECT_FALSE(s.loadFile(bad, &error));
  EXPECT_EQ(error.rfind(bad.string() + ":3:", 0), 0u) << error;
}

TEST_F(SettingsFileTest, RefusesAFileLargerThanOneMebibyte) {
  // Valid TOML all the way, so only the size can be the reason.
  std::string big = "[pad]\n";
  while (big.size() < 2 * 1024 * 1024) big += "# padding padding padding padding padding padding\n";
  const fs::path file = write("big.toml", big);
  Settings s;
  std::string error;
  // The text grows past 2 MiB, well over the limit, and the refusal has to name both the file and
  // the limit.
  EXPECT_FALSE(s.loadFile(file, &error));
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find("1 MiB"), std::string::npos) << error;

  std::string justFits = "[pad]\nx = 1\n";
  // Blank lines fill the text up to exactly kMaxFileBytes, so the limit itself is still allowed
  // and only a larger file is refused.
  justFits.resize(Settings::kMaxFileBytes, '\n');
  EXPECT_TRUE(s.loadFile(write("fits.toml", justFits), &error)) << error;
}

TEST_F(SettingsFileTest, AMissingFileOrAFolderIsAnErrorNamingIt) {
  Settings s;
  std::string error;
  const fs::path missing = dir_ / "missing.toml";
  EXPECT_FALSE(s.loadFile(missing, &error));
  EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
  // A folder exists at its path but cannot be read as a file, so it must give an error and not
  // pass as empty settings.
  EXPECT_FALSE(s.loadFile(dir_, &error));
  EXPECT_NE(error.find(dir_.string()), std::string::npos) << error;
  EXPECT_TRUE(s.keys().empty());
}

}  // namespace
}  // namespace cc
