/*
 * Checks the door's larger screen routines: showing files and the top-ten list, detecting ANSI,
 * drawing boxes and lines, and playing music. Tests set up the files, queued keys or line input
 * that a routine will meet, call it, and then compare the caller's bytes with the local screen.
 * Keys and files must be in place before the call, because the routine runs through its prompts
 * without returning to the test. Files take two paths: plain text is paged and sent line by line,
 * while a file that opens with an escape sequence goes out whole as art.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_door.h"

namespace {

using lintel::platform::Cell;
using lintel::platform::LocalKey;
using testing_support::TestDoor;

const std::string E = "\x1b";
// Built by count and character, because a string made from the literal "\0" would end at the zero
// and be empty.
const std::string Z(1, '\0');

// The "line " prefix is what LinesPerPage counts, so the two must change together.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  return text;
}

// How many file lines reached the caller between the continue-or-exit prompts.
std::vector<int> LinesPerPage(const std::string& sent) {
  // Starts with one open page, and each prompt opens another. Output that ends at a prompt
  // therefore ends in 0, as in {21, 0}.
  std::vector<int> pages{0};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent.compare(i, 5, "line ") == 0) {
      ++pages.back();
    } else if (sent.compare(i, 7, "to Exit") == 0) {
      pages.push_back(0);
    }
  }
  return pages;
}

// A prompt follows each full page of 21, even when the file ends there: 50 lines give 21, 21 and 8
// with two prompts, and 21 lines give one prompt.
TEST(ShowFile, PagesPlainTextBy21Lines) {
  struct Case {
    const char* name;
    int lines;
    std::string answers;  // one key per prompt
    std::vector<int> pages;
    bool endsCleared;
  };
  const Case cases[] = {
      {"50 lines read through", 50, "\r\r", {21, 21, 8}, false},
      {"E at the first prompt", 50, "E", {21, 0}, false},
      {"e in lower case", 50, "e", {21, 0}, false},
      {"exactly one page", 21, "\r", {21, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.dir.Write("cf1.dat", NumberedLines(c.lines));
    t.keys().Type(c.answers);
    // The surrounding spaces and the upper case must not stop the door from finding cf1.dat.
    t.door.ShowFile("  CF1.DAT ", 0);
    EXPECT_EQ(LinesPerPage(t.line().sent()), c.pages);
    // Each line goes out with a 0 byte, then the line end.
    EXPECT_NE(t.line().sent().find("line 21" + Z + "\r\n"), std::string::npos);
    // Going on from a prompt clears the screen for the next page. That clearing is the last send
    // only when no lines are left, as with exactly 21; E stops without it.
    EXPECT_EQ(t.line().sends().back() == E + "[1;37;40m" + E + "[2J", c.endsCleared);
  }
}

TEST(ShowFile, StopAtFirstPromptLeavesTheFirstPageOnTheLocalScreen) {
  TestDoor t;
  t.dir.Write("cf1.dat", NumberedLines(50));
  t.keys().Type("E");
  t.door.ShowFile("cf1.dat", 0);
  EXPECT_EQ(t.screen().Text(1, 1, 7), "line 1 ");
  EXPECT_EQ(t.screen().Text(21, 1, 7), "line 21");
  EXPECT_EQ(t.line().sent().find("line 22"), std::string::npos);
}

// A file whose first line holds an escape sequence is sent as art: one send with the clearing in
// front, CR LF pairs removed, nothing after Ctrl-Z, and a 0 byte at the end. With a plain first
// line, each line and each line end is a send of its own, and later escape sequences pass through
// as text.
TEST(ShowFile, SendsWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::string content;  // "" : no such file
    int localMode;
    int pauseAtEnd;
    std::vector<std::string> sends;
  };
  const std::string clear = E + "[1;37;40m" + E + "[2J";
  const Case cases[] = {
      {"ANSI art arrives in one send with the clearing, without line ends and with a 0 byte",
       E + "[1;31mRED\r\n" + E + "[0mplain\nlast\r\n",
       0,
       0,
       {clear + E + "[1;31mRED" + E + "[0mplainlast" + Z}},
      {"a CR stays unless a line feed follows it; empty lines and the text after Ctrl-Z go",
       E + "[1m\r\nx\ry\r\n\r\nz\n\x1aSAUCE00",
       0,
       0,
       {clear + E + "[1mx\ryz" + Z}},
      {"a one-line file leaves no room: the clearing still goes in front",
       E + "[1mart",
       0,
       0,
       {clear + E + "[1mart" + Z}},
      {"escape sequences after a plain first line are paged as text",
       "plain\r\n" + E + "[1mbold\r\n",
       0,
       0,
       {clear, "plain" + Z, "\r\n", E + "[1mbold" + Z, "\r\n"}},
      {"a local session sends nothing", E + "[1mart\r\n", 1, 0, {}},
      {"a missing file is reported, with no pause after it",
       "",
       0,
       1,
       {"\r\n", E + "[2;32f" + E + "[1;31;40mFile not found!\a", "\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.session.LocalMode = static_cast<std::int16_t>(c.localMode);
    if (!c.content.empty()) {
      t.dir.Write("art.ans", c.content);
    }
    t.door.ShowFile("art.ans", c.pauseAtEnd);
    EXPECT_EQ(t.line().sends(), c.sends);
  }
}

TEST(ShowFile, AnsiArtIsInterpretedLocally) {
  TestDoor t;
  t.dir.Write("cf2.dat", E + "[1;31mRED\r\n" + E + "[5;10Hxy\r\n");
  t.door.ShowFile("cf2.dat", 0);
  // Bold red becomes colour 12 (0x0C), so the sequences were carried out on the local screen and
  // not printed there.
  EXPECT_EQ(t.screen().at(1, 1), (Cell{'R', 0x0C}));
  EXPECT_EQ(t.screen().Text(5, 10, 11), "xy");
  // No cursor-model update for art.
  EXPECT_EQ(t.door.session.CurRow, 1);
  EXPECT_EQ(t.door.session.CurCol, 1);
}

TEST(ShowFile, TheCallerHasAnsiArtBeforeTheConsoleIsDrawnOnceAtTheNextWait) {
  TestDoor t;
  // 3000 characters fill more than 37 rows of 80, so the art scrolls, and END appears only once
  // the whole file has been processed.
  t.dir.Write("art.ans", E + "[1;31m" + std::string(3000, '\xdb') + "\r\n" + E + "[0mEND\r\n");
  std::vector<std::size_t> sentAtPresent;
  std::vector<bool> endShown;
  // Runs whenever the fake console is drawn, and records how much the caller had been sent by then
  // and whether END was already on the screen.
  t.fake->fakeConsole().onPresent = [&] {
    sentAtPresent.push_back(t.line().sent().size());
    bool shown = false;
    for (int row = 1; row <= 23; ++row) {
      shown = shown || t.screen().Text(row).find("END") != std::string::npos;
    }
    endShown.push_back(shown);
  };
  t.door.ShowFile("art.ans", 0);
  EXPECT_TRUE(sentAtPresent.empty()) << "drawn before the door waited";
  const std::size_t sent = t.line().sent().size();
  // The first wait after the file is what triggers the drawing, once, with all of the art already
  // sent.
  t.door.TickWait(1);
  ASSERT_EQ(sentAtPresent.size(), 1u);
  EXPECT_EQ(sentAtPresent[0], sent);
  EXPECT_TRUE(endShown[0]) << "drawn before the mirror was done";
}

TEST(ShowTopTen, ShowsTheListThePointerFileNames) {
  TestDoor t;
  std::string list;
  for (int i = 1; i <= 15; ++i) {
    list += "entry " + std::to_string(i) + "\r\n";
  }
  // The pointer file holds the name of the list; the spaces and the line end after the name must
  // be ignored.
  t.dir.Write("CFEVER20.BUL", "topten.txt  \r\n");
  t.dir.Write("topten.txt", list);
  t.keys().Type("\r");
  t.door.ShowTopTen("n");
  // One colour for each of the 14 rows shown. The list has 15 entries, so the last one must be
  // left out.
  const int colours[] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};
  for (int row = 1; row <= 14; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(t.screen().Text(row, 1, 6), "entry ");
    EXPECT_EQ(t.screen().at(row, 1).attr, colours[row - 1]);
  }
  EXPECT_EQ(t.line().sent().find("entry 15"), std::string::npos);
}

// Only "y" or "Y" brings up the question; "yes" does not count and shows the list at once. When
// asked, ENTER means yes.
TEST(ShowTopTen, AsksFirstWhenTold) {
  struct Case {
    const char* name;
    const char* askFirst;
    // One key answers the question, if it is asked, and one more is needed once the list is shown,
    // hence two ENTERs in the accepting case.
    std::string keys;
    bool asked;
    bool shown;
  };
  const Case cases[] = {
      {"n declines", "y", "n", true, false},
      {"N declines", "Y", "N", true, false},
      {"ENTER accepts", "Y", "\r\r", true, true},
      {"anything but Y shows at once", "yes", "\r", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.dir.Write("CFEVER20.BUL", "topten.txt\r\n");
    t.dir.Write("topten.txt", "The Top Ten\r\n");
    t.keys().Type(c.keys);
    t.door.ShowTopTen(c.askFirst);
    const std::string& sent = t.line().sent();
    EXPECT_EQ(sent.find("\x1b[11;1f\x1b[1;33;40m                Would you like to see the Top Ten "
                        "List? [Y/n] > ") != std::string::npos,
              c.asked);
    EXPECT_EQ(sent.find("The Top Ten") != std::string::npos, c.shown);
  }
}

// The length of the pointer file decides whether it survives: "x.txt" with its line end is 7
// bytes, under the limit of 10, and is deleted. The 13 and 11 bytes of the other two keep them,
// although their lists are missing or empty.
TEST(ShowTopTen, ReportsAMissingList) {
  struct Case {
    const char* name;
    const char* pointer;  // nullptr: no pointer file
    bool pointerKept;
  };
  const Case cases[] = {
      {"no pointer file", nullptr, false},
      {"a pointer file under 10 bytes is deleted", "x.txt\r\n", false},
      {"a pointer to a missing list is kept", "missing.txt\r\n", true},
      {"an empty list counts as none", "empty.txt\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    if (c.pointer != nullptr) {
      t.dir.Write("CFEVER20.BUL", c.pointer);
    }
    t.dir.Write("empty.txt", "");
    t.keys().Type("\r");
    t.door.ShowTopTen("N");
    EXPECT_NE(t.line().sent().find("Sorry, couldn't find the Top Ten List!\a"), std::string::npos);
    EXPECT_EQ(t.dir.Exists("CFEVER20.BUL"), c.pointerKept);
  }
}

// The door sends ESC[6n, the request for the cursor position, and takes a "[" in the answer as
// proof of ANSI. A local session is set to -1 without asking.
TEST(DetectAnsi, SetsAnsiModeWhenTheTerminalAnswers) {
  struct Case {
    const char* name;
    int localMode;
    std::string answer;
    int ansiMode;
    std::string sent;
  };
  const Case cases[] = {
      {"a cursor-position report", 0, E + "[12;40R", -1, E + "[6n"},
      {"no answer", 0, "", 0, E + "[6n"},
      {"an answer without a bracket", 0, "12;40R", 0, E + "[6n"},
      {"a local session", 1, "", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.session.AnsiMode = 0;
    t.door.session.LocalMode = static_cast<std::int16_t>(c.localMode);
    // Were this input not flushed, its bracket would pass for an answer and the silent caller
    // would seem to have ANSI.
    t.line().Feed("stale[");  // flushed before asking
    if (!c.answer.empty()) {
      // The answer comes half a second later, so the door has to wait for it after asking.
      t.line().FeedAfter(0.5, c.answer);
    }
    t.door.DetectAnsi();
    EXPECT_EQ(t.door.session.AnsiMode, c.ansiMode);
    EXPECT_EQ(t.line().sent(), c.sent);
  }
}

TEST(DrawBox, CentresTheTitleInTheTopLine) {
  struct Case {
    const char* name;
    std::string title;
    int leftRun;
    int rightRun;
  };
  const Case cases[] = {
      {"10 characters in width 30", "ABCDEFGHIJ", 8, 8},
      {"an odd remainder goes right", "ABCDEFGHI", 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.door.DrawBox(2, 10, 6, 41, 1, 15, 1, 0, 0, 0, 0, c.title);
    // Columns 10 to 41 leave 30 between the corners. The title's two spaces and two tees take 4,
    // so ten characters leave 16, split 8 and 8, and nine leave 17, split 8 and 9.
    const std::string expected = "\xda" + std::string(c.leftRun, '\xc4') + "\xb4 " + c.title +
                                 " \xc3" + std::string(c.rightRun, '\xc4') + "\xbf";
    EXPECT_EQ(t.screen().Text(2, 10, 41), expected);
    EXPECT_EQ(t.screen().at(2, 10).attr, 0x1F);
    EXPECT_EQ(t.screen().Text(4, 10, 10), "\xb3");
    EXPECT_EQ(t.screen().Text(4, 41, 41), "\xb3");
    EXPECT_EQ(t.screen().Text(6, 10, 41), "\xc0" + std::string(30, '\xc4') + "\xd9");
  }
}

// The shadow is two columns wide on the right, rows 2 to 4, and one row deep below, columns 3 to
// 12. It keeps the characters already there and changes only their colour.
TEST(DrawBox, FillsAndCastsAShadowFromTheScreen) {
  TestDoor t;
  t.door.ShowText("XY", 15, 0, 0, 0, 3, 11, 0, 0, 0);  // under the right-hand shadow
  t.door.ShowText("ab", 9, 0, 0, 0, 5, 11, 0, 0, 0);   // at the end of the bottom shadow
  t.line().ClearSent();
  t.door.DrawBox(1, 1, 4, 10, 2, 15, 0, 14, 1, '@', 1, "");

  EXPECT_EQ(t.screen().Text(1, 1, 10), "\xc9" + std::string(8, '\xcd') + "\xbb");
  // The fill is literal, even with a marker character.
  EXPECT_EQ(t.screen().Text(2, 2, 9), std::string(8, '@'));
  EXPECT_EQ(t.screen().at(2, 2).attr, 0x1E);
  EXPECT_NE(t.line().sent().find(std::string(8, '@')), std::string::npos);
  // After the shadow, the current colour is still that of the fill, 14 on 1.
  EXPECT_EQ(t.screen().attribute(), 0x1E);
  // Bright colours darken, everything else turns dark grey; a run takes the colour of its
  // last character.
  const struct {
    // Row 5 shows the rule for runs: its last character, "b", has colour 9, which darkens to 1, so
    // the blanks from column 3 also turn 1 and not 8. Columns 2 and 13 lie just outside the shadow
    // and keep 7.
    int row, col;
    Cell cell;
  } cells[] = {
      {2, 11, {' ', 8}}, {2, 12, {' ', 8}}, {3, 11, {'X', 7}}, {3, 12, {'Y', 7}}, {4, 12, {' ', 8}},
      {5, 2, {' ', 7}},  {5, 3, {' ', 1}},  {5, 11, {'a', 1}}, {5, 12, {'b', 1}}, {5, 13, {' ', 7}},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    EXPECT_EQ(t.screen().at(c.row, c.col), c.cell);
  }
}

// Lines stop at row 22 and column 79: ten from row 20 leave rows 20 to 22, and ten from column 75
// leave 75 to 79. With join set, the two ends become tees that fit the box style and the line's
// own style.
TEST(DrawLine, DrawsCutsCapsAndCrosses) {
  struct Case {
    const char* name;
    bool crossFirst;  // a double vertical line at column 12 is drawn before
    int row, col, length;
    const char* direction;
    int join, style;
    std::string expected;  // read along the line from (row, col)
  };
  const Case cases[] = {
      {"V from row 20 is cut to 3", false, 20, 5, 10, "v", 0, 1, "\xb3\xb3\xb3"},
      {"H cut at column 79", false, 2, 75, 10, "H", 0, 2, "\xcd\xcd\xcd\xcd\xcd"},
      {"H with caps joining a double box", false, 5, 10, 5, "H", 2, 1, "\xc7\xc4\xc4\xc4\xb6"},
      {"V with caps joining a single box", false, 5, 10, 4, "V", 1, 2, "\xd2\xba\xba\xd0"},
      {"other pairs use single tees", false, 5, 10, 3, "H", 1, 1, "\xc3\xc4\xb4"},
      {"length below 2 becomes 2", false, 5, 10, 0, "H", 0, 1, "\xc4\xc4"},
      {"single H over a double V", true, 5, 10, 5, "H", 0, 1, "\xc4\xc4\xd7\xc4\xc4"},
      {"double H over a double V", true, 5, 10, 5, "H", 0, 2, "\xcd\xcd\xce\xcd\xcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    if (c.crossFirst) {
      // Covers rows 3 to 8, so a line on row 5 from column 10 meets it at its third character,
      // where a crossing sign is expected.
      t.door.DrawLine(3, 12, 6, "V", 0, 2, 0, 0, 15, 0);
    }
    // An arbitrary position away from the lines, to show that drawing puts the tracked cursor
    // back.
    t.door.session.CurRow = 7;
    t.door.session.CurCol = 33;
    t.door.DrawLine(c.row, c.col, c.length, c.direction, c.join, c.style, 0, 0, 14, 0);
    const bool vertical = std::string(c.direction) == "v" || std::string(c.direction) == "V";
    const int n = static_cast<int>(c.expected.size());
    std::string drawn;
    for (int k = 0; k <= n; ++k) {  // one past the end must stay blank
      drawn += static_cast<char>(vertical ? t.screen().at(c.row + k, c.col).ch
                                          : t.screen().at(c.row, c.col + k).ch);
    }
    EXPECT_EQ(drawn, c.expected + " ");
    EXPECT_EQ(t.door.session.CurRow, 7);
    EXPECT_EQ(t.door.session.CurCol, 33);
  }
}

TEST(DrawLine, RejectsABadDirection) {
  TestDoor t;
  // A direction other than H or V draws nothing and sends the message instead.
  t.door.DrawLine(5, 10, 5, "D", 0, 1, 0, 0, 14, 0);
  EXPECT_NE(t.line().sent().find("Invalid Direction! Must be H or V string variable."),
            std::string::npos);
  EXPECT_EQ(t.screen().at(5, 10).ch, ' ');
}

TEST(PlayAnsiMusic, GoesToTheCallerOnly) {
  TestDoor t;
  t.door.PlayAnsiMusic("T120 O3 C");
  // The notes travel between ESC[M and the byte 0x0E, and the local screen must show none of it.
  EXPECT_EQ(t.line().sent(), E + "[MT120 O3 C\x0e");
  EXPECT_EQ(t.screen().Text(1), std::string(80, ' '));

  TestDoor local;
  local.door.session.LocalMode = 1;
  local.door.PlayAnsiMusic("C");
  EXPECT_EQ(local.line().sent(), "");
}

}  // namespace
