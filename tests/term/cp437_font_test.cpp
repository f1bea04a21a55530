#include <gtest/gtest.h>

#include "term/cp437.h"
#include "term/font8x8.h"

namespace lintel::platform {
namespace {

TEST(Cp437, GlyphsOfTheCodePage) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {13, U'\u266A'},  {24, U'\u2191'},  {27, U'\u2190'},
      {'A', U'A'},      {127, U'\u2302'}, {128, U'\u00C7'}, {158, U'\u20A7'}, {176, U'\u2591'},
      {177, U'\u2592'}, {178, U'\u2593'}, {179, U'\u2502'}, {196, U'\u2500'}, {205, U'\u2550'},
      {206, U'\u256C'}, {219, U'\u2588'}, {225, U'\u00DF'}, {227, U'\u03C0'}, {254, U'\u25A0'},
      {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(glyph, U' ');  // never a control code on the terminal
    EXPECT_EQ(UnicodeToCp437(glyph), b);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), 0);  // no euro sign in the code page
}

TEST(Cp437, Utf8Encoding) {
  EXPECT_EQ(Cp437ToUtf8("A\x1b\xdb\xe1"), "A\u2190\u2588\u00DF");
  std::string four;
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

// Rows as a picture, to compare against what the font holds.
std::string Picture(const Glyph8& g) {
  std::string out;
  for (std::uint8_t row : g) {
    for (int bit = 7; bit >= 0; --bit) {
      out += (row >> bit) & 1 ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

TEST(Font8x8, PrintableCharactersHaveShapesOthersAreBlank) {
  const Glyph8 blank{};
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    bool printable = c > ' ' && c < 127;
    EXPECT_EQ(Glyph8x8(static_cast<unsigned char>(c)) != blank, printable);
  }
  // Capitals keep the last column and row free, so banner letters never touch.
  for (unsigned char c = 'A'; c <= 'Z'; ++c) {
    SCOPED_TRACE(c);
    const Glyph8& g = Glyph8x8(c);
    EXPECT_EQ(g[7], 0);
    for (std::uint8_t row : g) {
      EXPECT_EQ(row & 1, 0);
    }
  }
  EXPECT_EQ(Picture(Glyph8x8('E')),
            "#######.\n"
            "##......\n"
            "##......\n"
            "#####...\n"
            "##......\n"
            "##......\n"
            "#######.\n"
            "........\n");
  EXPECT_NE(Glyph8x8('O'), Glyph8x8('0'));
}

}  // namespace
}  // namespace lintel::platform
