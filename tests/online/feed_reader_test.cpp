// The feed reader and the time texts on hostile input: what is read, what is refused, and no
// exception, crash or runaway memory on the way.

#include <gtest/gtest.h>

#include "online/daily_reward.h"
#include "online/json_helper.h"
#include "online/time_manager.h"

namespace cc {
namespace {

// A feed that can't be read gives an empty optional, while a readable one without entries gives an
// empty vector, so the table keeps -1 apart from 0.
TEST(JsonHelper, ReadsTheItemsArrayByMemberNameAndRefusesWhatIsNotAFeed) {
  struct Case {
    const char* what;
    std::string text;
    int entries;  // -1: refused
  };
  // The brackets balance, so depth alone is the reason to refuse this text: 200,000 arrays inside
  // one another.
  const std::string deep = "{\"Items\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  // Too many entries don't spoil a feed: of these 1000, exactly kMaxItems are expected back, so
  // the limit must not exceed 1000.
  std::string many = "{\"Items\":[";
  for (int i = 0; i < 1000; ++i) many += std::string(i ? "," : "") + "{\"name\":\"n\"}";
  many += "]}";
  const Case cases[] = {
      {"two apps", R"({"Items":[{"icon":"i1","link":"l1","name":"n1"},{"icon":"i2","link":"l2","name":"n2"}]})", 2},
      {"an empty list", R"({"Items":[]})", 0},
      {"a bare array", R"([{"icon":"i","link":"l","name":"n"}])", -1},
      {"no Items member", R"({"items":[]})", -1},
      {"Items not an array", R"({"Items":{"icon":"i"}})", -1},
      {"cut short", R"({"Items":[{"icon":"i",)", -1},
      {"not JSON at all", "<html>502 Bad Gateway</html>", -1},
      {"empty text", "", -1},
      {"nested deeper than a feed", deep, -1},
      {"far too many entries", many, static_cast<int>(JsonHelper::kMaxItems)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::vector<AppData>> data = JsonHelper::FromJson<AppData>(c.text);
    if (c.entries < 0) {
      EXPECT_FALSE(data.has_value());
    } else {
      ASSERT_TRUE(data.has_value());
      EXPECT_EQ(data->size(), static_cast<size_t>(c.entries));
    }
  }
  // Relies on the two-app case staying first in the table.
  auto two = JsonHelper::FromJson<AppData>(cases[0].text);
  EXPECT_EQ((*two)[1].icon, "i2");
  EXPECT_EQ((*two)[1].link, "l2");
  EXPECT_EQ((*two)[1].name, "n2");
}

TEST(JsonHelper, AMemberOfTheWrongTypeOrSizeReadsAsAbsentAndOthersAreIgnored) {
  // The name is one byte over the limit, so it must read as empty rather than be cut to fit.
  auto data = JsonHelper::FromJson<AppData>(
      R"({"Items":[{"icon":5,"link":["x"],"name":")" + std::string(JsonHelper::kMaxMemberBytes + 1, 'N') +
      R"(","extra":{"deep":[1,2]}}, "text", null, {"icon":"i","link":"l","name":"ok","other":1}], "more":true})");
  ASSERT_TRUE(data.has_value());
  // The string and the null in the array still count as entries with empty members, which is why
  // the valid app is at index 3.
  ASSERT_EQ(data->size(), 4u);
  EXPECT_EQ((*data)[0].icon, "");
  EXPECT_EQ((*data)[0].link, "");
  EXPECT_EQ((*data)[0].name, "");
  EXPECT_EQ((*data)[1].name, "");
  EXPECT_EQ((*data)[3].name, "ok");
}

TEST(TimeTexts, ServerDatesAndTimesOfDayAreReadStrictly) {
  // The date becomes one number, year * 10000 + month * 100 + day: 2024, 3 and 7 give 20240307.
  // Text after a further dash is ignored, yet a trailing space after the day is refused below.
  EXPECT_EQ(TimeManager::ParseDate("2024-03-07"), 20240307);
  EXPECT_EQ(TimeManager::ParseDate("2024-03-07-extra"), 20240307);
  EXPECT_EQ(TimeManager::ParseTimeOfDay("14:05:33"), 14 * 3600 + 5 * 60 + 33);
  EXPECT_EQ(TimeManager::ParseTimeOfDay("0:0:0"), 0);
  for (const char* bad : {"", "2024-03", "2024--07", "2024-03-aa", "99999-999-999", "-2024-03-07", "2024-03-07 "})
    EXPECT_FALSE(TimeManager::ParseDate(bad)) << bad;
  // Hours stop at 23, minutes and seconds at 59, and a fourth field is refused, unlike the extra
  // text after a date.
  for (const char* bad : {"", "14:05", "24:00:00", "14:60:00", "14:00:60", "14:00:00:00", "a:b:c", "-1:00:00", "140:0:0"})
    EXPECT_FALSE(TimeManager::ParseTimeOfDay(bad)) << bad;
}

TEST(TimeTexts, TheCountdownShowsMinutesAndSecondsWithoutTheHours) {
  DailyReward gift;
  struct Case {
    double seconds;
    const char* text;
  };
  // 3725 s is 1 h 2 min 5 s and shows as 02:05. Fractions are dropped, not rounded, so 8999.98
  // stays at 29:59. A negative time keeps its sign in both parts: -61 gives -1 minute and -1
  // second.
  for (Case c : {Case{3725, "02:05"}, Case{9000, "30:00"}, Case{8999.98, "29:59"}, Case{59.9, "00:59"},
                 Case{0, "00:00"}, Case{-61, "-01:-01"}}) {
    EXPECT_EQ(gift.GetRemainingTime(c.seconds), c.text) << c.seconds;
    // The call also leaves its text in Timeformat, which must match the returned one after each
    // call on the same object.
    EXPECT_EQ(gift.Timeformat, c.text);
  }
}

}  // namespace
}  // namespace cc
