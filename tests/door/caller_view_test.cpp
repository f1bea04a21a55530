// What a caller's terminal really shows for the bytes the door sends.
#include <gtest/gtest.h>

#include "support/test_door.h"
#include "support/vterm_screen.h"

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
