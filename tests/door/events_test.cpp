/*
 * Puts a session through what can interrupt it: sysop chat, a shell, the time limit, stalled
 * output and a lost carrier. A test queues caller bytes and sysop keys, some delayed on the test
 * clock, and then makes one door call. Run returns how that call ended: empty for a normal return,
 * "EndDoor Y" or "EndDoor N" for the end of the session, "error 53" for a failed shell. The sends,
 * the local screen and the session fields then show what the interruption changed and what it had
 * to leave alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/session_door.h"

namespace {

using lintel::platform::LocalKey;
using lintel::platform::SysopKey;
using testing_support::SessionDoor;
using testing_support::Snapshot;

const std::string E = "\x1b";

// Row `row` of the local screen begins with `text`.
::testing::AssertionResult RowStartsWith(SessionDoor& t, int row, const std::string& text) {
  // Only as many cells as `text` is long are compared. The trailing blank in "hi " therefore
  // matters: it shows that nothing follows the word directly.
  const std::string shown = t.screen().Text(row, 1, static_cast<int>(text.size()));
  if (shown == text) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "row " << row << " shows \"" << shown << "\"";
}

// A negative TimeAdjust gives minutes back. From 10:58 to 11:04 it becomes -6, so 60 minutes less
// 6 elapsed plus 6 returned stay 60. Across midnight the minute of the day falls from 1438 to 3,
// which must still count as 5.
TEST(Chat, GivesTheChatMinutesBack) {
  struct Case {
    const char* name;
    int hour, minute;
    int minutes;
    const char* began;
    const char* ended;
  };
  const Case cases[] = {
      {"within the hour", 10, 58, 6, "10:58", "11:04"},
      {"across midnight", 23, 58, 5, "23:58", "00:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    lintel::Session& s = t.door.session;
    t.clock().Set(2026, 12, 23, c.hour, c.minute, 0);
    // Minutes since midnight, 658 for 10:58. The clock has just been moved, so both starting
    // points must move with it or the elapsed time would be wrong.
    s.StartMinute = static_cast<std::int16_t>(c.hour * 60 + c.minute);
    s.LoginMinute = s.StartMinute;
    s.InputLine = "ab";  // what the interrupted input had typed

    // The caller's ESC changes nothing; both sides type; the sysop's ESC ends the chat.
    t.line().FeedAfter(30, E);
    t.line().FeedAfter(30, "hi\r");
    t.keys().PressAfter(180, LocalKey::Char('y'));
    t.keys().Type("o\r");
    // This delay counts from the key before it, so ESC comes 360 s after the start in the first
    // case and 300 s in the second.
    t.keys().PressAfter(c.minutes * 60 - 180, LocalKey::Char(27));
    EXPECT_EQ(t.Run([&] { t.door.Chat(); }), "");

    EXPECT_TRUE(RowStartsWith(t, 1, std::string("Sysop CHAT active at ") + c.began));
    EXPECT_TRUE(RowStartsWith(t, 3, "hi "));
    EXPECT_TRUE(RowStartsWith(t, 4, "yo "));
    EXPECT_TRUE(RowStartsWith(t, 5, std::string(80, ' ')));
    EXPECT_TRUE(RowStartsWith(t, 7, std::string("Sysop CHAT ended at ") + c.ended));
    EXPECT_EQ(t.screen().at(3, 1).attr, 10);
    EXPECT_TRUE(t.Sent(E + "[3;1f" + E + "[1;32;40mh"));
    EXPECT_TRUE(t.Sent(std::string("Sysop CHAT ended at ") + c.ended));

    EXPECT_EQ(s.TimeAdjust, -c.minutes);
    EXPECT_EQ(s.MinutesLeft, 60);  // the chat did not count against the caller
    EXPECT_EQ(t.door.state.ChatActive, 0);
    EXPECT_TRUE(t.door.state.f10Enabled);
    EXPECT_EQ(s.InputLine, "ab");
  }
}

// F10 comes at 10 s, ESC at 210 s and the last key at 230 s. With the chat counted, the 60-second
// time-out would have passed; without it, 30 s have been used. The 200 s of chat give back 3 whole
// minutes.
TEST(Chat, InterruptedInputContinuesWithItsOwnLineAndTimeOut) {
  SessionDoor t;
  t.door.state.sysopKeysEnabled = true;
  t.line().Feed("ab");
  t.keys().PressAfter(10, LocalKey::Sysop(SysopKey::F10));
  t.keys().PressAfter(200, LocalKey::Char(27));  // a chat longer than the input's time-out
  t.line().FeedAfter(230, "c\r");
  EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 60, 10, 0); }), "");
  EXPECT_EQ(t.door.session.InputLine, "abc");
  EXPECT_EQ(t.door.session.TimeAdjust, -3);
}

TEST(Chat, LeavesTheInterruptedPromptsOneShotsAlone) {
  // A prompt's NoNewlineNext waits for the prompt: every chat line ends on ENTER.
  SessionDoor t;
  t.door.state.NoNewlineNext = 1;
  t.line().FeedAfter(10, "hi\r");
  t.line().FeedAfter(10, "yo\r");
  t.keys().PressAfter(30, LocalKey::Char(27));
  t.door.Chat();
  EXPECT_TRUE(RowStartsWith(t, 3, "hi "));
  EXPECT_TRUE(RowStartsWith(t, 4, "yo "));
  EXPECT_EQ(t.door.state.NoNewlineNext, 1);

  // A chat opened just as an echo is written leaves that text's RawNext to it.
  SessionDoor u;
  u.door.state.sysopKeysEnabled = true;
  // Both keys are queued before ShowText runs, so the chat opens and closes inside that call. The
  // text then goes to row 6 with its @ signs intact, because RawNext is still set for it.
  u.keys().Press(LocalKey::Sysop(SysopKey::F10));
  u.keys().Press(LocalKey::Char(27));
  u.door.state.RawNext = 1;
  u.door.ShowText("@x@", 15, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(u.Sent("Sysop CHAT ended at "));
  EXPECT_EQ(u.line().sends().back(), E + "[6;1f" + E + "[1;37;40m@x@");
  EXPECT_TRUE(RowStartsWith(u, 6, "@x@"));
  EXPECT_EQ(u.door.state.RawNext, 0);
}

// No ESC is queued here. The session starts with 3 minutes, and the repeated time check ends it
// inside the chat once fewer than 2 are left.
TEST(Chat, TimeRunningOutDuringChatEndsTheSession) {
  SessionDoor t;
  lintel::Session& s = t.door.session;
  s.MinutesAtEntry = 3;
  t.door.state.timeCheckArmed = true;
  t.door.state.nextTimeCheck = t.clock().Monotonic() + 30;
  t.line().FeedAfter(100, "still here\r");
  EXPECT_EQ(t.Run([&] { t.door.Chat(); }), "EndDoor Y");
  EXPECT_TRUE(t.Sent("Sorry, but your time has expired!"));
  EXPECT_FALSE(t.Sent("Sysop CHAT ended"));
  EXPECT_EQ(s.TimeAdjust, 0);  // the minutes come back only when the chat ends normally
}

TEST(DosShell, HandsTheConsoleOverAndLeavesTheLineAlone) {
  SessionDoor t;
  t.door.state.sysopKeysEnabled = true;
  auto& process = t.fake->fakeProcess();
  std::size_t sendsAtShell = 0;
  bool blankAtShell = false;
  // The hook runs while the shell has the console, so it records what had been sent and how the
  // screen looked at that moment.
  process.onShell = [&] {
    sendsAtShell = t.line().sends().size();
    // The shell gets all 25 rows, blanked; the 23-row window must be back afterwards.
    blankAtShell = t.screen().windowBottom() == 25 && t.screen().Text(24) == std::string(80, ' ');
    t.clock().Advance(600);  // the sysop stays in the shell for ten minutes
  };
  // The shell lasts from 5 s to 605 s and the line is finished at 630 s. The 60-second input
  // survives because the 600 s in the shell are not charged to it.
  t.line().Feed("ab");
  t.keys().PressAfter(5, LocalKey::Sysop(SysopKey::F5));
  t.line().FeedAfter(630, "c\r");
  EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 60, 10, 0); }), "");

  EXPECT_EQ(process.shells, 1);
  EXPECT_TRUE(blankAtShell);
  // The message, its line end and one more line end were the last things sent before.
  ASSERT_GE(sendsAtShell, 3u);
  EXPECT_EQ(t.line().sends()[sendsAtShell - 3],
            E + "[2;1f" + E + "[1;31;40mSysop has exited to DOS ...");
  EXPECT_EQ(t.line().closeCount(), 0);
  // The caller is told, and the next key goes to the input the shell interrupted.
  EXPECT_TRUE(t.Sent(E + "[3;25f" + E + "[1;36;40mI'm back. Thanks for waiting!"));
  EXPECT_TRUE(t.Sent(E + "[5;28f" + E + "[1;36;40mPress ENTER to continue"));
  EXPECT_TRUE(RowStartsWith(t, 3, std::string(24, ' ') + "I'm back."));
  EXPECT_EQ(t.door.session.InputLine, "abc");
  EXPECT_EQ(t.screen().windowBottom(), 23);
}

TEST(DosShell, AShellThatCannotStartIsAFrameworkError) {
  SessionDoor t;
  t.fake->fakeProcess().failShellWith = 53;
  EXPECT_EQ(t.Run([&] { t.door.DosShell(); }), "error 53");
  EXPECT_NE(t.dir.Read("LINTEL.ERR").find("ERROR #  53"), std::string::npos);
}

TEST(TimeCheck, EndsTheSessionBelowTwoMinutes) {
  struct Case {
    std::int16_t minutesLeft;
    const char* how;
  };
  // Two minutes left is still enough: the check at 30 s passes and the input times out at 40 s.
  // With one minute left, the same check ends the session at 30 s.
  const Case cases[] = {{2, ""}, {1, "EndDoor Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutesLeft);
    SessionDoor t;
    t.door.session.MinutesAtEntry = c.minutesLeft;
    t.door.state.timeCheckArmed = true;
    t.door.state.nextTimeCheck = t.clock().Monotonic() + 30;
    const double start = t.SecondsSinceMidnight();
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 40, 10, 0); }), c.how);
    EXPECT_EQ(t.door.session.MinutesLeft, c.minutesLeft);
    const bool expired = c.minutesLeft < 2;
    EXPECT_EQ(t.Sent("Sorry, but your time has expired!\a"), expired);
    EXPECT_EQ(t.Sent("Thank you for using "), expired);
    EXPECT_NEAR(t.SecondsSinceMidnight() - start, expired ? 30 : 40, 0.1);
  }
}

// While a send waits for a caller who takes no output, the session's limits and the sysop's
// keys act as they do anywhere else.
TEST(StalledOutput, ServesTheLimitsAndTheSysopKeys) {
  struct Case {
    const char* name;
    // Runs after the common set-up, so a case can replace the distant time check or the fresh key
    // time.
    std::function<void(SessionDoor&)> arrange;
    const char* how;
    const char* message;  // sent to the caller as the session ends
  };
  const Case cases[] = {
      {"nothing due", [](SessionDoor&) {}, "", ""},
      {"the sysop throws the caller out (F8)",
       [](SessionDoor& t) { t.keys().Press(LocalKey::Sysop(SysopKey::F8)); }, "EndDoor Y",
       "Thank you for using "},
      {"the time limit",
       [](SessionDoor& t) {
         t.door.session.MinutesAtEntry = 1;
         t.door.state.nextTimeCheck = t.clock().Monotonic();
       },
       "EndDoor Y", "Sorry, but your time has expired!"},
      {"the keyboard time-out",
       [](SessionDoor& t) {
         t.door.session.IdleLimit = 60;
         // One second past the limit of 60, so the idle check is due at once.
         t.door.session.LastKeyTime = t.SecondsSinceMidnight() - 61;
       },
       "EndDoor Y", "Keyboard timeout after 1.0 minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.state.sysopKeysEnabled = true;
    t.door.state.timeCheckArmed = true;
    t.door.state.nextTimeCheck = t.clock().Monotonic() + 30;
    t.door.session.LastKeyTime = t.SecondsSinceMidnight();
    c.arrange(t);
    EXPECT_EQ(t.Run([&] { t.door.ServeStalledOutput(); }), c.how);
    if (*c.message != '\0') {
      EXPECT_TRUE(t.Sent(c.message)) << t.line().sent();
    } else {
      EXPECT_EQ(t.line().sent(), "");
    }
  }
}

TEST(CarrierLoss, EndsWithoutFarewellFromEitherSource) {
  struct Case {
    const char* name;
    bool signal;  // the BBS hung up (SIGHUP) rather than the modem dropping carrier
    std::int16_t display;
  };
  const Case cases[] = {
      {"carrier drops, display on", false, -1},
      {"carrier drops, display off", false, 0},
      {"hang-up signal, display on", true, -1},
      {"hang-up signal, display off", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionDoor t;
    t.door.session.LocalDisplay = c.display;
    t.door.ShowText("before", 7, 0, 0, 0, 5, 5, 0, 0, 0);
    // With the display off, the loss must leave the local screen and the beep count exactly as
    // they were.
    const std::string before = Snapshot(t.screen());
    const int beeps = t.fake->fakeConsole().beeps();
    if (c.signal) {
      t.fake->hangupRequested = true;
    } else {
      t.line().HangUp(5);
    }
    EXPECT_EQ(t.Run([&] { t.door.GetKeyInput(0, 60, 10, 0); }), "EndDoor N");
    EXPECT_FALSE(t.Sent("Thank you"));
    EXPECT_FALSE(t.line().IsOpen());
    if (c.display == -1) {
      // The third argument is the last column: 38 characters fill columns 20 to 57. The first 17
      // are light red (12), and "Loading" starts at column 37 in light cyan (11).
      EXPECT_EQ(t.screen().Text(10, 20, 57), "Carrier lost ... Loading The Test BBS ");
      EXPECT_EQ(t.screen().at(10, 20).attr, 12);
      EXPECT_EQ(t.screen().at(10, 37).attr, 11);
    } else {
      EXPECT_EQ(Snapshot(t.screen()), before);
      EXPECT_EQ(t.fake->fakeConsole().beeps(), beeps);
    }
  }
}

// A chat cut off by the line gives no minutes back, just as one cut off by the time limit does
// not.
TEST(CarrierLoss, DuringChatEndsTheSession) {
  SessionDoor t;
  t.line().HangUp(20);
  EXPECT_EQ(t.Run([&] { t.door.Chat(); }), "EndDoor N");
  EXPECT_EQ(t.door.session.TimeAdjust, 0);
}

}  // namespace
