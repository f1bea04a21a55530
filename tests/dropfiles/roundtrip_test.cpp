// A drop file read at start-up and written back at the end, with ten minutes played and
// nothing else changed, comes back as the BBS wrote it apart from the listed differences.

#include <gtest/gtest.h>

#include "support/drop_files.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::ReadFixture;
using testing_support::WithLines;

// Starts the door on a fixture, lets ten minutes pass and ends it with `mode`.
std::string PlayTenMinutes(FreshDoor& t, const std::string& fixtureDir,
                           const std::string& configured, const char* mode = "N") {
  // The fixture files and the configuration have to be in the door's directory before Start reads
  // them.
  t.CopyFixtures(fixtureDir);
  t.Configure(configured);
  const std::string started = t.Start();
  // A failed start comes back as text, so the caller's ASSERT_EQ prints the reason instead of a
  // bare mismatch.
  if (!started.empty()) {
    return "start: " + started;
  }
  t.fake->fakeClock().Advance(600);  // 14:40
  t.door.ComputeTimeFields();        // as the last status update before the end
  // EndDoor is expected to leave by throwing DoorExit. If it came back normally, the result would
  // be "returned" and the caller's comparison with "EndDoor N" would fail.
  try {
    t.door.EndDoor(mode);
  } catch (const lintel::DoorExit& e) {
    return e.how;
  }
  return "returned";
}

struct TextCase {
  const char* name;
  const char* fixtureDir;
  const char* file;  // as the BBS named it; also the configured path
  // Each text replaces the content of its line, leading blanks included, as in " 6900".
  std::vector<std::pair<std::size_t, std::string>> changes;  // 1-based lines the door changed
};

// Every other line goes back byte for byte, line end included.
const TextCase kTextCases[] = {
    {"DOOR.SYS from Mystic: alarm off, minutes left; LF ends and the slashed date kept",
     "doorsys_mystic",
     "door.sys",
     {{9, "N"}, {19, "50"}}},
    {"DOOR.SYS from a DOS board: blanks, four-digit year and the 53rd line kept",
     "doorsys_ra",
     "DOOR.SYS",
     {{9, "N"}, {19, "50"}}},
    {"CALLINFO.BBS: minutes left and used", "callinfo", "CALLINFO.BBS", {{5, "35"}, {9, "35"}}},
    {"CHAIN.TXT from WWIV: seconds left and used",
     "chain_wwiv",
     "chain.txt",
     {{16, " 6900"},    // 7559.4 s read: 125 minutes, 115 left
      {25, " 2400"}}},  // 40 minutes since the 14:00 logon
    {"DORINFO1.DEF from WWIV: minutes left, line 13 kept",
     "dorinfo_wwiv",
     "dorinfo1.def",
     {{12, " 50"}}},
    {"SFDOORS.DAT: minutes left", "sfdoors", "SFDOORS.DAT", {{7, "50"}}},
};

TEST(RoundTrip, TextFormatsComeBackWithOnlyTheListedChanges) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    // A new door for each case gives it its own directory and clock, so ten minutes from one case
    // never count in the next.
    FreshDoor t;
    ASSERT_EQ(PlayTenMinutes(t, c.fixtureDir, c.file), "EndDoor N");
    // The expected text is built from the untouched fixture, so a changed line end or a lost
    // trailing line also fails the comparison.
    EXPECT_EQ(t.dir.Read(c.file),
              WithLines(ReadFixture(std::string(c.fixtureDir) + "/" + c.file), c.changes));
  }
}

// Puts values beyond a signed 16-bit integer (32767) through a whole session. 99999 minutes less
// 600 seconds must give 99989, and user record 40000 must not turn negative or be cut.
TEST(RoundTrip, DoorSysValuesPast16BitsStartTheSessionAndGoBack) {
  namespace scan = lintel::platform::scan;
  struct Case {
    const char* name;
    const char* minutes;     // line 19
    const char* userRecord;  // line 26
    bool sysopPressesUp;
    double secondsPlayed;
    const char* minutesBack;
  };
  const Case cases[] = {
      {"unlimited time and a large board, nothing changed", "99999", "40000", false, 0, "99999"},
      {"unlimited time, ten minutes played", "99999", "40000", false, 600, "99989"},
      {"Up at 32767 minutes", "32767", "5", true, 30, "32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.CopyFixtures("doorsys_mystic");
    std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
    lines[18] = c.minutes;
    lines[25] = c.userRecord;
    // Overwrites the copied fixture, so it must come after CopyFixtures and before Start.
    t.dir.Write("door.sys", testing_support::JoinWith(lines, "\n"));
    t.Configure("door.sys");
    ASSERT_EQ(t.Start(), "");
    if (c.sysopPressesUp) {
      // Up and Enter are both queued before GetKeyInput runs, as nobody is there to press a key
      // while it waits.
      t.fake->fakeKeyboard().Press(lintel::platform::LocalKey::Extended(scan::kUp));
      t.fake->fakeKeyboard().Type("\r");
      t.door.GetKeyInput(0, 0, 10, 0);
    }
    t.fake->fakeClock().Advance(c.secondsPlayed);
    // Stays empty if nothing is thrown, which fails the check below. An exit raised by TimeCheck
    // would land here too.
    std::string how;
    try {
      t.door.TimeCheck();  // does not find the time used up
      t.door.EndDoor("N");
    } catch (const lintel::DoorExit& e) {
      how = e.how;
    }
    EXPECT_EQ(how, "EndDoor N");
    const std::vector<std::string> back = testing_support::SplitLines(t.dir.Read("door.sys"));
    // Stops the test here if the line count is wrong, before back[18] and back[25] are read.
    ASSERT_EQ(back.size(), 52u);
    EXPECT_EQ(back[18], c.minutesBack);
    EXPECT_EQ(back[25], c.userRecord);
  }
}

TEST(RoundTrip, UserinfoSessionWritesTheDoorSysBesideWithItsValues) {
  FreshDoor t;
  ASSERT_EQ(PlayTenMinutes(t, "userinfo", "USERINFO.DAT"), "EndDoor N");
  EXPECT_EQ(t.dir.Read("DOOR.SYS"),
            WithLines(ReadFixture("userinfo/DOOR.SYS"),
                      {{9, "N"}, {10, "JOHN Q DOE"}, {19, "35"}, {36, "JQD"}, {44, "14:30"}}));
  // The configured file itself must stay byte for byte the same.
  EXPECT_EQ(t.dir.Read("USERINFO.DAT"), ReadFixture("userinfo/USERINFO.DAT"));
  EXPECT_EQ(t.s().DropFilePath, "USERINFO.DAT");
}

// Two bytes, low byte first: 35 gives 23 00 in hex. The list of chars keeps a zero byte that a C
// string would end at. Bits above the 16th are dropped.
std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

TEST(RoundTrip, PcboardSysChangesOnlyMinutesAndKeepsTheBytesAfterTheRecord) {
  for (const char* dir : {"pcboard", "pcboard148"}) {
    SCOPED_TRACE(dir);
    FreshDoor t;
    ASSERT_EQ(PlayTenMinutes(t, dir, "PCBOARD.SYS"), "EndDoor N");
    // The expected record starts as the whole fixture and has four bytes patched in place, so its
    // length and all bytes behind the record are compared as well.
    std::string expect = ReadFixture(std::string(dir) + "/PCBOARD.SYS");
    // Offsets count from 0. From 14:05 to 14:40 is 35 minutes.
    expect.replace(54, 2, Word(35));   // used since the 14:05 logon
    expect.replace(109, 2, Word(45));  // 55 at entry
    EXPECT_EQ(t.dir.Read("PCBOARD.SYS"), expect);
    EXPECT_EQ(t.dir.Read("USERS"), ReadFixture(std::string(dir) + "/USERS"));
  }
}

TEST(RoundTrip, PcboardLogoffFillsTheCallerLogFromLine101) {
  FreshDoor t;
  t.dir.Write("CALLER2", std::string(6400, '-'));
  ASSERT_EQ(PlayTenMinutes(t, "pcboard148", "PCBOARD.SYS", "G"), "EndDoor G");
  const std::string fixture = ReadFixture("pcboard148/PCBOARD.SYS");
  // The first 9 bytes stay, the next 119 become blanks up to offset 128, and the rest is kept.
  EXPECT_EQ(t.dir.Read("PCBOARD.SYS"),
            fixture.substr(0, 9) + std::string(119, ' ') + fixture.substr(128));
  // Pads to 62 characters and adds CR LF, making 64 bytes. The text must not be longer than 62, or
  // the unsigned subtraction wraps and the string constructor throws.
  auto line = [](const std::string& text) {
    return text + std::string(62 - text.size(), ' ') + "\r\n";
  };
  EXPECT_EQ(t.dir.Read("CALLER2"),
            std::string(6400, '-') + line("      Logged off from (Coinfever!)") +
                line("      Minutes Used: 35") +
                line("12-23-26 (14:40) (2) JOHN DOE Off Normally") + std::string(62, '*') + "\r\n");
}

TEST(RoundTrip, UsersSysMarksTheRecordAndAddsTheMinutesToday) {
  FreshDoor t;
  ASSERT_EQ(PlayTenMinutes(t, "userssys", "USERS.SYS"), "EndDoor N");
  // The PCBOARD.SYS beside USERS.SYS is updated too, with the same two minute fields as in a plain
  // PCBOARD.SYS session.
  std::string pcb = ReadFixture("userssys/PCBOARD.SYS");
  pcb.replace(54, 2, Word(35));
  pcb.replace(109, 2, Word(45));
  EXPECT_EQ(t.dir.Read("PCBOARD.SYS"), pcb);
  std::string users = ReadFixture("userssys/USERS.SYS");
  users[39] = 1;
  // 15 minutes were already used today, and the ten played make 25.
  users.replace(220, 2, Word(15 + 10));
  // The counts past 16 bits at 250 and 254 go back whole.
  EXPECT_EQ(t.dir.Read("USERS.SYS"), users);
  // Ending with "N" here must not create a caller log, unlike the "G" logoff above.
  EXPECT_FALSE(t.dir.Exists("CALLER2"));
}

}  // namespace
