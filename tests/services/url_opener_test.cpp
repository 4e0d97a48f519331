/*
 * Checks which addresses the game hands to the desktop, and in what form. The PlanOpenUrl tests
 * call the planner directly and compare its decision, target and reason. The UrlOpenerTest cases
 * go through AppInfo::OpenURL and watch trace records, warnings and launches through recording
 * hooks, while RealDesktopTest starts real processes from scripts placed first on PATH. Both
 * fixtures change process-wide state such as the headless flag and the desktop hooks, so their
 * TearDown must put it back: the next test counts on starting headless.
 */
#include "core/paths.h"
#include "services/url_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/trace.h"
#include "engine/runtime.h"
#include "platform/application.h"

namespace cc {
namespace {

using nlohmann::json;

// The address is a std::string so that a case can hold a NUL byte in the middle, which a plain C
// string would cut short.
struct PlanCase {
  std::string url;
  UrlDecision decision;
  std::string expected;  // the target when opened, a piece of the reason when refused
};

TEST(PlanOpenUrl, OpensOnlyWebAndStoreAddresses) {
  const UrlOpenerConfig withStore{.hasMarketHandler = true};
  const std::vector<PlanCase> cases = {
      {"https://www.instagram.com/catcrew/", UrlDecision::Open, "https://www.instagram.com/catcrew/"},
      {"http://example.com", UrlDecision::Open, "http://example.com"},
      {"HTTPS://Example.com/Path?Q=1#F", UrlDecision::Open, "https://Example.com/Path?Q=1#F"},
      {"hTTp://x.y/%20ok", UrlDecision::Open, "http://x.y/%20ok"},
      {"https://caf\xC3\xA9.fr/", UrlDecision::Open, "https://caf\xC3\xA9.fr/"},
      {"market://details?id=com.catcrew.game", UrlDecision::Open, "market://details?id=com.catcrew.game"},
      {"MARKET://details?id=A_b.9", UrlDecision::Open, "market://details?id=A_b.9"},
      {"", UrlDecision::Refuse, "empty"},
      {"-x", UrlDecision::Refuse, "\"-\""},
      {"--help", UrlDecision::Refuse, "\"-\""},
      {"file:///etc/passwd", UrlDecision::Refuse, "\"file\""},
      {"javascript:alert(1)", UrlDecision::Refuse, "\"javascript\""},
      {"mailto:cats@example.com", UrlDecision::Refuse, "\"mailto\""},
      {"www.example.com", UrlDecision::Refuse, "no scheme"},
      {"1http://x", UrlDecision::Refuse, "no scheme"},
      {"ht_tp://x", UrlDecision::Refuse, "no scheme"},
      {"https://a b", UrlDecision::Refuse, "white space"},
      {"https://a\tb", UrlDecision::Refuse, "control"},
      {"https://a\nb", UrlDecision::Refuse, "control"},
      {"https://a\rb", UrlDecision::Refuse, "control"},
      {std::string("https://a\0b", 11), UrlDecision::Refuse, "control"},
      {"https://a\x7F", UrlDecision::Refuse, "control"},
      {"https://a\xC2\x85", UrlDecision::Refuse, "control"},
      {"https://a\xC2\xA0z", UrlDecision::Refuse, "white space"},
      {"https://a\xE2\x80\xA8z", UrlDecision::Refuse, "white space"},
      {"https://a\xE3\x80\x80z", UrlDecision::Refuse, "white space"},
      {"https:example.com", UrlDecision::Refuse, "host"},
      {"https:///etc/passwd", UrlDecision::Refuse, "host"},
      {"https://", UrlDecision::Refuse, "host"},
      {"market://details?id=", UrlDecision::Refuse, "app id"},
      {"market://details?id=com.x&referrer=y", UrlDecision::Refuse, "app id"},
      {"market://details?id=com/../x", UrlDecision::Refuse, "app id"},
      {"market://search?q=cats", UrlDecision::Refuse, "store page"},
      {"market:details?id=com.x", UrlDecision::Refuse, "store page"},
  };
  for (const PlanCase& c : cases) {
    // Dumping as JSON escapes tabs, line breaks and NUL, so the failing case stays readable. The
    // replace handler keeps dump from throwing on a case that is not valid UTF-8.
    SCOPED_TRACE(json(c.url).dump(-1, ' ', false, json::error_handler_t::replace));
    const UrlPlan plan = planOpenUrl(c.url, withStore);
    ASSERT_EQ(plan.decision, c.decision) << plan.reason;
    // Exactly one of target and reason is filled, so a caller can never mistake a refused address
    // for one to start.
    if (c.decision == UrlDecision::Open) {
      EXPECT_EQ(plan.target, c.expected);
      EXPECT_TRUE(plan.reason.empty());
    } else {
      EXPECT_NE(plan.reason.find(c.expected), std::string::npos) << plan.reason;
      EXPECT_TRUE(plan.target.empty());
    }
  }
}

TEST(PlanOpenUrl, TheLengthLimitIsInBytes) {
  const std::string head = "https://example.com/";
  // The head is 20 bytes, so with a limit of 2048 this adds 2028 letters and lands exactly on the
  // longest accepted length; one more byte is refused.
  const std::string longest = head + std::string(kMaxUrlLength - head.size(), 'a');
  EXPECT_EQ(planOpenUrl(longest, {}).decision, UrlDecision::Open);
  const UrlPlan tooLong = planOpenUrl(longest + "a", {});
  EXPECT_EQ(tooLong.decision, UrlDecision::Refuse);
  // The number is spelled out here, so a change of kMaxUrlLength needs a change here too.
  EXPECT_NE(tooLong.reason.find("2048"), std::string::npos);
}

TEST(PlanOpenUrl, AStoreAddressWithoutAStoreAppGoesToTheWebPage) {
  EXPECT_EQ(planOpenUrl("market://details?id=com.catcrew.game", {}).target,
            "https://play.google.com/store/apps/details?id=com.catcrew.game");
  const UrlOpenerConfig own{.storeWebUrl = "https://store.example/app/"};
  EXPECT_EQ(planOpenUrl("Market://details?id=com.x", own).target, "https://store.example/app/com.x");
  // The bad id is refused before any fallback is made of it.
  EXPECT_EQ(planOpenUrl("market://details?id=a b", own).decision, UrlDecision::Refuse);
  for (const std::string bad : {"", "file:///tmp/", "market://details?id=", "-https://x/", "javascript:"}) {
    SCOPED_TRACE(bad);
    const UrlPlan plan = planOpenUrl("market://details?id=com.x", {.storeWebUrl = bad});
    EXPECT_EQ(plan.decision, UrlDecision::Refuse);
    EXPECT_NE(plan.reason.find("store web page"), std::string::npos) << plan.reason;
  }
}

// The process-wide opener with the trace and the log captured and a desktop that only records.
class UrlOpenerTest : public testing::Test {
 protected:
  void SetUp() override {
    trace_.setSink([this](std::string_view line) {
      json record = json::parse(line);
      // On a non-const json object a missing key reads as null, so a record without a kind is
      // dropped here as well.
      if (record["kind"] != "open_url") return;
      // Without these two fields a record can be compared whole against a literal.
      record.erase("t");
      record.erase("frame");
      records_.push_back(record);
    });
    runtime_.setTrace(&trace_);
    listener_ = log::addListener([this](LogLevel level, std::string_view text) {
      const std::lock_guard lock(mutex_);
      if (level == LogLevel::Warning) warnings_.emplace_back(text);
    });
    // The hooks read storeApp_ and launchWorks_ when they are called, so a test may change them
    // after SetUp, as long as it does so before OpenURL.
    UrlOpener::setDesktop({.hasMarketHandler =
                               [this] {
                                 ++probes_;
                                 return storeApp_;
                               },
                           .launch =
                               [this](const std::vector<std::string>& argv) {
                                 launched_.push_back(argv);
                                 return launchWorks_;
                               }});
  }

  void TearDown() override {
    // The listener holds a pointer to this fixture and must be gone before the fixture is
    // destroyed.
    log::removeListener(listener_);
    UrlOpener::setHeadless(true);
    UrlOpener::setStoreWebUrl({});
    // An empty desktop drops the hooks that point into this fixture and brings back the real
    // desktop side.
    UrlOpener::setDesktop({});
  }

  Runtime runtime_;
  Trace trace_;
  std::vector<json> records_;
  std::mutex mutex_;
  std::vector<std::string> warnings_;
  int listener_ = 0;
  int probes_ = 0;
  bool storeApp_ = true;
  bool launchWorks_ = true;
  std::vector<std::vector<std::string>> launched_;
};

TEST_F(UrlOpenerTest, HeadlessRunsOnlyTraceAndNeverAskTheDesktop) {
  ASSERT_TRUE(UrlOpener::headless());
  AppInfo::OpenURL("https://www.facebook.com/catcrew");
  AppInfo::OpenURL("market://details?id=com.catcrew.game");
  UrlOpener::setStoreWebUrl("https://store.example/?app=");
  AppInfo::OpenURL("market://details?id=com.catcrew.game");
  EXPECT_EQ(records_, (std::vector<json>{
                          {{"kind", "open_url"}, {"url", "https://www.facebook.com/catcrew"}},
                          {{"kind", "open_url"},
                           {"url", "market://details?id=com.catcrew.game"},
                           {"target", "https://play.google.com/store/apps/details?id=com.catcrew.game"}},
                          {{"kind", "open_url"},
                           {"url", "market://details?id=com.catcrew.game"},
                           {"target", "https://store.example/?app=com.catcrew.game"}},
                      }));
  // Headless, a store address becomes the web page without a probe, so the trace does not depend
  // on what the machine has installed.
  EXPECT_EQ(probes_, 0);
  EXPECT_TRUE(launched_.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(UrlOpenerTest, ARefusedAddressIsLoggedTracedAndNeverStarted) {
  // With headless off, the empty launch list below is due to the refusal and not to the mode.
  UrlOpener::setHeadless(false);
  AppInfo::OpenURL("file:///etc/passwd");
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0]["url"], "file:///etc/passwd");
  EXPECT_EQ(records_[0]["refused"], true);
  EXPECT_EQ(records_[0]["reason"], "scheme \"file\" is not opened");
  EXPECT_EQ(warnings_, (std::vector<std::string>{"Refused to open address: scheme \"file\" is not opened"}));
  EXPECT_TRUE(launched_.empty());
}

TEST_F(UrlOpenerTest, TheWindowStartsTheOpenerWithTheAddressAsOneArgument) {
  UrlOpener::setHeadless(false);
  // The characters ; & | $ ( ) mean something to a shell; here they must stay inside a single
  // argument.
  AppInfo::OpenURL("HTTPS://example.com/a;b&c|d$(e)");
  AppInfo::OpenURL("market://details?id=com.catcrew.game");
  AppInfo::OpenURL("market://details?id=com.other");
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{
                           {"xdg-open", "https://example.com/a;b&c|d$(e)"},
                           {"xdg-open", "market://details?id=com.catcrew.game"},
                           {"xdg-open", "market://details?id=com.other"},
                       }));
  EXPECT_EQ(probes_, 1);  // asked once, when the first store address came
  EXPECT_EQ(records_[0]["target"], "https://example.com/a;b&c|d$(e)");
  // The store app exists and the scheme is already lowercase, so nothing changed and no target is
  // recorded; the first address has one because HTTPS was lowercased.
  EXPECT_FALSE(records_[1].contains("target"));
}

TEST_F(UrlOpenerTest, WithoutAStoreAppTheWindowOpensTheWebPage) {
  // Another test gets the opposite answer from the same process-wide opener, so a remembered probe
  // result must not outlive the desktop it came from.
  storeApp_ = false;
  UrlOpener::setHeadless(false);
  AppInfo::OpenURL("market://details?id=com.catcrew.game");
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{
                           {"xdg-open", "https://play.google.com/store/apps/details?id=com.catcrew.game"}}));
}

TEST_F(UrlOpenerTest, AnOpenerThatCannotStartIsAWarning) {
  launchWorks_ = false;
  UrlOpener::setHeadless(false);
  AppInfo::OpenURL("https://example.com");
  // A failed start is tried once, without a retry, and the request is still traced.
  EXPECT_EQ(launched_.size(), 1u);
  EXPECT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(records_.size(), 1u);
}

// The real desktop side, with stand-ins for xdg-mime and xdg-open first on PATH: the stand-in
// opener writes the arguments it got into a pipe, one a line.
class RealDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = makeFreshDirectory("catcrew-opener");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    fifo_ = dir_ / "argv";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    script("xdg-mime", "echo store-app.desktop\n");
    // printf repeats its format for each argument, so one argument gives "1", a line break, then
    // the address. Opening the pipe for writing blocks the script until opened() has the reading
    // end. The path sits in single quotes and so must not contain one.
    script("xdg-open", "printf '%s\\n' \"$#\" \"$@\" > '" + fifo_.string() + "'\n");
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    UrlOpener::setDesktop({});
    UrlOpener::setHeadless(false);
  }

  void TearDown() override {
    UrlOpener::setHeadless(true);
    setenv("PATH", oldPath_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

  void script(const std::string& name, const std::string& body) {
    const auto file = dir_ / name;
    // The temporary stream closes the file at the end of this statement; a script still open for
    // writing could not be executed.
    std::ofstream(file) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  // What the stand-in opener got; empty when it wrote nothing within ten seconds (a failure
  // guard only: the pipe answers as soon as the opener has run).
  std::string opened() {
    // Without O_NONBLOCK this open would hang for good if no opener ever came to write.
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    pollfd p{fd, POLLIN, 0};
    // Waiting comes before reading because a read with no writer connected returns 0 at once and
    // would look like the end. Once the writer closes, poll wakes again, read returns 0 and the
    // loop ends. The ten seconds apply to each wait.
    while (poll(&p, 1, 10000) > 0) {
      char buf[256];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
  }

  std::filesystem::path dir_, fifo_;
  std::string oldPath_;
};

TEST_F(RealDesktopTest, TheOpenerGetsTheAddressAsOneArgumentAndIsNotLeftAZombie) {
  // Were this passed through a shell, the $(...) part would create a file named x in the working
  // directory, which the last check looks for.
  AppInfo::OpenURL("https://example.com/a;b&c|d$(touch${IFS}x)`id`'\"");
  EXPECT_EQ(opened(), "1\nhttps://example.com/a;b&c|d$(touch${IFS}x)`id`'\"\n");
  // The opener was handed to init: nothing of ours is left to reap.
  errno = 0;
  // WNOHANG returns 0 for a child still running and its pid for a finished one; -1 with ECHILD
  // means this process has no children at all. Clearing errno first keeps an old value from
  // passing the check.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(RealDesktopTest, AStoreAppFoundByXdgMimeGetsTheMarketAddress) {
  AppInfo::OpenURL("market://details?id=com.catcrew.game");
  // The lookup runs the xdg-mime script, and the name it prints counts as a store app, so the
  // address keeps its market scheme instead of becoming the web page.
  EXPECT_EQ(opened(), "1\nmarket://details?id=com.catcrew.game\n");
}

}  // namespace
}  // namespace cc
