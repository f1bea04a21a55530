/*
 * Checks the door's text output on both sides at once: the bytes that reach the caller's line and
 * the cells and attributes that appear on the local screen. A table of ShowText calls covers
 * highlighting markers, blinking, centring, clamping and callers without ANSI or colour; smaller
 * tests cover held output, line ends and clearing. The session's CurRow and CurCol link the calls,
 * since each call starts from the position the last one left. Many checks compare the list of
 * separate sends, so splitting or merging output fails a test even when the bytes stay the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

const std::string E = "\x1b";

// Row and column count from 1, and attr is the full PC attribute byte: foreground, background
// times 16, and 0x80 for blinking.
struct LocalCell {
  int row, col;
  char ch;
  int attr;
};

// One ShowText call with its surroundings and results. A case names only what differs from these
// defaults, which describe a remote caller with ANSI and colour on (-1). Designated initializers
// must follow the order of declaration, so moving a field here breaks the table.
struct ShowTextCase {
  const char* name;
  // Caller and session.
  int ansiMode = -1, ansiColor = -1, localMode = 0, rawNext = 0, startCol = 1;
  // Arguments.
  std::string text;
  // Row 5 and column 10 become ESC[5;10f for a caller with ANSI. A row and column of 0 keep the
  // current position, and larger values are clamped to 23 and 80. With centre set the column
  // follows from the text length, markers included: ten characters give (80 - 10) / 2 = 35, and
  // the result is at least 1.
  int fg = 15, bg = 0, blink = 0, beep = 0, row = 5, col = 10, newline = 0, centre = 0,
      textCase = 0;
  // What the caller gets, every send in order.
  std::vector<std::string> sends = {};
  // The tracked column advances by the length of the text as passed, markers included, and stops
  // at 80. "Hit *@Q@ to quit" has 16 characters, so it moves from 10 to 26, although its last
  // visible letter stands in column 22. With newline set the position is the start of the next
  // row.
  int curRow = 0, curCol = 0;
  // Spot checks only; a case without cells leaves the local screen unchecked. A star before a
  // marker pair takes 8 off the highlight colour, as in 11 for "@" and 3 for "*@".
  std::vector<LocalCell> cells = {};
};

TEST(ShowText, ComposesBytesForCallerAndLocalScreen) {
  // The sequence for the default colours, 15 on 0. It recurs after a highlight because the ESC[0m
  // that ends the highlight also drops the text colour.
  const std::string white = E + "[1;37;40m";
  const ShowTextCase cases[] = {
      {.name = "marker pair in the middle",
       .text = "You won @50@ coins",
       .newline = 1,
       .sends = {E + "[5;10f" + white + "You won " + E + "[1;36;40m50" + E + "[0m" + white +
                     " coins",
                 "\r\n"},
       .curRow = 6,
       .curCol = 1,
       .cells = {{5, 10, 'Y', 15}, {5, 18, '5', 11}, {5, 21, 'c', 15}}},
      {.name = "star picks the darker colour and both marks vanish",
       .text = "Hit *@Q@ to quit",
       .sends = {E + "[5;10f" + white + "Hit " + E + "[0;36;40mQ" + E + "[0m" + white + " to quit"},
       .curRow = 5,
       .curCol = 26,
       .cells = {{5, 13, ' ', 15}, {5, 14, 'Q', 3}, {5, 15, ' ', 15}, {5, 22, 't', 15}}},
      {.name = "pair at the start sends no empty before-part",
       .text = "*~go~ now",
       .fg = 7,
       .sends = {E + "[5;10f" + E + "[0;34;40mgo" + E + "[0m" + E + "[0;37;40m now"},
       .curRow = 5,
       .curCol = 19,
       .cells = {{5, 10, 'g', 1}, {5, 12, ' ', 7}}},
      {.name = "lone marker stays",
       .text = "a@b",
       .sends = {E + "[5;10f" + white + "a@b"},
       .curRow = 5,
       .curCol = 13,
       .cells = {{5, 11, '@', 15}}},
      {.name = "only the first pair is processed",
       .text = "@a@ and @b@",
       .sends = {E + "[5;10f" + E + "[1;36;40ma" + E + "[0m" + white + " and @b@"},
       .curRow = 5,
       .curCol = 21,
       .cells = {{5, 10, 'a', 11}, {5, 16, '@', 15}}},
      {.name = "markers tried in order: ^ before }",
       .text = "}x} ^y^",
       .sends = {E + "[5;10f" + white + "}x} " + E + "[1;31;40my" + E + "[0m" + white},
       .curRow = 5,
       .curCol = 17,
       .cells = {{5, 10, '}', 15}, {5, 14, 'y', 12}}},
      {.name = "RawNext shows markers literally",
       .rawNext = 1,
       .text = "@@",
       .sends = {E + "[5;10f" + white + "@@"},
       .curRow = 5,
       .curCol = 12,
       .cells = {{5, 10, '@', 15}, {5, 11, '@', 15}}},
      {.name = "blink without markers, then the reset",
       .text = "Hot",
       .fg = 12,
       .blink = 1,
       .sends = {E + "[5;10f" + E + "[5;31;40mHot", E + "[0m"},
       .curRow = 5,
       .curCol = 13,
       .cells = {{5, 10, 'H', 12 | 0x80}}},
      {.name = "blink with markers blinks only the highlight",
       .text = "<}ENTER}>",
       .fg = 12,
       .blink = 1,
       .newline = 1,
       .sends = {E + "[5;10f" + E + "[1;31;40m<" + E + "[5;37;40mENTER" + E + "[0m" + E +
                     "[1;31;40m>",
                 "\r\n", E + "[0m"},
       .curRow = 6,
       .curCol = 1,
       .cells = {{5, 10, '<', 12}, {5, 11, 'E', 15 | 0x80}, {5, 16, '>', 12}}},
      {.name = "caller without ANSI gets plain text and the bell",
       .ansiMode = 0,
       .text = "Hit *@Q@ now",
       .fg = 14,
       .blink = 1,
       .beep = 1,
       .sends = {"Hit Q now\a"},
       .curRow = 5,
       .curCol = 22,
       .cells = {{5, 14, 'Q', 3 | 0x80}}},
      {.name = "caller without colour: position, plain text, white locally",
       .ansiColor = 0,
       .text = "a~b~c",
       .fg = 4,
       .bg = 1,
       .sends = {E + "[5;10fabc"},
       .curRow = 5,
       .curCol = 15,
       .cells = {{5, 10, 'a', 15}, {5, 11, 'b', 9}}},
      {.name = "no colour and no ANSI: lone marker unchanged",
       .ansiMode = 0,
       .ansiColor = 0,
       .text = "x}y",
       .sends = {"x}y"},
       .curRow = 5,
       .curCol = 13},
      {.name = "out-of-range colours and clamped position",
       .text = "Z",
       .fg = 99,
       .bg = 9,
       .row = 30,
       .col = 90,
       .sends = {E + "[23;80f" + white + "Z"},
       .curRow = 23,
       .curCol = 80,
       .cells = {{23, 80, 'Z', 15}}},
      {.name = "row and column 0 keep the position",
       .startCol = 75,
       .text = "0123456789",
       .row = 0,
       .col = 0,
       .sends = {E + "[1;75f" + white + "0123456789"},
       .curRow = 1,
       .curCol = 80},
      {.name = "centring 79 characters writes from column 1",
       .text = std::string(79, 'x'),
       .centre = 1,
       .sends = {E + "[5;1f" + white + std::string(79, 'x')},
       .curRow = 5,
       .curCol = 80},
      {.name = "centring 80 characters writes from column 1",
       .text = std::string(80, 'y'),
       .centre = 1,
       .sends = {E + "[5;1f" + white + std::string(80, 'y')},
       .curRow = 5,
       .curCol = 80},
      {.name = "centring 10 characters counts the markers",
       .text = "ab@cd@efgh",
       .centre = 1,
       .sends = {E + "[5;35f" + white + "ab" + E + "[1;36;40mcd" + E + "[0m" + white + "efgh"},
       .curRow = 5,
       .curCol = 45},
      {.name = "upper case",
       .text = "quit",
       .textCase = 1,
       .sends = {E + "[5;10f" + white + "QUIT"},
       .curRow = 5,
       .curCol = 14},
      {.name = "local session sends nothing",
       .localMode = 1,
       .text = "Hello @you@",
       .beep = 1,
       .newline = 1,
       .sends = {},
       .curRow = 6,
       .curCol = 1,
       .cells = {{5, 16, 'y', 11}}},
  };
  for (const ShowTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    lintel::Session& s = t.door.session;
    s.AnsiMode = static_cast<std::int16_t>(c.ansiMode);
    s.AnsiColor = static_cast<std::int16_t>(c.ansiColor);
    s.LocalMode = static_cast<std::int16_t>(c.localMode);
    // The starting position matters only to the case that passes row 0 and column 0; the others
    // place the text themselves.
    s.CurRow = 1;
    s.CurCol = static_cast<std::int16_t>(c.startCol);
    t.door.state.RawNext = static_cast<std::int16_t>(c.rawNext);
    t.door.ShowText(c.text, c.fg, c.bg, c.blink, c.beep, c.row, c.col, c.newline, c.centre,
                    c.textCase);
    // Compares send by send: the line end and the final ESC[0m after blinking text go out
    // separately from the text.
    EXPECT_EQ(t.line().sends(), c.sends);
    EXPECT_EQ(s.CurRow, c.curRow);
    EXPECT_EQ(s.CurCol, c.curCol);
    // RawNext covers a single call, so it must be 0 afterwards whether or not the case set it.
    EXPECT_EQ(t.door.state.RawNext, 0);
    for (const LocalCell& cell : c.cells) {
      SCOPED_TRACE("cell " + std::to_string(cell.row) + "," + std::to_string(cell.col));
      EXPECT_EQ(t.screen().at(cell.row, cell.col).ch, static_cast<std::uint8_t>(cell.ch));
      EXPECT_EQ(t.screen().at(cell.row, cell.col).attr, cell.attr);
    }
  }
}

// While output is held (an echo and its line end), ShowText builds into what is held: one send
// at the release, with the bytes it sends unheld. Text that lies in the held output itself is
// shown as it was (under the sanitizers, a build into the held output would read freed memory).
TEST(ShowText, HeldOutputGoesOutInOneSendWhateverTheTextIs) {
  const std::string white = E + "[1;37;40m";
  TestDoor t;
  t.door.HoldOutput();
  t.door.ComSendString("held ");
  t.door.ShowText("ab", 15, 0, 0, 0, 5, 10, 0, 0, 0);
  // The view is taken after the calls that lengthen heldOutput, because growth may move the
  // string's storage and leave an earlier view dangling. It covers the word "held" at the front.
  const std::string_view inHeld = std::string_view(t.door.state.heldOutput).substr(0, 4);
  t.door.ShowText(inHeld, 15, 0, 0, 0, 6, 1, 0, 0, 0);
  // Neither call may send while output is held, or the release could not produce a single send.
  EXPECT_TRUE(t.line().sends().empty());
  t.door.ReleaseOutput();
  const std::vector<std::string> one = {"held " + E + "[5;10f" + white + "ab" + E + "[6;1f" +
                                        white + "held"};
  EXPECT_EQ(t.line().sends(), one);
}

TEST(ShowText, LocalDisplayOffPrintsNothingLocally) {
  TestDoor t;
  t.door.session.LocalDisplay = 0;
  t.door.ShowText("secret", 15, 0, 0, 0, 3, 3, 0, 0, 0);
  // Columns 3 to 8 are where the six letters would stand. The caller still gets the text in one
  // send.
  EXPECT_EQ(t.screen().Text(3, 3, 8), "      ");
  EXPECT_EQ(t.line().sends().size(), 1u);
}

// Row 23 is the last one the session uses. A line end there sends a second CR LF and leaves the
// row at 23, so two lines from row 22 send one pair and then two, three in all.
TEST(NewLines, EndsLinesAndHoldsTheBottomRow) {
  struct Case {
    const char* name;
    int startRow;
    int count;
    int localMode;
    std::string sent;
    int row;
  };
  const Case cases[] = {
      {"one line in the middle", 5, 1, 0, "\r\n", 6},
      {"at row 23 a second line end", 23, 1, 0, "\r\n\r\n", 23},
      {"two lines from 22", 22, 2, 0, "\r\n\r\n\r\n", 23},
      {"count 0 does nothing", 5, 0, 0, "", 5},
      {"count -3 does nothing", 5, -3, 0, "", 5},
      {"local session sends nothing", 23, 1, 1, "", 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.session.CurRow = static_cast<std::int16_t>(c.startRow);
    // A column other than 1 shows whether the call touched the position: a count of 0 or less must
    // leave the 7 alone.
    t.door.session.CurCol = 7;
    t.door.session.LocalMode = static_cast<std::int16_t>(c.localMode);
    t.door.NewLines(c.count);
    EXPECT_EQ(t.line().sent(), c.sent);
    EXPECT_EQ(t.door.session.CurRow, c.row);
    EXPECT_EQ(t.door.session.CurCol, c.count > 0 ? 1 : 7);
  }
}

TEST(NewLines, ScrollsTheLocalSessionWindowOnly) {
  TestDoor t;
  // Sets up the scrolling window, rows 1 to 23, and paints the status rows checked below.
  t.door.ClearScreen();
  t.door.ShowText("top", 15, 0, 0, 0, 1, 1, 0, 0, 0);
  // The seventh number asks for a line end, which on row 23 scrolls the window up by one: "bottom"
  // moves to row 22 and "top" leaves the screen.
  t.door.ShowText("bottom", 15, 0, 0, 0, 23, 1, 1, 0, 0);
  EXPECT_EQ(t.screen().Text(22, 1, 6), "bottom");
  EXPECT_EQ(t.screen().Text(1, 1, 3), "   ");
  EXPECT_EQ(t.screen().at(25, 1).attr, 0x70);  // the status rows stay where they are
}

TEST(ClearScreen, SendsTheClearForTheTerminalAndRepaintsLocally) {
  for (int ansi : {-1, 0}) {
    SCOPED_TRACE(ansi);
    TestDoor t;
    t.door.session.AnsiMode = static_cast<std::int16_t>(ansi);
    t.door.ShowText("old", 15, 0, 0, 0, 4, 4, 0, 0, 0);
    // Forgets what showing "old" sent, so that the comparison sees the clearing alone.
    t.line().ClearSent();
    t.door.ClearScreen();
    // A terminal with ANSI gets the colour before the erase; one without gets a single form feed.
    EXPECT_EQ(t.line().sent(), ansi == -1 ? E + "[1;37;40m" + E + "[2J" : "\f");
    EXPECT_EQ(t.door.session.CurRow, 1);
    EXPECT_EQ(t.door.session.CurCol, 1);
    EXPECT_EQ(t.screen().Text(4, 4, 6), "   ");
    EXPECT_EQ(t.screen().at(25, 80).attr, 0x70);
    EXPECT_EQ(t.screen().windowTop(), 1);
    EXPECT_EQ(t.screen().windowBottom(), 23);
    EXPECT_TRUE(t.screen().cursorVisible());
  }
}

TEST(ClearScreen, LocalSessionSendsNothing) {
  TestDoor t;
  t.door.session.LocalMode = 1;
  t.door.ClearScreen();
  t.door.NewLines(2);
  // Colour, blink, bell and line end are all requested, so that none of them can reach the line in
  // a local session.
  t.door.ShowText("hi", 10, 0, 1, 1, 0, 0, 1, 0, 0);
  EXPECT_EQ(t.line().sent(), "");
}

}  // namespace
