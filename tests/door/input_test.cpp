/*
 * Runs the door's GetKeyInput, idle check and ENTER prompts against scripted caller bytes and
 * local keys on a clock the tests control. Most tests queue the input first, make one blocking
 * call, and then compare InputLine, the screen, the cursor and the exact sends. The call hands
 * back its result in session.InputLine, where "-1" stands for a time-out. Run wraps calls that may
 * end the session and returns how it ended, or an empty string when the call simply came back.
 * Input has to be queued before the call, since nothing else runs while it blocks.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/session_door.h"
#include "support/terminal_keys.h"

namespace {

using lintel::platform::LocalKey;
using lintel::platform::SysopKey;
using testing_support::SessionDoor;
namespace scan = lintel::platform::scan;

// Being a std::string, it lets E + "[1;1f" join text. Written inside one literal, \x1b would also
// swallow a following hex digit such as b.
const std::string E = "\x1b";

// Reads whatever the door left in the receive buffer.
std::string Unread(SessionDoor& t) {
  // The waiting flag ends the loop, not the byte read, because an empty buffer also reads as 0 and
  // a real NUL could not be told from it. The bytes are consumed.
  std::string rest;
  while (t.door.ComDataWaiting() != 0) {
    rest += static_cast<char>(t.door.ComReadByte());
  }
  return rest;
}

// GetKeyInput takes the maximum length, the time-out in seconds, the foreground and the
// background. A maximum of 0 means only ENTER ends these lines, and a time-out of 0 means none.
TEST(GetKeyInput, CallerBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int maxLength;
    std::string expected;
    std::string unread;
  };
  // The literals are split where a hex digit follows an escape: "\x7fd" or "\x1bA" would be read
  // as one oversized escape. The string with the NUL needs its explicit length of 7, as it would
  // otherwise stop after three bytes.
  const Case cases[] = {
      {"a typed line", "abc\r", 0, "abc", ""},
      {"ENTER on an empty line", "\r", 0, "", ""},
      {"backspace drops the last character", "ab\bc\r", 0, "ac", ""},
      {"31 is accepted", "\x1f\r", 0, "\x1f", ""},
      {"DEL rubs out as backspace does",
       "abc\x7f\x7f"
       "d\r",
       0, "ad", ""},
      {"30, 128, 255, 0 and ESC are ignored",
       std::string("\x1e\x80\xff\0\x1b"
                   "A\r",
                   7),
       0, "A", ""},
      {"maxLength 1 returns at the first printable byte", "xy", 1, "x", "y"},
      {"maxLength 1 skips what it ignores", "\x80z", 1, "z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.line().Feed(c.bytes);
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(c.maxLength, 0, 10, 0); }), "");
    EXPECT_EQ(t.door.session.InputLine, c.expected);
    // The rest of the ten columns must be blank, so a rubbed-out character left on the screen
    // fails. An expected text longer than 10 would wrap the unsigned subtraction.
    EXPECT_EQ(t.screen().Text(1, 1, 10), c.expected + std::string(10 - c.expected.size(), ' '));
    // A key that completes the line goes out in one send with the line end after it.
    const std::string& last = t.line().sends().back();
    // With a maximum of 1 the echo of x and the line end share a send; ENTER has no echo, so its
    // line end goes out alone.
    if (c.maxLength > 0) {
      EXPECT_TRUE(last.ends_with(c.expected + "\r\n")) << last;
    } else {
      EXPECT_EQ(last, "\r\n");
    }
    EXPECT_EQ(t.door.session.CurRow, 2);
    // For "xy" with a maximum of 1, y must still be in the buffer for the next call.
    EXPECT_EQ(Unread(t), c.unread);
  }
}

// A key from the local keyboard is echoed to the caller just as the caller's own byte is.
TEST(GetKeyInput, EchoesEachKeyInOneSendInTheCallColours) {
  SessionDoor t;
  t.line().Feed("a");
  t.keys().PressAfter(1, LocalKey::Char('b'));
  t.keys().Press(LocalKey::Char('\r'));
  t.door.GetKeyInput(0, 0, 14, 1);
  // Colour 14 is 8 + 6: the 8 becomes the bold 1 and PC colour 6 becomes ANSI 33, while background
  // 1 becomes 44. PC and ANSI number red and blue the other way round.
  EXPECT_EQ(t.line().sends(), (std::vector<std::string>{E + "[1;1f" + E + "[1;33;44ma",
                                                        E + "[1;2f" + E + "[1;33;44mb", "\r\n"}));
  EXPECT_EQ(t.screen().at(1, 1).attr, 14 + 16 * 1);
  EXPECT_EQ(t.screen().at(1, 2).ch, 'b');
}

TEST(GetKeyInput, BackspaceOnAnEmptyLineDoesNothing) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local key" : "caller byte");
    SessionDoor t;
    // Starting at column 5 leaves room to move left, so it has to be the empty line that stops the
    // backspace and not the screen edge.
    t.door.session.CurCol = 5;
    if (local) {
      t.keys().Type("\b\r");
    } else {
      t.line().Feed("\b\r");
    }
    t.door.GetKeyInput(0, 0, 10, 0);
    // Comparing the whole list shows that the backspace sent nothing: the only send is ENTER's
    // line end.
    EXPECT_EQ(t.line().sends(), std::vector<std::string>{"\r\n"});
    EXPECT_EQ(t.screen().Text(1), std::string(80, ' '));
    EXPECT_EQ(t.door.session.InputLine, "");
  }
}

TEST(GetKeyInput, BackspaceErasesOnBothScreens) {
  struct Case {
    const char* name;
    bool local;
    int localMode;
    bool sentToCaller;
  };
  const Case cases[] = {
      {"caller byte", false, 0, true},
      {"local key", true, 0, true},
      {"local key in a local session", true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.session.LocalMode = static_cast<std::int16_t>(c.localMode);
    if (c.local) {
      t.keys().Type("ab\bc\r");
    } else {
      t.line().Feed("ab\bc\r");
    }
    t.door.GetKeyInput(0, 0, 10, 0);
    EXPECT_EQ(t.door.session.InputLine, "ac");
    EXPECT_EQ(t.screen().Text(1, 1, 3), "ac ");
    // Back, blank, back wipes the character on the caller's terminal and leaves the cursor in its
    // place. A local session updates its own screen but sends none of it.
    EXPECT_EQ(t.Sent("\b \b"), c.sentToCaller);
  }
}

TEST(GetKeyInput, WrapsTheLastWordAndReturnsTheWholeLine) {
  struct Case {
    const char* name;
    bool local;
    std::uint8_t blankAttr;  // the colour the moved word is wiped in
    // The same colour as blankAttr in ANSI form, without the leading ESC. The wipe uses the call's
    // 14 on 1 for a caller, but 11 on 0 for the local keyboard.
    std::string blankColour;
  };
  const Case cases[] = {
      {"caller", false, 14 + 16 * 1, "[1;33;44m"},
      {"local keyboard", true, 11, "[1;36;40m"},
  };
  // 70 letters, a blank and 8 letters make 79, so the word to be moved starts in column 72.
  const std::string typed = std::string(70, 'a') + " bcdefghi";  // the 79th character wraps
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    if (c.local) {
      // Z is the 80th key. It must not become part of this line, and the end of the test looks for
      // it in the queue.
      t.keys().Type(typed + "Z");
    } else {
      t.line().Feed(typed + "Z");
    }
    t.door.GetKeyInput(0, 0, 14, 1);
    const lintel::Session& s = t.door.session;
    // The wrap changes only the display: the returned line keeps the blank and the moved word, all
    // 79 characters.
    EXPECT_EQ(s.InputLine, typed);
    EXPECT_EQ(t.screen().Text(1), std::string(70, 'a') + std::string(10, ' '));
    EXPECT_EQ(t.screen().at(1, 72).attr, c.blankAttr);
    EXPECT_EQ(t.screen().Text(2, 1, 9), "bcdefghi ");
    EXPECT_EQ(s.CurRow, 2);
    // The moved word fills columns 1 to 8 of the new row, so the next key belongs in column 9.
    EXPECT_EQ(s.CurCol, 9);
    // The wipe starts at column 72 and is as long as the word; the blank in column 71 needs no
    // wiping.
    EXPECT_TRUE(t.Sent(E + "[1;72f" + E + c.blankColour + std::string(8, ' ')));
    EXPECT_TRUE(t.Sent(E + "[2;1f" + E + "[1;33;44mbcdefghi"));
    // The call returned at the wrap: the next key is still waiting.
    if (c.local) {
      EXPECT_EQ(t.door.NextLocalKey(), LocalKey::Char('Z'));
    } else {
      EXPECT_EQ(Unread(t), "Z");
    }
  }
}

TEST(GetKeyInput, ALineWithoutABlankDoesNotWrap) {
  SessionDoor t;
  // 85 characters pass both the 79-character wrap point and the 80-column row, but without a blank
  // there is no word to carry over, so input goes on.
  t.line().Feed(std::string(85, 'x') + "\r");
  t.door.GetKeyInput(0, 0, 10, 0);
  EXPECT_EQ(t.door.session.InputLine, std::string(85, 'x'));
  EXPECT_EQ(t.door.session.CurRow, 2);  // only ENTER ended the line
}

TEST(GetKeyInput, NoNewlineNext) {
  struct Case {
    const char* name;
    std::string bytes;
    int maxLength;
    float timeout;
    std::string expected;
    // The flag suppresses one line end and is then cleared. A time-out has no line end to
    // suppress, so the flag stays for the next call.
    std::int16_t flagAfter;
  };
  const Case cases[] = {
      {"ENTER consumes it", "a\r", 0, 0, "a", 0},
      {"the maximum length consumes it", "a", 1, 0, "a", 0},
      {"a time-out leaves it set", "", 0, 5, "-1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.state.NoNewlineNext = 1;
    t.line().Feed(c.bytes);
    t.door.GetKeyInput(c.maxLength, c.timeout, 10, 0);
    EXPECT_EQ(t.door.session.InputLine, c.expected);
    EXPECT_EQ(t.door.state.NoNewlineNext, c.flagAfter);
    EXPECT_FALSE(t.Sent("\r\n"));
    // The row must stay too: a cursor moved down without a line end being sent would no longer
    // match the caller's screen.
    EXPECT_EQ(t.door.session.CurRow, 1);
  }
}

TEST(GetKeyInput, TimeOutCountsAcrossMidnight) {
  // Both signs must wait the same 30 seconds and end with "-1".
  for (float timeout : {30.0f, -30.0f}) {
    SCOPED_TRACE(timeout);
    SessionDoor t;
    t.clock().Set(2026, 12, 23, 23, 59, 50);
    t.door.GetKeyInput(0, timeout, 10, 0);
    EXPECT_EQ(t.door.session.InputLine, "-1");
    const lintel::platform::LocalTime now = t.door.Now();
    EXPECT_EQ(now.day, 24);
    // Ten seconds run to midnight and twenty after it, so the new day stands at second 20. A plain
    // difference of times of day would turn negative here and never reach 30.
    EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, 20);
    EXPECT_FALSE(t.Sent("\r\n"));
  }
}

TEST(GetKeyInput, BlocksUntilTheNextDueEventInsteadOfSpinning) {
  SessionDoor t;
  t.door.GetKeyInput(1, 20, 10, 0);
  EXPECT_EQ(t.door.session.InputLine, "-1");
  // The count of waits shows whether the call sleeps or polls: a 20-second time-out may take at
  // most two.
  EXPECT_LE(t.fake->waits(), 2);

  // A longer wait wakes only for the time checks and the idle window.
  SessionDoor u;
  u.door.state.timeCheckArmed = true;
  u.door.state.nextTimeCheck = u.clock().Monotonic() + 30;
  u.door.GetKeyInput(1, 100, 10, 0);
  EXPECT_EQ(u.door.session.InputLine, "-1");
  EXPECT_LE(u.fake->waits(), 10);
  // The check was due after 30 seconds and 100 have passed, so a time still ahead proves that it
  // ran during the wait and was set again.
  EXPECT_GT(u.door.state.nextTimeCheck, u.clock().Monotonic());
}

TEST(GetKeyInput, EscapeOnlyEndsInputFromTheSysopDuringChat) {
  struct Case {
    const char* name;
    bool local;
    std::int16_t chat;
    std::string expected;
    bool lineEnded;
  };
  const Case cases[] = {
      {"local ESC outside chat is ignored", true, 0, "ab", true},
      {"local ESC in chat ends the input at once", true, 1, "\x1b", false},
      {"caller ESC in chat is ignored", false, 1, "ab", true},
      {"caller ESC outside chat is ignored", false, 0, "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.state.ChatActive = c.chat;
    if (c.local) {
      // The b is in a literal of its own because it is a hex digit and would otherwise join the
      // \x1b escape.
      t.keys().Type(
          "a\x1b"
          "b\r");
    } else {
      t.line().Feed(
          "a\x1b"
          "b\r");
    }
    t.door.GetKeyInput(0, 0, 10, 0);
    // In chat the local ESC replaces the line: the a typed before it is gone, and no line end
    // follows.
    EXPECT_EQ(t.door.session.InputLine, c.expected);
    EXPECT_EQ(t.Sent("\r\n"), c.lineEnded);
  }
}

TEST(GetKeyInput, LocalCursorKeys) {
  struct Case {
    const char* name;
    // With 0 the arrows adjust time and level. With 1 they reach the program as words, and PgUp,
    // PgDn, Ins and Del adjust instead. With 2 the arrows are still words, but Ins does nothing.
    std::int16_t arrowsToProgram;
    std::uint8_t scanCode;
    std::string expected;
    // Counts minutes taken, so giving time makes it negative: Up stores -5, and 60 - (-5) leaves
    // 65 minutes.
    int timeAdjust;
    int levelChange;
  };
  const Case cases[] = {
      {"Up gives 5 minutes", 0, scan::kUp, "", -5, 0},
      {"Down takes 5 minutes", 0, scan::kDown, "", 5, 0},
      {"Left lowers the level", 0, scan::kLeft, "", 0, -1},
      {"Right raises the level", 0, scan::kRight, "", 0, 1},
      {"PgUp is ignored by default", 0, scan::kPgUp, "", 0, 0},
      {"Up as a word", 1, scan::kUp, "UP", 0, 0},
      {"Left as a word", 2, scan::kLeft, "LEFT", 0, 0},
      {"PgUp adjusts when the arrows are the program's", 1, scan::kPgUp, "", -5, 0},
      {"PgDn", 1, scan::kPgDn, "", 5, 0},
      {"Ins", 1, scan::kIns, "", 0, 1},
      {"Del", 1, scan::kDel, "", 0, -1},
      {"Ins only with exactly 1", 2, scan::kIns, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    lintel::Session& s = t.door.session;
    s.SecurityLevel = 100;
    t.door.state.ArrowKeysToProgram = c.arrowsToProgram;
    t.keys().Press(LocalKey::Extended(c.scanCode));
    t.keys().Type("\r");
    t.door.GetKeyInput(0, 0, 10, 0);
    EXPECT_EQ(s.InputLine, c.expected);
    EXPECT_EQ(s.TimeAdjust, c.timeAdjust);
    EXPECT_EQ(s.SecurityLevel, 100 + c.levelChange);
    if (c.timeAdjust != 0 || c.levelChange != 0) {
      EXPECT_EQ(s.MinutesLeft, 60 - c.timeAdjust);  // the status bar was brought up to date
    }
  }
}

// An adjustment near a limit is cut to what still fits and one at the limit does nothing; no field
// may wrap round.
TEST(GetKeyInput, AdjustmentsStopAtTheFieldLimits) {
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* name;
    std::uint8_t scanCode;
    std::int32_t minutesAtEntry;
    std::int16_t timeAdjust;
    lintel::DropFormat format;
    std::int32_t level;
    std::int16_t timeAdjustAfter;
    std::int32_t minutesLeftAfter;
    std::int32_t levelAfter;
  };
  // Up at 32765 can give only 2 of its 5 minutes, so the adjustment is -2 and 32767 remain. Down
  // at an adjustment of 32765 adds 2, and 60 - 32767 is shown as 0 rather than as a negative time.
  // With USERS.SYS the level stops at 32767, because it has to fit a signed 16-bit word there.
  const Case cases[] = {
      {"Up at 32767 minutes left", scan::kUp, 32767, 0, lintel::DropFormat::DoorSys, 1, 0, 32767,
       1},
      {"Up two minutes below the limit", scan::kUp, 32765, 0, lintel::DropFormat::DoorSys, 1, -2,
       32767, 1},
      {"Up above the limit takes nothing", scan::kUp, 99999, 0, lintel::DropFormat::DoorSys, 1, 0,
       99999, 1},
      {"Down at the end of the adjustment", scan::kDown, 60, 32765, lintel::DropFormat::DoorSys, 1,
       32767, 0, 1},
      {"Right at the 32-bit limit", scan::kRight, 60, 0, lintel::DropFormat::DoorSys, kMax32, 0, 60,
       kMax32},
      {"Left at the 32-bit limit", scan::kLeft, 60, 0, lintel::DropFormat::DoorSys, kMin32, 0, 60,
       kMin32},
      {"Right at the word USERS.SYS takes back", scan::kRight, 60, 0, lintel::DropFormat::UsersSys,
       32767, 0, 60, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    lintel::Session& s = t.door.session;
    s.MinutesAtEntry = c.minutesAtEntry;
    s.TimeAdjust = c.timeAdjust;
    s.DropFormat = c.format;
    s.SecurityLevel = c.level;
    t.keys().Press(LocalKey::Extended(c.scanCode));
    t.keys().Type("\r");
    t.door.GetKeyInput(0, 0, 10, 0);
    EXPECT_EQ(s.TimeAdjust, c.timeAdjustAfter);
    EXPECT_EQ(s.MinutesLeft, c.minutesLeftAfter);
    EXPECT_EQ(s.SecurityLevel, c.levelAfter);
  }
}

TEST(GetKeyInput, HomeTogglesTheKeySummary) {
  SessionDoor t;
  t.keys().Press(LocalKey::Extended(scan::kHome));
  t.keys().Type("\r");
  t.door.GetKeyInput(0, 0, 10, 0);
  EXPECT_EQ(t.door.state.HelpShown, 1);
  // The summary takes the bottom row of the screen, row 25.
  EXPECT_NE(t.screen().Text(25).find("F10=Chat"), std::string::npos);
}

TEST(GetKeyInput, CallerSequencesNeverReachTheSysopFunctions) {
  SessionDoor t;
  // The sysop keys are switched on so that a sequence mistaken for one of them would act and show
  // in the checks below.
  t.door.state.sysopKeysEnabled = true;
  lintel::Session& s = t.door.session;
  s.SecurityLevel = 100;
  s.DropFormat = lintel::DropFormat::PcboardSys;  // where Alt-X would act
  s.SysopFlag = " ";
  // F5, F8, F10 and Alt-X as a terminal sends them: only the x of Alt-X is a key.
  t.line().Feed(E + "[15~" + E + "[19~" + E + "[21~" + E + "x\r");
  EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "");
  EXPECT_EQ(s.InputLine, "x");
  EXPECT_EQ(t.screen().Text(1, 1, 3), "x  ");
  // Shells, chat, takeovers, time, level and SysopFlag must all keep their starting values, and
  // the line must stay open.
  EXPECT_EQ(t.fake->fakeProcess().shells, 0);
  EXPECT_EQ(t.door.state.ChatActive, 0);
  EXPECT_EQ(t.door.state.takeovers, 0u);
  EXPECT_EQ(s.TimeAdjust, 0);
  EXPECT_EQ(s.SecurityLevel, 100);
  EXPECT_EQ(s.SysopFlag, " ");
  EXPECT_TRUE(t.line().IsOpen());
}

TEST(GetKeyInput, TerminalKeysLeaveTheLineUnchanged) {
  for (const testing_support::TerminalKey& key : testing_support::TerminalKeys()) {
    SCOPED_TRACE(key.name);
    SessionDoor t;
    lintel::Session& s = t.door.session;
    s.SecurityLevel = 100;
    // The key's last byte comes a little later, as it may over a network.
    t.line().Feed("ab" + key.bytes.substr(0, key.bytes.size() - 1));
    // The c comes in the same piece as the key's last byte, so the reader has to stop swallowing
    // at exactly that byte: one too few leaves a stray character, one too many loses the c.
    t.line().FeedAfter(0.2, key.bytes.substr(key.bytes.size() - 1) + "c\r");
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "");
    EXPECT_EQ(s.InputLine, "abc");
    EXPECT_EQ(t.screen().Text(1, 1, 4), "abc ");
    EXPECT_EQ(t.line().sends().size(), 4u);  // three echoes and the line end
    EXPECT_EQ(s.TimeAdjust, 0);
    EXPECT_EQ(s.SecurityLevel, 100);
  }
}

TEST(GetKeyInput, LoneEscapeIsIgnoredAndWhatFollowsLaterIsTyped) {
  struct Case {
    const char* name;
    std::string first;
    double later;  // seconds until `then` arrives
    std::string then;
    std::string line;
  };
  // Time decides what an ESC begins: "[A" right behind it is an arrow key, a second later it is
  // typing. An unfinished sequence is dropped, but the key that breaks it off still acts: after
  // "qr" and ESC [1, DEL removes the r and leaves q.
  const Case cases[] = {
      {"ESC, then a bracket after a second", "x" + E, 1.0, "[A\r", "x[A"},
      {"ESC, then an O after a second", E, 1.0, "OP\r", "OP"},
      {"ESC right before a letter", E + "y", 0, "\r", "y"},
      {"ESC right before Enter", "x" + E + "\r", 0, "", "x"},
      {"two ESCs before a sequence", E + E + "[Az", 0, "\r", "z"},
      {"a sequence never finished", E + "[12", 1.0, "3\r", "3"},
      {"a sequence broken off by Enter", "q" + E + "[1", 0, "\r", "q"},
      {"a sequence broken off by DEL", "qr" + E + "[1\x7f", 0, "\r", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.line().Feed(c.first);
    if (!c.then.empty()) {
      t.line().FeedAfter(c.later, c.then);
    }
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "");
    EXPECT_EQ(t.door.session.InputLine, c.line);
  }
}

// Bytes that come while the door pauses reach it together once the pause is over; each is
// judged by when it came, so a key typed well after an ESC is a key.
TEST(GetKeyInput, BytesHeldBackByAPauseKeepTheirGaps) {
  struct Timed {
    double after;  // seconds after the previous piece
    std::string bytes;
  };
  struct Case {
    const char* name;
    // The gaps add up, and their sum must stay below the pause's real length of 36 / 18.2, about
    // 1.98 seconds. The first case ends at 0.2 + 1.0 + 0.6 = 1.8.
    std::vector<Timed> during;  // all within the 2-second pause
    std::string line;
  };
  // Gaps of 0.3 seconds keep a sequence together, and one of 0.8 breaks it off. If the pieces were
  // judged by when they are read, all gaps would be 0 and "[r" would lose its bracket.
  const Case cases[] = {
      {"ESC, then [ a second later and r 0.6 s after", {{0.2, E}, {1.0, "["}, {0.6, "r\r"}}, "[r"},
      {"ESC, then a key 0.6 s later", {{0.2, E}, {0.6, "k\r"}}, "k"},
      {"an arrow key sent whole", {{0.2, E + "[A"}, {0.6, "q\r"}}, "q"},
      {"an arrow key in pieces within the wait",
       {{0.2, E}, {0.3, "["}, {0.3, "A"}, {0.6, "z\r"}},
       "z"},
      {"a sequence broken off by a pause, then typing", {{0.2, E + "[1"}, {0.8, "5\r"}}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    for (const Timed& piece : c.during) {
      t.line().FeedAfter(piece.after, piece.bytes);
    }
    EXPECT_EQ(t.Run([&] {
      t.door.TickWait(2);  // nothing is read meanwhile
      t.door.GetKeyInput(0, 10, 10, 0);
    }),
              "");
    EXPECT_EQ(t.door.session.InputLine, c.line);
  }
}

TEST(GetKeyInput, LocalSessionLeavesThePortAlone) {
  SessionDoor t;
  t.door.session.LocalMode = 1;
  t.door.session.BaudText = "LOCAL";
  t.line().Feed("abc\r");
  t.keys().PressAfter(120, LocalKey::Char('x'));  // through both idle windows
  t.keys().Type("\r");
  t.door.GetKeyInput(0, 0, 10, 0);
  EXPECT_EQ(t.door.session.InputLine, "x");
  EXPECT_TRUE(t.line().sent().empty());
  // The one open is the fixture's own. On a serial line, 100 seconds of silence would already have
  // re-opened the port.
  EXPECT_EQ(t.line().openCount(), 1);
  EXPECT_EQ(Unread(t), "abc\r");
}

TEST(CheckIdle, EndsTheSessionAfterTheIdleLimit) {
  struct Case {
    std::int16_t idleLimit;
    // The limit in force after the call, in seconds: 30 is too short and is replaced by 300, while
    // 90 and 240 stand.
    std::int16_t effective;
    const char* message;
  };
  const Case cases[] = {
      {30, 300, "Keyboard timeout after 5.0 minutes . . ."},
      {240, 240, "Keyboard timeout after 4.0 minutes . . ."},
      {90, 90, "Keyboard timeout after 1.50 minutes . . ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idleLimit);
    SessionDoor t;
    t.door.session.IdleLimit = c.idleLimit;
    const double start = t.SecondsSinceMidnight();
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "EndDoor Y");
    EXPECT_EQ(t.door.session.IdleLimit, c.effective);
    EXPECT_TRUE(t.Sent(c.message + std::string("\a")));
    EXPECT_TRUE(t.Sent("Thank you for using "));
    const double idle = t.SecondsSinceMidnight() - start;
    // The session may end only once the limit has been passed, not on reaching it.
    EXPECT_GT(idle, c.effective);
    EXPECT_LT(idle, c.effective + 4);  // TickWait 3 after the message
  }
}

TEST(CheckIdle, AKeyTimeRoundedUpIsNotADayOld) {
  SessionDoor t;
  // 43200.0035 s is kept as 43200.0039 in LastKeyTime's precision, later than now.
  t.clock().Set(2026, 12, 23, 12, 0, 0.0035);
  t.line().Feed("a\r");
  // At this size a single-precision number moves in steps of 1/256 second, so the key seems to
  // come about 0.0004 seconds after now. Taking that negative gap for a passed midnight would add
  // 86400 seconds and end the session at once.
  EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "");
  EXPECT_EQ(t.door.session.InputLine, "a");
}

TEST(CheckIdle, ReopensASerialPortInEachIdleWindow) {
  struct Case {
    const char* name;
    lintel::StreamKind stream;
    float wait;
    // The waits of 45, 100 and 200 seconds fall before, between and after the two windows, and all
    // end before the idle limit does.
    int reopens;
  };
  const Case cases[] = {
      {"before the first window", lintel::StreamKind::None, 45, 0},
      {"through the first window", lintel::StreamKind::None, 100, 1},
      {"through both windows", lintel::StreamKind::None, 200, 2},
      {"a stream is never re-opened", lintel::StreamKind::Stdio, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.session.Stream = c.stream;
    t.door.GetKeyInput(0, c.wait, 10, 0);
    EXPECT_EQ(t.door.session.InputLine, "-1");
    EXPECT_EQ(t.line().closeCount(), c.reopens);
    EXPECT_EQ(t.line().openCount(), 1 + c.reopens);
    EXPECT_TRUE(t.line().IsOpen());
    EXPECT_EQ(t.line().lastPort(), 1);
    // After closing and opening, the carrier event must be on again, or a later hang-up would go
    // unnoticed.
    EXPECT_TRUE(t.door.state.carrierEventOn);
  }
}

TEST(CheckIdle, CarrierLostDuringTheReopenEndsWithoutFarewell) {
  SessionDoor t;
  t.line().HangUp(51);  // while the port is closed
  EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 0, 10, 0); }), "EndDoor N");
  // The second open shows that the loss came to light after the re-open. With nobody left on the
  // line the session ends with N and sends no farewell.
  EXPECT_EQ(t.line().openCount(), 2);
  EXPECT_FALSE(t.Sent("Thank you"));
}

TEST(Prompts, SendExactly) {
  struct Case {
    const char* name;
    bool orExit;
    std::int16_t ansi;
    std::string key;
    std::vector<std::string> sends;
  };
  const std::string red = E + "[1;31;40m";
  const std::string blinkWhite = E + "[5;37;40m";
  const std::string reset = E + "[0m";
  // With ANSI the answer is wiped along with the prompt. PressEnter echoes in column 55 and blanks
  // columns 1 to 55; PressEnterOrExit echoes in column 64 and blanks 65 columns from column 7, up
  // to 71.
  const Case cases[] = {
      {"PressEnter with ANSI",
       false,
       -1,
       "x",
       {"\r\n",
        E + "[23;1f" + red + std::string(27, ' ') + "Press <" + blinkWhite + "ENTER" + reset + red +
            "> to Continue",
        reset, E + "[23;55f" + E + "[1;32;40mx", E + "[23;1f" + red + std::string(55, ' ')}},
      {"PressEnter without ANSI",
       false,
       0,
       "\r",
       {"\r\n", std::string(27, ' ') + "Press <ENTER> to Continue", "\r\n"}},
      {"PressEnterOrExit with ANSI",
       true,
       -1,
       "e",
       {"\r\n",
        E + "[23;1f" + red + std::string(20, ' ') + "Press <" + blinkWhite + "ENTER" + reset + red +
            "> to Continue or",
        reset, E + "[23;51f" + red + "<" + blinkWhite + "E" + reset + red + "> to Exit", reset,
        E + "[23;64f" + E + "[1;32;40me", E + "[23;7f" + red + std::string(65, ' ')}},
      {"PressEnterOrExit without ANSI",
       true,
       0,
       "E",
       {"\r\n", std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit", "\r\n", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    lintel::Session& s = t.door.session;
    s.AnsiMode = c.ansi;
    s.CurRow = 5;
    s.CurCol = 10;
    t.line().Feed(c.key);
    if (c.orExit) {
      t.door.PressEnterOrExit();
    } else {
      t.door.PressEnter();
    }
    // The boundaries between sends count as well as the bytes, so joining or splitting a send
    // fails here.
    EXPECT_EQ(t.line().sends(), c.sends);
    EXPECT_EQ(s.InputLine, c.key == "\r" ? "" : c.key);
    EXPECT_EQ(t.door.state.NoNewlineNext, 0);
    if (c.ansi == -1) {
      // The first line end moves the cursor from row 5, column 10 to row 6, column 1. The prompt
      // is drawn on row 23 and must put the cursor back there.
      EXPECT_EQ(s.CurRow, 6);
      EXPECT_EQ(s.CurCol, 1);
    }
  }
}

}  // namespace
