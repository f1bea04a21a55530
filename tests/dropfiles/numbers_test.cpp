/*
 * Checks the conversions between numbers and text in both directions: reading a leading number,
 * rounding to 16 and 32 bits with an overflow code, and writing numbers back out. Most tests walk
 * a table of inputs and expected results. The last test instead compares about sixty thousand
 * fractions with what std::to_chars gives, after LibraryShortest has dropped the zero before the
 * point. Whole numbers are kept out of that comparison because the two sides may write them
 * differently.
 */
#include "dropfiles/numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using lintel::NumberToText;
using lintel::TextToNumber;

TEST(TextToNumber, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that cannot continue the number. "2D2x" gives 200 because
  // D marks an exponent just as E does, "1E" gives 1 because an exponent without digits is
  // dropped, and "- 5" gives 0 because a space may not follow the sign.
  const Case cases[] = {
      {"", 0},       {"abc", 0},     {"  42", 42},         {"-7 minutes", -7},
      {"+3", 3},     {"12.5", 12.5}, {".5", 0.5},          {"1E3", 1000},
      {"2D2x", 200}, {"1E", 1},      {"19200 BPS", 19200}, {"COM1:", 0},
      {"3.", 3},     {"- 5", 0},     {"007", 7},           {"1,200", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value);
  }
}

TEST(TextToNumber, RoundsHalvesToEvenAndReportsOverflow) {
  struct Case {
    double value;
    int expected;  // -1000000 marks overflow
  };
  // The range check applies after rounding. So -32768.5 goes to the even -32768 and fits, while
  // 32767.5 goes to the even 32768 and overflows.
  const Case int16Cases[] = {{2.5, 2},           {3.5, 4},         {-2.5, -2},
                             {2.4999, 2},        {32767, 32767},   {32767.5, -1000000},
                             {-32768.5, -32768}, {32768, -1000000}};
  for (const Case& c : int16Cases) {
    SCOPED_TRACE(c.value);
    auto r = lintel::ToInt16(c.value);
    if (c.expected == -1000000) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.code(), 6);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, c.expected);
    }
  }
  EXPECT_EQ(*lintel::ToInt32(32768), 32768);
  EXPECT_EQ(lintel::ToInt32(3e9).code(), 6);
}

TEST(NumberToText, WritesTheShortestFormThatReadsBack) {
  EXPECT_EQ(NumberToText(std::int64_t{5}), " 5");
  EXPECT_EQ(NumberToText(std::int64_t{0}), " 0");
  EXPECT_EQ(NumberToText(std::int64_t{-20}), "-20");
  EXPECT_EQ(NumberToText(1500.0), " 1500");
  EXPECT_EQ(NumberToText(2.5), " 2.5");
  EXPECT_EQ(NumberToText(0.5), " .5");
  EXPECT_EQ(NumberToText(-0.25), "-.25");
  EXPECT_EQ(lintel::TrimmedNumber(1024.0 * 300), "307200");
  // The float difference is about 0.29999995, so ".3" shows that a float is written with fewer
  // digits than an exact read back would need.
  EXPECT_EQ(lintel::TrimmedNumber(2.3F - 2.0F), ".3");
  EXPECT_EQ(lintel::TrimmedNumber(2.5F), "2.5");
  EXPECT_EQ(lintel::TrimmedNumber(-0.25F), "-.25");
  // Whole values beyond any integer type are still written in full, without an exponent.
  EXPECT_EQ(NumberToText(1e18), " 1000000000000000000");
  EXPECT_EQ(NumberToText(-1e20), "-100000000000000000000");
  EXPECT_EQ(lintel::TrimmedNumber(1e18f), "999999984306749440");  // the float's exact value
  for (double v : {0.1, 1.0 / 3, 123456.789, 1e-7}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(TextToNumber(NumberToText(v)), v);
  }
}

// The library's shortest form, with ".5" for "0.5": what TrimmedNumber must give.
std::string LibraryShortest(double v) {
  char text[400];
  // to_chars writes no terminating zero, so the string is built from the returned end pointer.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  std::string s(text, end);
  if (s.rfind("0.", 0) == 0) {
    s.erase(0, 1);
  } else if (s.rfind("-0.", 0) == 0) {
    s.erase(1, 1);
  }
  return s;
}

TEST(NumberToText, FractionsAreTheLibrarysShortestForm) {
  std::vector<double> values = {
      0.1,  0.3,         2.0 / 3, 1e-7,    5e-324, 2.2250738585072014e-308,
      1e-5, 123.456e-10, 0.001,   1.5e-10, 9.5,    -0.000123};
  // Covers the negative powers of two down to the smallest subnormal, 2^-1074. Its lower neighbour
  // is 0, which the comparison loop skips as a whole value.
  for (int k = -1074; k < 0; ++k) {
    const double power = std::ldexp(1.0, k);  // below a power of two the values lie closer
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1.0)});
  }
  // A fixed seed gives the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(20261223);
  while (values.size() < 60000) {
    const std::uint64_t bits = rng();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    // Random bit patterns spread over the whole exponent range, but they also yield NaN,
    // infinities and whole numbers, which are dropped here.
    if (std::isfinite(v) && v != std::floor(v)) {
      values.push_back(v);
    }
    values.push_back(static_cast<double>(rng() % 1000000) / std::pow(10.0, rng() % 12));
  }
  int mismatches = 0;
  for (double v : values) {
    // to_chars may choose an exponent for a large whole number, where this library writes all the
    // digits.
    if (v == std::floor(v) || !std::isfinite(v)) {
      continue;
    }
    const std::string want = LibraryShortest(v);
    // The counter rises only on a mismatch, and only the first five are printed, so a broad
    // failure does not flood the log.
    if (lintel::TrimmedNumber(v) != want && ++mismatches <= 5) {
      ADD_FAILURE() << want << " written as " << lintel::TrimmedNumber(v);
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (double v :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(lintel::TrimmedNumber(v), LibraryShortest(v));
  }
}

}  // namespace
