// Every drop file that Synchronet, WWIV and ENiGMA½ wrote for the door (fixtures/boards, see
// its README): read by the set-up check with each field as that board meant it, and written
// back after five minutes of play with every field the door did not change byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "dropfiles/check.h"
#include "support/drop_files.h"
#include "support/drop_fixtures.h"
#include "support/session_fields.h"

namespace {

using lintel::Session;
using lintel::platform::LaunchSettings;
using testing_support::FreshDoor;
using testing_support::ReadFixture;
using testing_support::WithLines;

struct Value {
  int line;  // of the drop file (the byte offset in a PCBoard record); 0: none, a default
  const char* field;
  std::string want;
};

// A byte range of a binary record the door changes, with what it writes there.
struct BinaryChange {
  std::size_t offset;
  std::string bytes;
};

struct BoardFile {
  const char* name;
  const char* file;        // under fixtures/boards
  const char* besideFile;  // a second file the board writes with it, or nullptr
  int node;                // --node as the recipe gives it; 0: none
  int hour, minute;        // the board's clock as it wrote the file
  std::vector<Value> values;
  bool noNodeWarning;
  // After five minutes: the lines the door changed (text files) or the bytes (binary files).
  std::vector<std::pair<std::size_t, std::string>> changedLines;
  std::vector<BinaryChange> changedBytes;
  std::vector<BinaryChange> changedBesideBytes;
};

std::string Word(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

const BoardFile kBoardFiles[] = {
    {"Synchronet DOOR.SYS, 31 lines (GAP type): no logon time, no sysop",
     "synchronet-3.22/DOOR31/DOOR.SYS",
     nullptr,
     0,
     16,
     58,
     {{1, "BaudText", "38400"},  // COM1: with --stdio: the speed line's speed
      {4, "NodeNumber", "1"},
      {10, "UserName", "Dan Drop"},
      {11, "City", "Testville, TX"},
      {15, "SecurityLevel", "50"},
      {17, "LastDateOn", "12-31-26"},
      {19, "MinutesAtEntry", "239"},
      {20, "AnsiColor", "-1"},
      {26, "UserRecord", "5"},
      {44, "LoginMinute", "1018"},  // empty: logged on as the door started
      {44, "MinutesUsed", "0"},
      {35, "Sysop", "Sysop"}},
     false,
     {{9, "N"}, {19, "234"}},
     {},
     {}},
    {"Synchronet DOOR.SYS, 52 lines",
     "synchronet-3.22/DOOR52/DOOR.SYS",
     nullptr,
     0,
     16,
     58,
     {{2, "BaudText", "38400"},
      {4, "NodeNumber", "1"},
      {10, "UserName", "Dan Drop"},
      {19, "MinutesAtEntry", "239"},
      {35, "Sysop", "Sam Sysop"},
      {36, "Alias", "Dan Drop"},
      {44, "LoginMinute", "1018"},
      {44, "MinutesUsed", "0"}},
     false,
     {{9, "N"}, {19, "234"}},
     {},
     {}},
    {"Synchronet DOOR32.SYS, standard I/O (comm type 0, handle -1)",
     "synchronet-3.22/DOOR32/DOOR32.SYS",
     nullptr,
     0,
     16,
     58,
     {{3, "BaudText", "38400"},
      {5, "UserRecord", "5"},
      {6, "UserName", "Dan Drop"},
      {8, "SecurityLevel", "50"},
      {9, "MinutesAtEntry", "239"},
      {11, "NodeNumber", "1"}},
     false,
     {},  // not read back by any board: left as it is
     {},
     {}},
    {"Synchronet CHAIN.TXT with --node",
     "synchronet-3.22/CHAIN/CHAIN.TXT",
     nullptr,
     1,
     17,
     15,
     {{1, "UserRecord", "5"},
      {3, "UserName", "DAN DROP"},
      {11, "SecurityLevel", "50"},
      {16, "MinutesAtEntry", "239"},  // 14395 seconds
      {20, "BaudText", "38400"},
      {22, "BbsName", "Loopback Test BBS"},
      {23, "Sysop", "Sam Sysop"},
      {24, "LoginMinute", "1035"},  // 62153 seconds after midnight
      {0, "NodeNumber", "1"}},
     false,
     {{16, " 14040"}, {25, " 300"}},
     {},
     {}},
    {"Synchronet CALLINFO.BBS: line 9 seconds left, line 11 the time, line 35 the node",
     "synchronet-3.22/CALLINFO/CALLINFO.BBS",
     nullptr,
     0,
     16,
     58,
     {{1, "UserName", "Dan Drop"},
      {2, "BaudText", "38400"},  // code 6
      {4, "SecurityLevel", "50"},
      {5, "MinutesAtEntry", "239"},
      {8, "UserRecord", "5"},
      {11, "LoginMinute", "1018"},
      {11, "MinutesUsed", "0"},
      {35, "NodeNumber", "1"}},
     false,
     {{5, "234"}},  // line 9 keeps the board's seconds
     {},
     {}},
    {"Synchronet DORINFO1.DEF with --node",
     "synchronet-3.22/DORINFO1/DORINFO1.DEF",
     nullptr,
     1,
     16,
     58,
     {{1, "BbsName", "LOOPBACK TEST BBS"},
      {2, "Sysop", "SAM SYSOP"},
      {5, "BaudText", "38400"},
      {7, "UserName", "DAN DROP"},
      {9, "City", "TESTVILLE, TX"},
      {11, "SecurityLevel", "50"},
      {12, "MinutesAtEntry", "239"},
      {0, "NodeNumber", "1"}},
     false,
     {{12, " 234"}},
     {},
     {}},
    {"Synchronet SFDOORS.DAT",
     "synchronet-3.22/SFDOORS/SFDOORS.DAT",
     nullptr,
     0,
     16,
     58,
     {{1, "UserRecord", "5"},
      {2, "UserName", "Dan Drop"},
      {5, "BaudText", "38400"},
      {7, "MinutesAtEntry", "239"},
      {11, "SecurityLevel", "50"},
      {14, "TimeAllowed", "240"},
      {24, "NodeNumber", "1"}},
     false,
     {{7, "234"}},
     {},
     {}},
    {"Synchronet PCBOARD.SYS with USERS.SYS, no PCBOARD.DAT",
     "synchronet-3.22/PCBOARD/PCBOARD.SYS",
     "synchronet-3.22/PCBOARD/USERS.SYS",
     0,
     16,
     58,
     {{18, "BaudText", "38400"},  // the carrier field holds "Telne"
      {23, "UserRecord", "5"},
      {25, "FirstName", "Dan"},
      {52, "LoginMinute", "1018"},
      {61, "TimeAllowed", "240"},
      {84, "UserName", "Dan Drop"},
      {109, "MinutesAtEntry", "239"},
      {111, "NodeNumber", "1"},
      {66, "City", "Testville, TX"},  // USERS.SYS from here on
      {118, "HomePhone", "555-0111"},
      {145, "SecurityLevel", "50"}},
     false,
     {},
     {{54, Word(5)}, {109, Word(234)}},
     {{39, "\x01"}, {220, Word(5)}}},
    {"WWIV door.sys: COM1 without a colon, seconds in line 18",
     "wwiv-5.9/door.sys",
     nullptr,
     0,
     17,
     1,
     {{2, "BaudText", "38400"},
      {4, "NodeNumber", "1"},
      {10, "UserName", "John Doe"},
      {15, "SecurityLevel", "10"},
      {19, "MinutesAtEntry", "8"},
      {35, "Sysop", "The New Sysop"},
      {36, "Alias", "JOHNNY CALLER"},
      {44, "LoginMinute", "1020"},
      {44, "MinutesUsed", "1"}},
     false,
     {{19, "3"}},
     {},
     {}},
    {"WWIV node 2 door.sys",
     "wwiv-5.9/node2/door.sys",
     nullptr,
     0,
     17,
     15,
     {{4, "NodeNumber", "2"}, {19, "MinutesAtEntry", "58"}, {44, "LoginMinute", "1034"}},
     false,
     {{19, "53"}},
     {},
     {}},
    {"WWIV door32.sys: line 9 in seconds",
     "wwiv-5.9/door32.sys",
     nullptr,
     0,
     17,
     1,
     {{3, "BaudText", "38400"},
      {6, "UserName", "John Doe"},
      {7, "Alias", "JOHNNY CALLER"},
      {9, "MinutesAtEntry", "8"},  // 480
      {11, "NodeNumber", "1"}},
     false,
     {},
     {},
     {}},
    {"WWIV chain.txt without --node: no node, a warning",
     "wwiv-5.9/chain.txt",
     nullptr,
     0,
     17,
     1,
     {{1, "UserRecord", "2"},
      {2, "Alias", "JOHNNY CALLER"},
      {3, "UserName", "John Doe"},
      {16, "MinutesAtEntry", "9"},  // 598 seconds
      {20, "BaudText", "38400"},
      {22, "BbsName", "My WWIV BBS"},
      {23, "Sysop", "The New Sysop"},
      {24, "LoginMinute", "1020"},  // 61244 seconds after midnight
      {0, "NodeNumber", "1"}},
     true,
     {{16, " 240"}, {25, " 360"}},
     {},
     {}},
    {"WWIV node 2 chain.txt with --node 2",
     "wwiv-5.9/node2/chain.txt",
     nullptr,
     2,
     17,
     15,
     {{16, "MinutesAtEntry", "59"}, {24, "LoginMinute", "1034"}, {0, "NodeNumber", "2"}},
     false,
     {{16, " 3240"}, {25, " 360"}},
     {},
     {}},
    {"WWIV callinfo.bbs: line 9 the logon minute, line 11 0",
     "wwiv-5.9/callinfo.bbs",
     nullptr,
     2,
     17,
     1,
     {{1, "UserName", "John Doe"},
      {5, "MinutesAtEntry", "8"},
      {8, "UserRecord", "2"},
      {9, "LoginMinute", "1020"},
      {9, "MinutesUsed", "1"},
      {31, "BaudText", "38400"},  // line 29 names no port: --stdio, line 31's speed
      {0, "NodeNumber", "2"}},
     false,
     {{5, "3"}},  // line 9 keeps the logon minute
     {},
     {}},
    {"WWIV dorinfo1.def: the whole name in line 7, line 8 empty",
     "wwiv-5.9/dorinfo1.def",
     nullptr,
     0,
     17,
     1,
     {{1, "BbsName", "My WWIV BBS"},
      {2, "Sysop", "The New Sysop"},
      {5, "BaudText", "38400"},
      {7, "UserName", "JOHNNY CALLER"},
      {9, "City", "Springfield, OR"},
      {12, "MinutesAtEntry", "8"},
      {0, "NodeNumber", "1"}},
     true,
     {{12, " 3"}},
     {},
     {}},
    {"WWIV pcboard.sys alone: speed 3840 and NUL, minutes in seconds, node 0",
     "wwiv-5.9/pcboard.sys",
     nullptr,
     0,
     17,
     1,
     {{18, "BaudText", "38400"},
      {23, "UserRecord", "2"},
      {25, "FirstName", "JOHNNY"},
      {52, "LoginMinute", "1021"},  // the caller's time on, not a time of day
      {61, "TimeAllowed", "9"},     // 598 seconds
      {84, "UserName", "JOHNNY CALLER"},
      {109, "MinutesAtEntry", "9"},
      {111, "NodeNumber", "1"}},
     true,
     {},
     {{54, Word(5)}, {109, Word(4 * 60)}},
     {}},
    {"WWIV node 2 pcboard.sys",
     "wwiv-5.9/node2/pcboard.sys",
     nullptr,
     0,
     17,
     15,
     {{109, "MinutesAtEntry", "59"}, {111, "NodeNumber", "2"}},
     false,
     {},
     {{54, Word(5)}, {109, Word(54 * 60)}},
     {}},
    {"WWIV node 2 door32.sys: 3480 seconds",
     "wwiv-5.9/node2/door32.sys",
     nullptr,
     0,
     17,
     15,
     {{9, "MinutesAtEntry", "58"}, {11, "NodeNumber", "2"}},
     false,
     {},
     {},
     {}},
    {"WWIV node 2 callinfo.bbs with --node 2",
     "wwiv-5.9/node2/callinfo.bbs",
     nullptr,
     2,
     17,
     15,
     {{5, "MinutesAtEntry", "58"}, {9, "LoginMinute", "1034"}, {0, "NodeNumber", "2"}},
     false,
     {{5, "53"}},
     {},
     {}},
    {"WWIV node 2 dorinfo1.def with --node 2",
     "wwiv-5.9/node2/dorinfo1.def",
     nullptr,
     2,
     17,
     15,
     {{11, "SecurityLevel", "60"}, {12, "MinutesAtEntry", "58"}, {0, "NodeNumber", "2"}},
     false,
     {{12, " 53"}},
     {},
     {}},
    {"ENiGMA DOOR.SYS: logon time on a 12-hour clock",
     "enigma/DOOR.SYS",
     nullptr,
     0,
     16,
     44,
     {{2, "BaudText", "57600"},
      {4, "NodeNumber", "1"},
      {10, "UserName", "Sysop One"},
      {15, "SecurityLevel", "100"},
      {19, "MinutesAtEntry", "256"},
      {35, "Sysop", "N/A"},
      {44, "LoginMinute", "1004"},  // 04:44 at 16:44
      {44, "MinutesUsed", "0"}},
     false,
     {{9, "N"}, {19, "251"}},
     {},
     {}},
    {"ENiGMA door32.sys: telnet, handle -1",
     "enigma/door32.sys",
     nullptr,
     0,
     16,
     44,
     {{3, "BaudText", "115200"},
      {6, "UserName", "Sysop One"},
      {7, "Alias", "sysopone"},
      {9, "MinutesAtEntry", "546"},
      {11, "NodeNumber", "1"}},
     false,
     {},
     {},
     {}},
};

std::string FileName(const char* path) {
  return std::filesystem::path(path).filename().string();
}

// A door on the board's file in a fresh directory, started as the recipes start it: the
// caller on standard input and output, --node where the recipe gives it.
void Place(FreshDoor& t, const BoardFile& b) {
  t.dir.Write(FileName(b.file), ReadFixture(std::string("boards/") + b.file));
  if (b.besideFile != nullptr) {
    t.dir.Write(FileName(b.besideFile), ReadFixture(std::string("boards/") + b.besideFile));
  }
  t.fake->fakeClock().Set(2026, 12, 31, b.hour, b.minute, 0);
  LaunchSettings& launch = t.fake->fakeProcess().launch;
  launch.dropFile = FileName(b.file);
  launch.stream = LaunchSettings::Stream::Stdio;
  launch.node = b.node;
}

TEST(BoardFiles, TheCheckReadsEachFieldAsTheBoardMeantIt) {
  for (const BoardFile& b : kBoardFiles) {
    SCOPED_TRACE(b.name);
    FreshDoor t;
    Place(t, b);
    std::string out;
    const bool ok = lintel::CheckStartDoor(t.door, {}, out);
    EXPECT_TRUE(ok) << out;
    t.door.ComputeTimeFields();  // as the first status update
    for (const Value& v : b.values) {
      SCOPED_TRACE("line " + std::to_string(v.line) + " " + v.field);
      EXPECT_EQ(testing_support::SessionField(t.s(), v.field), v.want);
    }
    EXPECT_EQ(out.find("warning: drop file " + FileName(b.file) + " carries no node number") !=
                  std::string::npos,
              b.noNodeWarning)
        << out;
  }
}

// `original` with `changes` put in, for a binary record.
std::string WithBytes(std::string original, const std::vector<BinaryChange>& changes) {
  for (const BinaryChange& c : changes) {
    original.replace(c.offset, c.bytes.size(), c.bytes);
  }
  return original;
}

TEST(BoardFiles, EachGoesBackWithTheFieldsTheDoorDidNotChangeAsTheBoardWroteThem) {
  for (const BoardFile& b : kBoardFiles) {
    SCOPED_TRACE(b.name);
    FreshDoor t;
    Place(t, b);
    ASSERT_EQ(t.Start(), "");
    t.fake->fakeClock().Advance(300);
    t.door.ComputeTimeFields();
    try {
      t.door.EndDoor("N");
    } catch (const lintel::DoorExit& e) {
      EXPECT_EQ(e.how, "EndDoor N");
    }
    const std::string original = ReadFixture(std::string("boards/") + b.file);
    const std::string back = t.dir.Read(FileName(b.file));
    if (!b.changedBytes.empty()) {
      EXPECT_EQ(back, WithBytes(original, b.changedBytes));
    } else {
      EXPECT_EQ(back, WithLines(original, b.changedLines));
    }
    if (b.besideFile != nullptr) {
      EXPECT_EQ(
          t.dir.Read(FileName(b.besideFile)),
          WithBytes(ReadFixture(std::string("boards/") + b.besideFile), b.changedBesideBytes));
    }
    EXPECT_EQ(t.dir.Read("lintel.log")
                      .find("warning: drop file " + FileName(b.file) + " carries no node number") !=
                  std::string::npos,
              b.noNodeWarning);
    // Only the files the board gave: no PCBOARD.DAT, caller log or DOOR.SYS appears.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
      files += entry.path().filename() != "lintel.log" ? 1 : 0;
    }
    EXPECT_EQ(files, b.besideFile != nullptr ? 2u : 1u);
  }
}

// A second run on what the first handed back changes nothing more: no field grows at every
// round trip (DOOR.SYS line 17 "Never." once came back as "Ne-er-r.").
TEST(BoardFiles, ADateLineWithoutADateStaysAsItIsRoundAfterRound) {
  std::string file = ReadFixture("boards/wwiv-5.9/door.sys");
  file = WithLines(file, {{17, "Never."}});
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    FreshDoor t;
    t.dir.Write("door.sys", file);
    t.fake->fakeProcess().launch.dropFile = "door.sys";
    t.fake->fakeProcess().launch.stream = LaunchSettings::Stream::Stdio;
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().LastDateOn, "Never.");
    try {
      t.door.EndDoor("N");
    } catch (const lintel::DoorExit&) {
    }
    EXPECT_EQ(t.dir.Read("door.sys"), file);
  }
}

// The minutes used on the status bar count from the logon as the board wrote it, and never
// less than the minutes in the door nor a day long.
TEST(BoardFiles, MinutesUsedStayWithinTheCall) {
  struct Case {
    const char* name;
    const char* logon;  // DOOR.SYS line 44
    int hour, minute;   // the door's start
    int secondsInDoor;
    int used;
  };
  const Case cases[] = {
      {"logged on a minute before", "17:00", 17, 1, 300, 6},
      {"across midnight", "23:50", 0, 10, 0, 20},
      {"12-hour clock (ENiGMA), 04:44 at 16:44", "04:44", 16, 44, 60, 1},
      {"12-hour clock, 12:30 at 00:40", "12:30", 0, 40, 0, 10},
      {"a 24-hour time 11 hours 59 minutes ago stays", "01:00", 12, 59, 0, 719},
      {"the board's clock 30 minutes ahead", "17:30", 17, 0, 300, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.dir.Write("door.sys", WithLines(ReadFixture("boards/wwiv-5.9/door.sys"), {{44, c.logon}}));
    t.fake->fakeClock().Set(2026, 12, 31, c.hour, c.minute, 0);
    t.fake->fakeProcess().launch.dropFile = "door.sys";
    t.fake->fakeProcess().launch.stream = LaunchSettings::Stream::Stdio;
    ASSERT_EQ(t.Start(), "");
    t.fake->fakeClock().Advance(c.secondsInDoor);
    t.door.ComputeTimeFields();
    EXPECT_EQ(t.s().MinutesUsed, c.used);
  }
}

}  // namespace
