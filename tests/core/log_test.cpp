/*
 * Tests the process-wide log: how lines reach the registered listeners, an optional file and
 * stderr. The level given to configure holds back lines on stderr alone; the file and the
 * listeners get every level, and several tests rely on that difference. The fixture hands each
 * test a fresh folder and a way to record lines into a vector, then takes its listeners away and
 * restores the default configuration. The level names and their parser are checked apart from it.
 */
#include "core/log.h"
#include "core/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cc {
namespace {

namespace fs = std::filesystem;

// The defaulted comparison lets a test compare whole vectors, so that one expectation covers
// level, text, order and number of lines.
struct Line {
  LogLevel level;
  std::string text;
  bool operator==(const Line&) const = default;
};

// The log is process-wide, so every test leaves it as the program starts: stderr only, warnings
// and up, no listeners of ours.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = makeFreshDirectory("catcrew-log");
    // A fatal failure in SetUp returns at once and gtest skips the test body, so the optional is
    // read only when it holds a folder.
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }

  void TearDown() override {
    // The recorded vectors are locals of the test body and are already gone here, so the listeners
    // that write to them have to go before another line is logged.
    for (int id : listenerIds_) log::removeListener(id);
    // Takes the log off its file before the folder holding that file is deleted.
    log::configure(std::nullopt, LogLevel::Warning);
    fs::remove_all(dir_);
  }

  // Records every line into `lines`, guarded because lines may come from any thread.
  int record(std::vector<Line>& lines) {
    // The listener keeps a reference to the caller's vector, which must therefore live as long as
    // lines can arrive. The text comes as a view, so it is copied into a string of its own.
    const int id = log::addListener([this, &lines](LogLevel level, std::string_view text) {
      const std::lock_guard lock(mutex_);
      lines.push_back({level, std::string(text)});
    });
    // Remembered for TearDown even if the test removes the listener earlier; removing an id twice
    // is allowed.
    listenerIds_.push_back(id);
    return id;
  }

  // A file that cannot be opened gives an empty string and no exception, so a search for expected
  // text then fails in the normal way.
  static std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path dir_;
  std::mutex mutex_;
  std::vector<int> listenerIds_;
};

TEST_F(LogTest, ListenersGetEveryLevelAndTheTextExactly) {
  std::vector<Line> lines;
  record(lines);
  // Braces and percent signs are text, not a format string for spdlog.
  log::info("cat {0} hired at %v 100%");
  // An empty text is still a line and must reach the listeners.
  log::warning("");
  log::error("store damaged:\n moved aside");
  // The view covers 3 characters of a longer literal and has no terminating NUL of its own. Code
  // that took its data() for a C string would log "cut here" and not "cut".
  log::write(LogLevel::Warning, std::string_view("cut here", 3));
  EXPECT_EQ(lines, (std::vector<Line>{{LogLevel::Info, "cat {0} hired at %v 100%"},
                                      {LogLevel::Warning, ""},
                                      {LogLevel::Error, "store damaged:\n moved aside"},
                                      {LogLevel::Warning, "cut"}}));
}

TEST_F(LogTest, RemovedListenerIsNotCalledAndOthersStillAre) {
  std::vector<Line> kept;
  std::vector<Line> removed;
  record(kept);
  const int id = record(removed);
  log::info("first");
  log::removeListener(id);
  // Removing an id again, or one that is not registered, must do nothing. That `kept` still gets
  // "second" shows that neither call hit another listener.
  log::removeListener(id);
  log::removeListener(12345);
  log::info("second");
  EXPECT_EQ(removed, (std::vector<Line>{{LogLevel::Info, "first"}}));
  EXPECT_EQ(kept, (std::vector<Line>{{LogLevel::Info, "first"}, {LogLevel::Info, "second"}}));
}

TEST_F(LogTest, FileGetsEveryLevelAndReconfiguringMovesToTheNewFile) {
  const fs::path first = dir_ / "first.log";
  const fs::path second = dir_ / "second.log";
  // The level is Error, yet the info and warning lines below are expected in the file.
  log::configure(first, LogLevel::Error);
  log::info("the crew arrived");
  log::warning("the ads are late");
  log::configure(second, LogLevel::Error);
  log::error("the store is damaged");

  const std::string firstText = readFile(first);
  EXPECT_NE(firstText.find("[info] the crew arrived"), std::string::npos) << firstText;
  EXPECT_NE(firstText.find("[warning] the ads are late"), std::string::npos) << firstText;
  EXPECT_EQ(firstText.find("the store is damaged"), std::string::npos) << firstText;
  const std::string secondText = readFile(second);
  EXPECT_NE(secondText.find("[error] the store is damaged"), std::string::npos) << secondText;
}

TEST_F(LogTest, AFileThatCannotOpenGivesOneWarningAndLoggingGoesOn) {
  std::vector<Line> lines;
  // Registered before configure, because the warning under test is logged by configure itself.
  record(lines);
  // A regular file where the log's folder should be: neither can be created.
  std::ofstream(dir_ / "taken");
  const fs::path unopenable = dir_ / "taken" / "catcrew.log";
  // The capture also has to start before configure, whose warning goes to stderr as well as to the
  // listeners.
  testing::internal::CaptureStderr();
  log::configure(unopenable, LogLevel::Warning);
  log::info("still here");
  const std::string err = testing::internal::GetCapturedStderr();

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Warning);
  EXPECT_NE(lines[0].text.find(unopenable.string()), std::string::npos) << lines[0].text;
  EXPECT_EQ(lines[1], (Line{LogLevel::Info, "still here"}));
  EXPECT_NE(err.find(unopenable.string()), std::string::npos) << err;
}

TEST_F(LogTest, TheLogFilesFoldersAreCreated) {
  const fs::path file = dir_ / "state" / "catcrew" / "catcrew.log";
  log::configure(file, LogLevel::Warning);
  // The file is read back while the log is still set to it, so the line has to be on disk by the
  // time the call returns.
  log::info("first run");
  EXPECT_NE(readFile(file).find("first run"), std::string::npos);
}

// The first two lines depend on the default level, Warning, which the fixture restores between
// tests. The whole captured text is compared, so a time stamp or any other extra output on stderr
// would fail it.
TEST_F(LogTest, StderrShowsOnlyLinesFromItsLevel) {
  testing::internal::CaptureStderr();
  log::info("quiet by default");
  log::warning("shown by default");
  log::configure(std::nullopt, LogLevel::Error);
  log::warning("hidden at error");
  log::error("shown at error");
  log::configure(std::nullopt, LogLevel::Info);
  log::info("shown at info");
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(err, "[warning] shown by default\n[error] shown at error\n[info] shown at info\n");
}

TEST_F(LogTest, LinesFromManyThreadsAllArriveWhole) {
  std::vector<Line> lines;
  record(lines);
  const fs::path file = dir_ / "threads.log";
  // Keeps the 4 * 200 = 800 info lines off stderr while the file and the listener still get them.
  log::configure(file, LogLevel::Error);
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i)
        log::info("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  // Once all threads are joined nothing else writes to `lines`, so it can be read below without
  // the mutex.
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // Each thread's lines keep their order and reach the listener and the file intact.
  std::vector<int> next(kThreads, 0);
  const std::string fileText = readFile(file);
  for (const Line& line : lines) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2) << line.text;
    // Checked with ASSERT because t is used as an index into `next` below.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    // next[t] is the number expected next from thread t. Lines of different threads may mix, but
    // within one thread they must count 0, 1, 2 and so on without a gap.
    EXPECT_EQ(i, next[t]++);
    EXPECT_NE(fileText.find("[info] " + line.text + "\n"), std::string::npos) << line.text;
  }
}

TEST(LogLevelTest, NamesRoundTrip) {
  for (LogLevel level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error}) {
    EXPECT_EQ(log::parseLevel(log::levelName(level)), level);
  }
  EXPECT_STREQ(log::levelName(LogLevel::Warning), "warning");
  // Parsing takes exact names only: a shortened name or another letter case gives no level, not a
  // nearest match.
  EXPECT_EQ(log::parseLevel("warn"), std::nullopt);
  EXPECT_EQ(log::parseLevel("Info"), std::nullopt);
}

}  // namespace
}  // namespace cc
