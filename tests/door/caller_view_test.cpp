// What a caller's terminal really shows for the bytes the door sends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/test_door.h"
#include "support/vterm_screen.h"
#include "term/cp437.h"

namespace {

using testing_support::TestDoor;
using testing_support::VtermScreen;

TEST(CallerView, TextColoursAndPositionsReachTheTerminal) {
  TestDoor t;
  VtermScreen caller(25, 80, VtermScreen::Encoding::Cp437);
  t.door.ClearScreen();
  t.door.ShowText("You won @50@ coins", 15, 0, 0, 0, 5, 10, 1, 0, 0);
  t.door.ShowText("Hit *@Q@ to quit", 14, 1, 0, 0, 7, 1, 0, 0, 0);
  t.door.ShowText("Press <}ENTER}> to Continue", 12, 0, 1, 0, 23, 28, 0, 0, 0);
  t.door.ShowText("\xC9\xCD\xBB", 11, 0, 0, 0, 10, 40, 0, 0, 0);
  caller.Feed(t.line().sent());

  EXPECT_EQ(caller.Text(5), "         You won 50 coins");
  EXPECT_EQ(caller.Text(7), "Hit Q to quit");
  EXPECT_EQ(caller.Text(23), std::string(27, ' ') + "Press <ENTER> to Continue");
  EXPECT_EQ(caller.Text(10), std::string(39, ' ') + "\u2554\u2550\u2557");

  struct Expect {
    int row, col;
    int pcFg;  // PC colour of the glyph
    int pcBg;
    bool blink;
  };
  const Expect cells[] = {
      {5, 10, 15, 0, false},   // "Y" bright white
      {5, 18, 11, 0, false},   // "5" light cyan highlight
      {5, 21, 15, 0, false},   // "c" back to white
      {7, 1, 14, 1, false},    // "H" yellow on blue
      {7, 5, 3, 1, false},     // "Q" dark cyan from "*@"
      {23, 28, 12, 0, false},  // "P" light red
      {23, 35, 15, 0, true},   // "E" blinks; bold carries over from the "<" before it
      {10, 40, 11, 0, false},
  };
  for (const Expect& e : cells) {
    SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.col));
    const VtermScreen::CellInfo c = caller.Cell(e.row, e.col);
    const int fg = VtermScreen::PcColor(c.fg) | (c.bold ? 8 : 0);
    EXPECT_EQ(fg, e.pcFg);
    EXPECT_EQ(c.bg < 0 ? 0 : VtermScreen::PcColor(c.bg), e.pcBg);
    EXPECT_EQ(c.blink, e.blink);
  }
  // The blink reset leaves what follows steady.
  t.line().ClearSent();
  t.door.ShowText("x", 7, 0, 0, 0, 1, 1, 0, 0, 0);
  caller.Feed(t.line().sent());
  EXPECT_FALSE(caller.Cell(1, 1).blink);
}

TEST(CallerView, ACallerWithoutAnsiSeesPlainTextOnly) {
  TestDoor t;
  t.door.session.AnsiMode = 0;
  t.door.ClearScreen();
  t.door.ShowText("Hello ^there^", 12, 0, 1, 0, 3, 3, 1, 0, 0);
  t.door.NewLines(1);
  t.door.ShowText("next", 10, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(t.line().sent().find('\x1b'), std::string::npos);
  // The clear is a form feed; this emulator takes it as a line feed, so text starts on row 2.
  VtermScreen caller(25, 80, VtermScreen::Encoding::Cp437);
  caller.Feed(t.line().sent());
  EXPECT_EQ(caller.Text(2), "Hello there");
  EXPECT_EQ(caller.Text(4), "next");
}

}  // namespace

namespace {

using lintel::platform::Charset;
using lintel::platform::Cp437ToUnicode;

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(COINFEVER_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PC colours of a terminal cell: default colours as the PC's grey on black, bold as bright.
int Foreground(const VtermScreen::CellInfo& c) {
  return (c.fg < 0 ? 7 : VtermScreen::PcColor(c.fg)) | (c.bold ? 8 : 0);
}
int Background(const VtermScreen::CellInfo& c) {
  return c.bg < 0 ? 0 : VtermScreen::PcColor(c.bg);
}

TEST(CallerView, AUtf8CallerSeesEveryDisplayFileAsDrawn) {
  for (const char* name : {"cf1.dat", "cf2.dat", "cf3.dat", "cf4.dat", "cfhelp.dat", "payoff.dat",
                           "oneplay.dat", "bankrupt.dat"}) {
    SCOPED_TRACE(name);
    TestDoor t;
    t.line().SetCharset(Charset::Utf8);
    t.dir.Write(name, DataFile(name));
    t.door.ShowFile(name, 0);
    VtermScreen caller(25, 80, VtermScreen::Encoding::Utf8);
    caller.Feed(t.line().sent());

    // Cell by cell, the caller's terminal shows what the door's own CP437 screen holds.
    int wrong = 0;
    for (int row = 1; row <= 23 && wrong < 5; ++row) {
      for (int col = 1; col <= 80 && wrong < 5; ++col) {
        const lintel::platform::Cell want = t.screen().at(row, col);
        const VtermScreen::CellInfo got = caller.Cell(row, col);
        std::string glyph;
        lintel::platform::AppendUtf8(glyph, Cp437ToUnicode(want.ch));
        const std::string shown = got.text.empty() ? " " : got.text;
        // A blank's foreground shows nowhere.
        if (shown != glyph || Background(got) != ((want.attr >> 4) & 7) ||
            (glyph != " " && Foreground(got) != (want.attr & 15))) {
          ++wrong;
          ADD_FAILURE() << "row " << row << " column " << col << ": shows \"" << shown << "\" in "
                        << Foreground(got) << " on " << Background(got) << ", drawn \"" << glyph
                        << "\" in " << (want.attr & 15) << " on " << ((want.attr >> 4) & 7);
        }
      }
    }
  }
}

TEST(CallerView, AutoAsksTheTerminalAndLeavesNothingOnItsScreen) {
  struct Case {
    const char* name;
    VtermScreen::Encoding terminal;
    bool answers;
    Charset chosen;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", VtermScreen::Encoding::Utf8, true, Charset::Utf8},
      {"a CP437 terminal", VtermScreen::Encoding::Cp437, true, Charset::Cp437},
      {"a terminal that never answers", VtermScreen::Encoding::Cp437, false, Charset::Cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    VtermScreen caller(25, 80, c.terminal);
    t.line().SetCharset(Charset::Auto);
    t.line().onSend = [&](std::string_view bytes) {
      caller.Feed(bytes);
      const std::string replies = caller.TakeReplies();
      if (c.answers && !replies.empty()) {
        t.line().FeedAfter(0.2, replies);  // the round trip
      }
    };
    const double before = t.clock().Monotonic();
    t.door.ChooseCharset();
    EXPECT_EQ(t.line().charset(), c.chosen);
    // An answer ends the wait when it comes; without one the door waits a second.
    EXPECT_NEAR(t.clock().Monotonic() - before, c.answers ? 0.2 : 1.0, 1e-6);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(caller.Text(row), "") << "row " << row;
    }
    EXPECT_EQ(caller.cursorCol(), 1);
    t.door.ShowText("\xDB", 15, 0, 0, 0, 3, 3, 0, 0, 0);
    EXPECT_EQ(caller.Text(3), "  \u2588");  // the block as the chosen set sends it
    EXPECT_EQ(t.door.session.CurRow, 3);    // the door's own cursor model never saw the probe
  }
}

}  // namespace

TEST(CallerView, AnAnswerOutOfRangeCountsAsNoAnswer) {
  struct Case {
    const char* name;
    std::string answer;
    Charset chosen;
  };
  const std::string E = "\x1b";
  const Case cases[] = {
      {"column 2: UTF-8", E + "[1;2R", Charset::Utf8},
      {"column 3: CP437", E + "[1;3R", Charset::Cp437},
      {"a huge column", E + "[1;9999999999R", Charset::Cp437},
      {"a huge row", E + "[9999999999;2R", Charset::Cp437},
      {"a column past 9999", E + "[1;10002R", Charset::Cp437},
      {"a negative column", E + "[1;-2R", Charset::Cp437},
      {"column 0", E + "[1;0R", Charset::Cp437},
      {"no row", E + "[;2R", Charset::Cp437},
      {"no column", E + "[1;R", Charset::Cp437},
      {"no semicolon", E + "[2R", Charset::Cp437},
      {"a huge column, then a good answer", E + "[1;99999999R" + E + "[1;2R", Charset::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.line().SetCharset(Charset::Auto);
    bool asked = false;
    t.line().onSend = [&](std::string_view bytes) {
      if (!asked && bytes.find("\x1b[6n") != std::string_view::npos) {
        asked = true;
        t.line().FeedAfter(0.2, c.answer);
      }
    };
    t.door.ChooseCharset();  // never ends the session
    EXPECT_EQ(t.line().charset(), c.chosen);
  }
}
