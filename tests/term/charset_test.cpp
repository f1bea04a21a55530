#include "term/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lintel::platform {
namespace {

const std::string E = "\x1b";

TEST(Utf8Encoder, GlyphsBecomeCharactersControlsAndSequencesPass) {
  struct Case {
    const char* name;
    std::vector<std::string> sends;  // one Encode call each
    std::string want;
  };
  const Case cases[] = {
      {"letters and box drawing", {"A\xC9\xCD\xBB\xDB\xE1"}, "A\u2554\u2550\u2557\u2588\u00DF"},
      {"controls a terminal acts on",
       {std::string("\a\b\t\n\f\r\0", 7)},
       std::string("\a\b\t\n\f\r\0", 7)},
      {"pictures of control codes", {"\x01\x03\x0E\x1A\x7F"}, "\u263A\u2665\u266B\u2192\u2302"},
      {"colour and position",
       {E + "[1;37;40m" + E + "[5;10f\xB1"},
       E + "[1;37;40m" + E + "[5;10f\u2592"},
      {"a character-set escape", {E + "(B\xB0"}, E + "(B\u2591"},
      {"ANSI music passes whole", {E + "[MFT120O3L8CDE\x0E\x0E"}, E + "[MFT120O3L8CDE\x0E\u266B"},
      {"a line deletion with a count is no tune", {E + "[2M\x0E"}, E + "[2M\u266B"},
      {"a tune broken off by a glyph", {E + "[M\xDB"}, E + "[M\u2588"},
      {"a sequence split between sends", {E, "[1;3", "1m\xC4"}, E + "[1;31m\u2500"},
      {"a tune split between sends", {E + "[MC", "DE\x0E", "\x0E"}, E + "[MCDE\x0E\u266B"},
      {"a high byte breaks a sequence off", {E + "[1\xC4m"}, E + "[1\u2500m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Encoder encoder;
    std::string got;
    for (const std::string& send : c.sends) {
      got += encoder.Encode(send);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(Utf8Decoder, TypedCharactersArriveAsCp437) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // one Decode call each
    std::string want;
  };
  const Case cases[] = {
      {"ASCII and an escape sequence", {"ab" + E + "[A\r\x7F"}, "ab" + E + "[A\r\x7F"},
      {"accented letters", {"\u00E9\u00C7\u00FC"}, "\x82\x80\x81"},
      {"split between reads", {"\xE2\x95", "\x94x"}, "\xC9x"},
      {"a character the code page lacks", {"\u20AC\U0001F600z"}, "z"},
      {"pictures of control codes stay out", {"\u2190\u2302\u2665"}, ""},
      {"overlong and stray bytes",
       {"\xC0\xAF\xE0\x80\xAF\x80\xFF"
        "a"},
       "a"},
      {"a sequence cut short",
       {"\xC3"
        "A\xE2\x95"
        "B"},
       "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Decoder decoder;
    std::string got;
    for (const std::string& read : c.reads) {
      got += decoder.Decode(read);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(LineCharset, TranslatesOnlyForUtf8) {
  const std::string door = "\xDB" + E + "[0m\x03";
  const std::string typed = "\u00E9";
  for (Charset c : {Charset::Cp437, Charset::Auto}) {
    LineCharset line(c);
    EXPECT_EQ(line.Out(door), door);
    EXPECT_EQ(line.In(typed), typed);
  }
  LineCharset line(Charset::Auto);
  EXPECT_EQ(line.Out(E + "["), E + "[");
  line.Set(Charset::Utf8);  // what was half sent before is forgotten
  EXPECT_EQ(line.Out(door), "\u2588" + E + "[0m\u2665");
  EXPECT_EQ(line.In(typed), "\x82");

  EXPECT_EQ(ParseCharset("cp437"), Charset::Cp437);
  EXPECT_EQ(ParseCharset("utf8"), Charset::Utf8);
  EXPECT_EQ(ParseCharset("auto"), Charset::Auto);
  EXPECT_EQ(ParseCharset("UTF-8"), std::nullopt);
}

}  // namespace
}  // namespace lintel::platform
