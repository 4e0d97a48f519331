#include "core/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime.h"

namespace cc {
namespace {

using nlohmann::json;

// A worker thread (the ads SDK's, the mail sender's) stamps its records with the clock the
// runtime published, never a torn pair: while the main thread runs frames, every record's time
// is the time of the frame it names.
TEST(TraceClock, RecordsFromAnotherThreadCarryTheFrameTheyHappenIn) {
  Trace trace;
  std::vector<std::string> lines;
  std::atomic<int> written{0};
  trace.setSink([&](std::string_view line) {
    lines.emplace_back(line);
    ++written;
  });
  Runtime rt;
  rt.setTrace(&trace);
  rt.frame(0.25);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) TraceRecord("log").add("text", "from the worker").emit();
  });
  // Frames go on until the worker has written a good many records in between them.
  for (int i = 0; i < 1000000 && written.load() < 5000; ++i) rt.frame(0.25);
  done = true;
  worker.join();
  rt.setTrace(nullptr);

  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    const json record = json::parse(line);
    EXPECT_DOUBLE_EQ(record["t"].get<double>(), 0.25 * record["frame"].get<double>()) << line;
  }
}

TEST(TraceClock, WithoutARuntimeRecordsGoNowhereAndTheClockIsZero) {
  {
    Trace trace;
    std::vector<std::string> lines;
    trace.setSink([&](std::string_view line) { lines.emplace_back(line); });
    Runtime rt;
    rt.setTrace(&trace);
    rt.frame(1.0);
    TraceRecord("log").emit();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(json::parse(lines[0])["frame"], 1);
  }
  EXPECT_EQ(trace::current(), nullptr);
  EXPECT_EQ(trace::clock().frame, 0u);
  EXPECT_EQ(trace::clock().realTime, 0.0);
}

}  // namespace
}  // namespace cc
