/*
 * Drives the static Analytics calls against a real AnalyticsSink and compares its two outputs, the
 * JSON-lines file and the trace records. The fixture collects trace lines and log messages above
 * Info under one mutex, because a dependency check's completion runs on a worker thread and may
 * send events from there. SetUp does not create the sink. A test calls start() itself, so it can
 * first prepare the file path, or leave the sink out to see what the calls do without one.
 */
#include "core/paths.h"
#include "services/analytics_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/trace.h"
#include "engine/runtime.h"
#include "platform/analytics.h"

namespace cc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A sink writing into a fresh folder, with the trace and the log's warnings captured.
class AnalyticsSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without its
    // own folder.
    auto dir = makeFreshDirectory("catcrew-analytics");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // Nothing in the fixture creates the data folder, so tests that read lines back also depend on
    // the parent folder being made for them.
    file_ = dir_ / "data" / "analytics.jsonl";
    trace_.setSink([this](std::string_view line) {
      const std::lock_guard lock(mutex_);
      // The view is copied into a string, so the stored line does not depend on the trace's buffer
      // after the call.
      traced_.emplace_back(line);
    });
    runtime_.setTrace(&trace_);
    listener_ = log::addListener([this](LogLevel level, std::string_view text) {
      const std::lock_guard lock(mutex_);
      // Info messages are skipped, so the sizes that tests compare count only warnings and worse.
      if (level != LogLevel::Info) logged_.emplace_back(text);
    });
  }

  void TearDown() override {
    // The sink goes first: ending it still runs waiting completions, which may log, so the
    // listener must be in place until then. The listener captures this and has to be removed
    // before the fixture dies, and the folder is deleted once the sink has let go of its file.
    sink_.reset();
    log::removeListener(listener_);
    fs::remove_all(dir_);
  }

  // emplace destroys a sink that is already there before it builds the next one, so two never hold
  // the file together.
  void start() { sink_.emplace(file_); }

  std::vector<std::string> fileLines() const {
    std::vector<std::string> lines;
    // Opened anew on each call, so it sees only what has really reached the file. A missing file
    // yields no lines rather than an error, which lets tests treat "never written" as empty.
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The analytics records, without `t` and `frame`.
  std::vector<json> records() {
    const std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const std::string& line : traced_) {
      // parse throws on a line that is not JSON, so a malformed trace line fails the test instead
      // of being passed over.
      json record = json::parse(line);
      if (record["kind"] != "analytics") continue;
      // These two fields depend on when the record was made; without them whole records can be
      // compared for equality.
      record.erase("t");
      record.erase("frame");
      out.push_back(record);
    }
    return out;
  }

  std::vector<std::string> logged() {
    const std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so callers can index it while a worker goes on logging.
    return logged_;
  }

  fs::path dir_, file_;
  Runtime runtime_;
  Trace trace_;
  std::mutex mutex_;
  std::vector<std::string> traced_, logged_;
  int listener_ = 0;
  // Declared last and therefore destroyed first, while the trace, the runtime and the captured
  // lines still exist.
  std::optional<AnalyticsSink> sink_;
};

// Covers the overloads: a name alone, one integer parameter, one text parameter, a parameter list,
// and a user property.
TEST_F(AnalyticsSinkTest, EveryCallFormIsOneFileLineAndOneTraceRecord) {
  start();
  Analytics::LogEvent("level_start");
  Analytics::LogEvent("ad_item_unlocked", "item", int64_t{3});
  Analytics::LogEvent("RewardedX3", "RewardedX3", "RewardedX3");
  // The names are out of alphabetical order to show that the file keeps the order of the call. The
  // number -9000000000 does not fit in 32 bits, so it would come out wrong if it were narrowed on
  // the way. An empty text is a valid value.
  Analytics::LogEvent("mixed", {{"zeta", "z"}, {"alpha", int64_t{-9000000000}}, {"mid", ""}});
  Analytics::SetUserProperty("current_level", "4");

  // Compared as text, so key order, spacing and number format all count here.
  EXPECT_EQ(fileLines(), (std::vector<std::string>{
                             R"({"event":"level_start","params":{}})",
                             R"({"event":"ad_item_unlocked","params":{"item":3}})",
                             R"({"event":"RewardedX3","params":{"RewardedX3":"RewardedX3"}})",
                             R"({"event":"mixed","params":{"zeta":"z","alpha":-9000000000,"mid":""}})",
                             R"({"user_property":"current_level","value":"4"})",
                         }));
  // Compared as parsed JSON, where key order does not matter, unlike the file check above.
  EXPECT_EQ(records(), (std::vector<json>{
                           {{"kind", "analytics"}, {"event", "level_start"}, {"params", json::object()}},
                           {{"kind", "analytics"}, {"event", "ad_item_unlocked"}, {"params", {{"item", 3}}}},
                           {{"kind", "analytics"},
                            {"event", "RewardedX3"},
                            {"params", {{"RewardedX3", "RewardedX3"}}}},
                           {{"kind", "analytics"},
                            {"event", "mixed"},
                            {"params", {{"zeta", "z"}, {"alpha", -9000000000}, {"mid", ""}}}},
                           {{"kind", "analytics"}, {"user_property", "current_level"}, {"value", "4"}},
                       }));
  EXPECT_TRUE(logged().empty());
}

TEST_F(AnalyticsSinkTest, LinesReachTheFileAtOnceAndLaterSinksAppend) {
  start();
  Analytics::LogEvent("first");
  // Read while the sink still holds the file: a killed process must have left this line behind.
  EXPECT_EQ(fileLines().size(), 1u);
  // Ending the sink and starting another on the same path must add to the file; opening it with
  // truncation would lose "first".
  sink_.reset();
  start();
  Analytics::LogEvent("second");
  EXPECT_EQ(fileLines(), (std::vector<std::string>{R"({"event":"first","params":{}})",
                                                   R"({"event":"second","params":{}})"}));
}

TEST_F(AnalyticsSinkTest, BadEventNamesAreDroppedWithAWarning) {
  start();
  // Forty characters is the longest event name accepted; adding one more letter makes it a bad
  // name.
  const std::string longest(40, 'a');
  // The last case gives its length explicitly: built from the literal alone, the string would end
  // at the zero byte and become the valid name "nul".
  for (const std::string& bad : {std::string(), std::string("1st"), std::string("_x"), std::string("has space"),
                                 std::string("dash-ed"), std::string("caf\xC3\xA9"), longest + "b",
                                 std::string("nul\0l", 5)}) {
    SCOPED_TRACE(bad);
    // Counted anew for every name, so each must cause exactly one warning, and its valid "item"
    // parameter must not add another.
    const size_t warnings = logged().size();
    Analytics::LogEvent(bad, "item", int64_t{1});
    EXPECT_EQ(logged().size(), warnings + 1);
  }
  EXPECT_TRUE(fileLines().empty());
  EXPECT_TRUE(records().empty());

  // The accepted edges: a single letter, an uppercase start followed by an underscore and a digit,
  // and exactly forty characters.
  for (const std::string& good : {std::string("a"), std::string("Z_9"), longest}) Analytics::LogEvent(good);
  EXPECT_EQ(fileLines().size(), 3u);
  // Still the eight warnings from the eight bad names, so the good ones added none.
  EXPECT_EQ(logged().size(), 8u);
}

TEST_F(AnalyticsSinkTest, ABadParameterIsDroppedAndTheEventKept) {
  start();
  // Only "2nd" is refused, for its leading digit. It sits between two good parameters, so the
  // result shows that those after it are still taken.
  Analytics::LogEvent("reward", {{"item", int64_t{2}}, {"2nd", "x"}, {"ok_name", "y"}});
  EXPECT_EQ(fileLines(), (std::vector<std::string>{R"({"event":"reward","params":{"item":2,"ok_name":"y"}})"}));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_NE(logged()[0].find("2nd"), std::string::npos) << logged()[0];
}

TEST_F(AnalyticsSinkTest, ParametersBeyondTheLimitAreDropped) {
  start();
  std::vector<AnalyticsParameter> many;
  // Makes p0 to p26, which is 27 parameters. The first 25, p0 to p24, are kept, and p25 and p26
  // cost one warning each, hence the two expected below.
  for (int i = 0; i < 27; ++i) many.push_back({"p" + std::to_string(i), int64_t{i}});
  Analytics::LogEvent("crowded", many);
  const json line = json::parse(fileLines().at(0));
  EXPECT_EQ(line["params"].size(), Analytics::kMaxParameters);
  EXPECT_TRUE(line["params"].contains("p24"));
  EXPECT_FALSE(line["params"].contains("p25"));
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(AnalyticsSinkTest, UserPropertiesFollowTheirOwnLimits) {
  start();
  Analytics::SetUserProperty(std::string(25, 'u'), "dropped");
  // A name of 24 characters is accepted where 25 was not. The 40-character value is cut to 36
  // without a warning, so the only message logged is the one for the dropped name.
  Analytics::SetUserProperty(std::string(24, 'u'), std::string(40, 'v'));
  EXPECT_EQ(logged().size(), 1u);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["value"], std::string(36, 'v'));
}

TEST_F(AnalyticsSinkTest, LongTextValuesAreCutAtACharacterBoundary) {
  start();
  // 99 letters and a two-byte "é" make 100 characters; the "!" after them goes.
  const std::string accented = std::string(99, 'a') + "\xC3\xA9!";
  // "accented" is 101 characters in 102 bytes. Cutting by characters keeps 101 bytes; cutting at
  // byte 100 would split the two-byte letter.
  Analytics::LogEvent("cut", {{"plain", std::string(150, 'x')}, {"accented", accented}, {"raw", "ok\xFF"}});
  const json params = json::parse(fileLines().at(0))["params"];
  EXPECT_EQ(params["plain"], std::string(100, 'x'));
  EXPECT_EQ(params["accented"], std::string(99, 'a') + "\xC3\xA9");
  // Bytes that are not UTF-8 must not cost the whole line.
  EXPECT_EQ(params["raw"], "ok\xEF\xBF\xBD");
}

TEST_F(AnalyticsSinkTest, AnUnwritableFileWarnsOnceAndTheTraceGoesOn) {
  fs::create_directories(file_);  // a folder where the file should be
  start();
  Analytics::LogEvent("one");
  Analytics::LogEvent("two");
  // Two events fail to reach the file but give one warning, while both still arrive in the trace.
  EXPECT_EQ(logged().size(), 1u);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(AnalyticsSinkTest, WithoutASinkCallsDoNothing) {
  Analytics::LogEvent("nobody_listens");
  Analytics::SetUserProperty("current_level", "1");
  bool called = false;
  // The completion is not kept for a later sink either way the test looks at it: it has not run
  // when the call returns, and no sink is started afterwards.
  Analytics::CheckAndFixDependenciesAsync([&](std::string) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(AnalyticsSink::current(), nullptr);
}

TEST_F(AnalyticsSinkTest, TheDependencyCheckAnswersOnItsOwnThread) {
  start();
  std::promise<std::pair<std::string, std::thread::id>> answer;
  Analytics::CheckAndFixDependenciesAsync([&](std::string status) {
    // The completion may send events itself, from the worker.
    Analytics::LogEvent("analytics_ready");
    answer.set_value({status, std::this_thread::get_id()});
  });
  // get() blocks until the worker has answered. The event is sent before set_value, so its line is
  // already in the file when it is read below.
  const auto [status, thread] = answer.get_future().get();
  EXPECT_EQ(status, "available");
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(fileLines(), (std::vector<std::string>{R"({"event":"analytics_ready","params":{}})"}));
}

TEST_F(AnalyticsSinkTest, ChecksStillWaitingAreAnsweredBeforeTheSinkEnds) {
  start();
  std::mutex m;
  std::vector<std::string> statuses;
  // An exception from a completion must stay on the worker as a logged message; the three checks
  // queued behind it still get their answers.
  Analytics::CheckAndFixDependenciesAsync([](std::string) { throw std::runtime_error("boom"); });
  for (int i = 0; i < 3; ++i)
    Analytics::CheckAndFixDependenciesAsync([&](std::string status) {
      const std::lock_guard lock(m);
      statuses.push_back(status);
    });
  // Destroying the sink waits for the queued completions, so statuses can be read below without
  // taking the lock.
  sink_.reset();
  // Round brackets choose the constructor that makes three copies of "available".
  EXPECT_EQ(statuses, (std::vector<std::string>(3, "available")));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_NE(logged()[0].find("boom"), std::string::npos);
}

}  // namespace
}  // namespace cc
