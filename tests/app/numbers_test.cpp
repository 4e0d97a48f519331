/*
 * Pins down which typed texts count as numbers or seeds and how the messages about their ranges
 * are worded.
 */
#include "app/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace cc {
namespace {

TEST(TypedNumbers, OnlyPlainDecimalsInsideTheRangeAreNumbers) {
  // An empty value means the text is refused. The limit is 10^7 and belongs to the range, so 1e7
  // passes and 10000001 does not. 1e-400 is too small for a double and is refused rather than read
  // as 0.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},        {"10", 10.0},      {"+5", 5.0},      {".5", 0.5},      {"5.", 5.0},
      {"1e7", 1e7},      {"2.5E1", 25.0},   {"10000001", {}}, {"1e308", {}},    {"-1", {}},
      {"nan", {}},       {"NaN", {}},       {"inf", {}},      {"infinity", {}}, {"0x10", {}},
      {"5s", {}},        {"", {}},          {"+", {}},        {"1e", {}},       {" 5", {}},
      {"1e-400", {}},    {"-0", -0.0},
  };
  // Negative zero equals zero in this comparison, so the sign of the "-0" result is not checked.
  for (const auto& c : cases) EXPECT_EQ(parseNumberIn(c.text, 0, kMaxSeconds), c.value) << c.text;
}

TEST(TypedNumbers, SeedsSpanTheWholeUnsignedRange) {
  EXPECT_EQ(parseSeed("0"), 0u);
  EXPECT_EQ(parseSeed("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  // The second text is the maximum plus one, which must not wrap round to 0. Exponents are refused
  // here, although parseNumberIn takes them.
  for (const char* refused : {"-1", "18446744073709551616", "100000000000000000000000", "1e3", "", "x"})
    EXPECT_EQ(parseSeed(refused), std::nullopt) << refused;
}

TEST(TypedNumbers, MessagesWriteLargePowersOfTenShort) {
  EXPECT_EQ(numberRangeMessage("--seconds", 0, kMaxSeconds), "--seconds must be a number from 0 to 10^7");
  // 3600 is no power of ten and 1000 is a short one; both are written out in full.
  EXPECT_EQ(numberRangeMessage("ads latency", 0, 3600), "ads latency must be a number from 0 to 3600");
  EXPECT_EQ(wholeRangeMessage("--fps", 1, 1000), "--fps must be a whole number from 1 to 1000");
  EXPECT_EQ(wholeRangeMessage("frames", 0, 1'000'000'000), "frames must be a whole number from 0 to 10^9");
  EXPECT_EQ(seedMessage("--seed"), "--seed must be a whole number from 0 to 2^64-1");
}

}  // namespace
}  // namespace cc
