/*
 * Checks the two status rows on the sysop's local screen, rows 24 and 25, and the sysop keys that
 * change them. A test sets session fields on a door with a settable clock, calls the door or
 * presses a key, and then reads back screen cells, session flags and the bytes sent to the caller.
 * The minute arithmetic is tested on its own first, because the rows print its results. The key
 * tests also depend on state the door keeps between calls: whether help or status is showing,
 * whether the local display is on, and which key handler is running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_door.h"

namespace {

using lintel::DropFormat;
using lintel::Session;
using lintel::platform::LocalKey;
using lintel::platform::SysopKey;
using testing_support::TestDoor;

// Expected on both rows from column 3 onwards; kNode is expected on the node number in columns 1
// and 2 of row 24.
constexpr std::uint8_t kBar = 0x70;
constexpr std::uint8_t kNode = 0x4E;
// The blanks matter, since tests address the bracketed letters by column: the N of F3 is at 12,
// that of F4 at 24 and that of F7 at 47.
const std::string kKeyLine =
    "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat";

// A status row built from texts at their columns.
std::string Layout(std::initializer_list<std::pair<int, std::string>> parts) {
  // Columns count from 1, so column 3 replaces from index 2. Later parts overwrite earlier ones,
  // and a text running past column 80 lengthens the row, which is why the result is cut back to
  // 80.
  std::string row(80, ' ');
  for (const auto& [col, text] : parts) {
    row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  }
  return row.substr(0, 80);
}

// A door whose sysop keys are served, as after start-up.
struct SysopDoor : TestDoor {
  // With the clock at 12:00 these times give 5 minutes elapsed since the start and 10 used since
  // the login. The line is cleared last, so tests see only what is sent after the set-up.
  SysopDoor() {
    door.state.sysopKeysEnabled = true;
    session().LoginTimeText = "11:50";
    session().LoginMinute = 11 * 60 + 50;
    session().StartMinute = 11 * 60 + 55;
    session().LastDateOn = "12-01-2026";
    door.ClearScreen();
    line().ClearSent();
  }
  Session& session() { return door.session; }
  // Queues the key and pumps once, so its handler has run by the time this returns. A key that
  // ends the session is queued directly instead, inside a test that expects the exit.
  void Press(SysopKey key) {
    keys().Press(LocalKey::Sysop(key));
    door.Pump();
  }
  std::string Row(int row) { return screen().Text(row); }
};

// Minutes left are those at entry minus the elapsed ones minus the adjustment, so a negative
// adjustment adds time: 30 - 5 + 10 = 35. A clock reading below the start or login minute has
// passed midnight and gains 1440: 3 - 1438 + 1440 = 5. A result below zero, such as 30 - 60, reads
// 0.
TEST(ComputeTimeFields, CountsMinutesAcrossMidnight) {
  struct Case {
    const char* name;
    int hour, minute;  // the clock
    int start, login, atEntry, adjust;
    int elapsed, left, used;
  };
  const Case cases[] = {
      {"time given by the sysop counts", 12, 5, 12 * 60, 11 * 60, 30, -10, 5, 35, 65},
      {"started at 23:58, now 00:03", 0, 3, 23 * 60 + 58, 23 * 60 + 50, 60, 0, 5, 55, 13},
      {"logged in before midnight", 0, 10, 5, 23 * 60, 60, 0, 5, 55, 70},
      {"no time left reads 0", 13, 0, 12 * 60, 12 * 60, 30, 0, 60, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.clock().Set(2026, 12, 24, c.hour, c.minute);
    Session& s = t.door.session;
    s.StartMinute = static_cast<std::int16_t>(c.start);
    s.LoginMinute = static_cast<std::int16_t>(c.login);
    s.MinutesAtEntry = static_cast<std::int16_t>(c.atEntry);
    s.TimeAdjust = static_cast<std::int16_t>(c.adjust);
    t.door.ComputeTimeFields();
    EXPECT_EQ(s.MinutesElapsed, c.elapsed);
    EXPECT_EQ(s.MinutesLeft, c.left);
    EXPECT_EQ(s.MinutesUsed, c.used);
    EXPECT_TRUE(s.TimeFieldsComputed);
  }
}

TEST(UpdateStatusBar, PaintsBothRowsColumnForColumn) {
  SysopDoor t;
  Session& s = t.session();
  s.NodeNumber = 3;
  s.SecurityLevel = 110;
  s.TimesOn = 12;
  s.Uploads = 4;
  s.Downloads = 17;
  t.door.UpdateStatusBar();
  // 12:00 with the door started at 11:55 and the caller on since 11:50: 55 minutes left.
  EXPECT_EQ(t.Row(24), Layout({{1, "3 "},
                               {3, "(19200) JOHN DOE"},
                               {32, "Coinfever! v2.0"},
                               {71, " 10"},
                               {75, "11:50"}}));
  EXPECT_EQ(t.Row(25), Layout({{1, "G"},
                               {3, "(12-01-2026)"},
                               {15, "Sec(0)=110"},
                               {27, "Times On=12  Up:Dn=4:17"},
                               {60, "HOME=Help"},
                               {71, " 55"},
                               {75, "12:00"}}));
  EXPECT_EQ(t.screen().at(24, 1).attr, kNode);
  EXPECT_EQ(t.screen().at(24, 2).attr, kNode);
  // Every column is checked, blanks included, because the bar has to be coloured where it has no
  // text. Columns 1 and 2 of row 25 are not covered here.
  for (int col = 3; col <= 80; ++col) {
    EXPECT_EQ(t.screen().at(24, col).attr, kBar) << col;
    EXPECT_EQ(t.screen().at(25, col).attr, kBar) << col;
  }
  EXPECT_EQ(t.line().sent(), "");  // never for the caller
}

// Each case changes one thing on a fresh door and reads the row from the given column. Up:Dn
// follows the number directly and so moves with it: it starts at column 41 for 5, which keeps a
// leading blank, at 40 for 12 and at 44 for 12,345. On row 24 the speed fills columns 3 to 10, so
// a name of 40 letters ends at column 50 and pushes the title to 53, while one of 20 letters ends
// at 30 and leaves it at 32.
TEST(UpdateStatusBar, FieldsByValue) {
  struct Case {
    const char* name;
    std::function<void(Session&)> set;
    int row, col;
    std::string text;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {"node 3 takes two columns", [](Session& s) { s.NodeNumber = 3; }, 24, 1, "3 (", kNode},
      {"node 12", [](Session& s) { s.NodeNumber = 12; }, 24, 1, "12(", kNode},
      {"error-corrected speed", [](Session& s) { s.ErrorCorrected = -1; }, 24, 3, "(19200E) JOHN",
       kBar},
      {"Times On= 5", [](Session& s) { s.TimesOn = 5; }, 25, 27, "Times On= 5   Up:Dn=0:0", kBar},
      {"Times On=12", [](Session& s) { s.TimesOn = 12; }, 25, 27, "Times On=12  Up:Dn=", kBar},
      {"Times On=1,234", [](Session& s) { s.TimesOn = 1234; }, 25, 27, "Times On=1,234  ", kBar},
      {"Times On=12,345", [](Session& s) { s.TimesOn = 12345; }, 25, 27,
       "Times On=12,345  Up:Dn=", kBar},
      {"a long name pushes the title right", [](Session& s) { s.UserName = std::string(40, 'N'); },
       24, 51, "  Coinfever! v2.0", kBar},
      {"a title that fits after the name is centred",
       [](Session& s) { s.UserName = std::string(20, 'N'); }, 24, 31, " Coinfever! v2.0", kBar},
      {"no ANSI", [](Session& s) { s.AnsiMode = 0; }, 25, 1, "A (", kBar},
      {"sysop flag in a PCBoard session",
       [](Session& s) {
         // The flag is painted for this format; the next case sets the same flag without it and
         // expects a blank in column 74.
         s.DropFormat = DropFormat::PcboardSys;
         s.SysopFlag = "X";
       },
       24, 74, "X", 0xF0},
      {"no sysop flag otherwise", [](Session& s) { s.SysopFlag = "X"; }, 24, 74, " ", kBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopDoor t;
    c.set(t.session());
    t.door.UpdateStatusBar();
    // The end column is inclusive, hence the - 1. The attribute is compared at the first cell of
    // the field only.
    EXPECT_EQ(t.screen().Text(c.row, c.col, c.col + static_cast<int>(c.text.size()) - 1), c.text);
    EXPECT_EQ(t.screen().at(c.row, c.col).attr, c.attr);
  }
}

TEST(UpdateStatusBar, KeepsTheSessionCursorAndWindow) {
  SysopDoor t;
  // Three letters from column 20 on row 7 leave the cursor at column 23, the position that both
  // repaints have to restore.
  t.door.ShowText("abc", 15, 0, 0, 0, 7, 20, 0, 0, 0);
  // Going from three digits to two is the point: the level starts at column 22, so the last digit
  // of 100 would stay at column 24 if the field were not padded.
  t.door.session.SecurityLevel = 100;
  t.door.UpdateStatusBar();
  t.door.session.SecurityLevel = 99;
  t.door.UpdateStatusBar();
  EXPECT_EQ(t.screen().Text(25, 15, 26), "Sec(0)=99   ");  // no stale digit
  EXPECT_EQ(t.screen().row(), 7);
  EXPECT_EQ(t.screen().col(), 23);
  // The window ends at row 23, which keeps session output from scrolling the status rows away.
  EXPECT_EQ(t.screen().windowTop(), 1);
  EXPECT_EQ(t.screen().windowBottom(), 23);
  EXPECT_EQ(t.door.session.CurRow, 7);
  EXPECT_EQ(t.door.session.CurCol, 23);
}

TEST(ShowStatusHelp, TogglesBetweenKeysAndStatus) {
  struct Case {
    const char* name;
    DropFormat format;
    std::string row24;
  };
  const Case cases[] = {
      {"arrows", DropFormat::DoorSys,
       Layout({{1, "1 "},
               {3,
                " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = "
                "Subtract Level "}})},
      {"PCBoard keys", DropFormat::UsersSys,
       Layout({{1, "1 "},
               {3,
                "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
                "\x1b = Level-"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopDoor t;
    t.session().DropFormat = c.format;
    t.door.ShowText("x", 15, 0, 0, 0, 9, 5, 0, 0, 0);
    // The first call shows the key help and the second brings the status back; HelpShown records
    // which of them is on the screen.
    t.door.ShowStatusHelp();
    EXPECT_EQ(t.door.state.HelpShown, 1);
    EXPECT_EQ(t.Row(24), c.row24);
    EXPECT_EQ(t.Row(25), Layout({{1, kKeyLine}}));
    EXPECT_EQ(t.screen().at(24, 1).attr, kNode);
    EXPECT_EQ(t.screen().row(), 9);
    EXPECT_EQ(t.screen().col(), 6);
    t.door.ShowStatusHelp();
    EXPECT_EQ(t.door.state.HelpShown, 0);
    EXPECT_EQ(t.screen().Text(25, 60, 68), "HOME=Help");
  }
}

TEST(SysopKeys, FlagKeysToggleAndShowTheSummary) {
  struct Case {
    const char* name;
    SysopKey key;
    int presses;
    // A pointer to member lets one loop check whichever flag the key toggles.
    std::int16_t Session::*flag;
    int col;
    std::int16_t flagAfter;
    char shown;
  };
  const Case cases[] = {
      {"F3 once", SysopKey::F3, 1, &Session::PrinterFlag, 12, -1, 'Y'},
      {"F3 twice", SysopKey::F3, 2, &Session::PrinterFlag, 12, 0, 'N'},
      {"F4 once", SysopKey::F4, 1, &Session::PageFlag, 24, -1, 'Y'},
      {"F7 once", SysopKey::F7, 1, &Session::AlarmFlag, 47, -1, 'Y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopDoor t;
    for (int i = 0; i < c.presses; ++i) {
      t.Press(c.key);
    }
    EXPECT_EQ(t.session().*c.flag, c.flagAfter);
    // Still 1 after two presses of F3: a flag key shows the help line and does not toggle it as
    // ShowStatusHelp does.
    EXPECT_EQ(t.door.state.HelpShown, 1);
    EXPECT_EQ(t.screen().Text(25, 3, 10), "F3=Print");
    EXPECT_EQ(t.screen().at(25, c.col).ch, c.shown);
  }
}

// A flag is on only when it is -1. Starting from 1, a bitwise not would give -2 and a plain truth
// test would give 0; the expected -1 rules out both.
TEST(SysopKeys, AThirdValueTogglesToTrue) {
  SysopDoor t;
  t.session().PrinterFlag = 1;
  t.Press(SysopKey::F3);
  EXPECT_EQ(t.session().PrinterFlag, -1);
}

TEST(SysopKeys, AltXAndAltNOnlyInPcboardSessions) {
  struct Case {
    const char* name;
    DropFormat format;
    std::vector<SysopKey> keys;
    const char* flagAfter;
  };
  const Case cases[] = {
      {"Alt-X after DOOR.SYS", DropFormat::DoorSys, {SysopKey::AltX}, " "},
      {"Alt-N after DOOR.SYS", DropFormat::DoorSys, {SysopKey::AltN}, " "},
      {"Alt-X in PCBoard", DropFormat::PcboardSys, {SysopKey::AltX}, "X"},
      {"Alt-X twice", DropFormat::PcboardSys, {SysopKey::AltX, SysopKey::AltX}, " "},
      {"Alt-N after Alt-X", DropFormat::UsersSys, {SysopKey::AltX, SysopKey::AltN}, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysopDoor t;
    t.session().DropFormat = c.format;
    t.session().SysopFlag = " ";
    // Painted before any key, so that the DOOR.SYS cases can show that an ignored key leaves row
    // 24 as it was.
    t.door.UpdateStatusBar();
    const std::string before24 = t.Row(24);
    for (SysopKey k : c.keys) {
      t.Press(k);
    }
    EXPECT_EQ(t.session().SysopFlag, c.flagAfter);
    if (c.format == DropFormat::DoorSys) {
      EXPECT_EQ(t.Row(24), before24);
    } else {
      EXPECT_EQ(t.screen().at(24, 74).ch, c.flagAfter[0]);
    }
  }
}

TEST(SysopKeys, F9HidesTheSessionAndF10IsIgnoredMeanwhile) {
  SysopDoor t;
  t.door.ShowText("before", 15, 0, 0, 0, 5, 1, 0, 0, 0);
  t.Press(SysopKey::F9);
  EXPECT_EQ(t.session().LocalDisplay, 0);
  EXPECT_FALSE(t.screen().cursorVisible());

  t.line().ClearSent();
  // Pressed while the display is off. Chat must not start now, nor after the second F9, which
  // shows that the key is discarded and not kept for later.
  t.Press(SysopKey::F10);
  t.door.ShowText("hello", 15, 0, 0, 0, 6, 1, 0, 0, 0);
  t.door.UpdateStatusBar();
  t.door.ShowStatusHelp();
  // Neither text, status nor help may reach the local screen while it is hidden.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(t.Row(row), std::string(80, ' ')) << row;
  }
  EXPECT_EQ(t.door.state.ChatActive, 0);
  EXPECT_EQ(t.line().sent(), "\x1b[6;1f\x1b[1;37;40mhello");  // the caller's screen goes on

  t.Press(SysopKey::F9);
  EXPECT_EQ(t.session().LocalDisplay, -1);
  EXPECT_TRUE(t.door.state.f10Enabled);
  EXPECT_TRUE(t.screen().cursorVisible());
  EXPECT_EQ(t.screen().Text(25, 60, 68), "HOME=Help");
  // Turning the display on again repaints the status rows but does not bring back the session text
  // shown earlier.
  EXPECT_EQ(t.Row(5), std::string(80, ' '));
  EXPECT_EQ(t.door.state.ChatActive, 0);
}

TEST(SysopKeys, AKeyWhoseHandlerRunsIsDropped) {
  SysopDoor t;
  // Marks the F3 handler as still running. The mark is held per key, so F4 is served as usual and
  // clears its own mark when done.
  t.door.state.keyRunning[static_cast<std::size_t>(SysopKey::F3)] = true;
  t.Press(SysopKey::F3);
  t.Press(SysopKey::F4);
  EXPECT_EQ(t.session().PrinterFlag, 0);
  EXPECT_EQ(t.session().PageFlag, -1);
  EXPECT_FALSE(t.door.state.keyRunning[static_cast<std::size_t>(SysopKey::F4)]);
}

TEST(SysopKeys, F8EndsTheSessionWithTheFarewell) {
  SysopDoor t;
  t.session().DropFormat = DropFormat::None;
  t.keys().Press(LocalKey::Sysop(SysopKey::F8));
  // The key is only queued before this call; ShowText serves it, and the session ends from inside
  // the output call with the farewell already sent.
  EXPECT_EQ(t.Run([&] { t.door.ShowText("x", 15, 0, 0, 0, 0, 0, 0, 0, 0); }), "EndDoor Y");
  EXPECT_NE(t.line().sent().find("Thank you for using"), std::string::npos);
}

}  // namespace
