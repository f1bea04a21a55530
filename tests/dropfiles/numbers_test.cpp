#include "dropfiles/numbers.h"

#include <gtest/gtest.h>

namespace {

using lintel::NumberToText;
using lintel::TextToNumber;

TEST(TextToNumber, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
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

}  // namespace
