// Line rules of the CHAIN.TXT, DORINFOx.DEF, SFDOORS.DAT and USERINFO.DAT readers that the
// fixture tests do not reach, and the shorter files these formats allow coming back whole.

#include <gtest/gtest.h>

#include "dropfiles/getsys.h"
#include "support/drop_files.h"
#include "support/drop_fixtures.h"

namespace {

using lintel::Session;
using testing_support::CrLfLines;
using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// A fixture with one line replaced (and the file cut to `keep` lines when not 0), written
// under `name` and read by `reader` alone.
std::string ReadEdited(FreshDoor& t, const char* fixture, const char* name,
                       void (*reader)(lintel::Door&), std::size_t lineNo, const char* text,
                       std::size_t keep = 0) {
  // The fixture is split into lines, edited and joined again, so a case changes one line and
  // leaves its neighbours as they were.
  std::vector<std::string> lines = FixtureLines(fixture);
  if (lineNo != 0) {
    lines[lineNo - 1] = text;
  }
  // The cut comes after the edit, so lineNo must lie within the whole fixture. A keep larger than
  // the fixture would make resize add empty lines instead of cutting.
  if (keep != 0) {
    lines.resize(keep);
  }
  // The lines are joined with CR LF even for the WWIV fixtures, whose own ends are LF.
  t.dir.Write(name, JoinWith(lines, "\r\n"));
  // An empty result means the reader finished; any other text tells how the door ended, such as
  // "error 62".
  return t.Read(reader, name);
}

// Paths below the fixtures directory. The name a file is written under is given separately in each
// case, because the door looks for the upper-case name.
constexpr const char* kChain = "chain_wwiv/chain.txt";
constexpr const char* kDorinfo = "dorinfo_wwiv/dorinfo1.def";
constexpr const char* kSfdoors = "sfdoors/SFDOORS.DAT";
constexpr const char* kUserinfo = "userinfo/USERINFO.DAT";

// Each case changes a single line of a good file and checks the one session value that line
// decides. This pins down details such as trimming, letter case and rounding, which a well-formed
// file would never show.
TEST(ReaderLineRules, LineRules) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* file;
    void (*reader)(lintel::Door&);
    std::size_t line;
    const char* text;
    // A plain function pointer, so the lambdas below must stay without captures to convert to it.
    std::string (*field)(const Session&);
    std::string want;
  };
  // Flags are held as -1 for true and 0 for false, and compared as text so that numbers and
  // strings share one table.
  auto ansiColor = [](const Session& s) { return std::to_string(s.AnsiColor); };
  auto ansiMode = [](const Session& s) { return std::to_string(s.AnsiMode); };
  auto comPort = [](const Session& s) { return std::to_string(s.ComPort); };
  auto baud = [](const Session& s) { return s.BaudText; };
  // Two values joined by a bar, so a single case checks the whole name and the first name taken
  // from it.
  auto names = [](const Session& s) { return s.UserName + "|" + s.FirstName; };
  auto minutesAtEntry = [](const Session& s) { return std::to_string(s.MinutesAtEntry); };
  auto minutesUsed = [](const Session& s) { return std::to_string(s.MinutesUsed); };
  auto corrected = [](const Session& s) { return std::to_string(s.ErrorCorrected); };
  // Checks the text and the minute of the day derived from it together: "9:05" goes with 9 * 60 +
  // 5 = 545.
  auto login = [](const Session& s) {
    return s.LoginTimeText + "|" + std::to_string(s.LoginMinute);
  };
  const auto dor = lintel::ReadDorinfoDef;
  const auto chain = lintel::ReadChainTxt;
  const auto sf = lintel::ReadSfdoorsDat;
  const auto ui = lintel::ReadUserinfoDat;
  // The 119.5 and 118.5 rows tell rounding to even from plain truncation: 119.5 becomes 120
  // seconds and 2 minutes, while 118.5 becomes 118 and 1 minute. Rounding halves up would give
  // 119, which is still 1 minute, so the second row alone does not separate those two. For -61
  // seconds, division toward zero gives -1 where rounding down would give -2.
  const Case cases[] = {
      {"DORINFO graphics 0", kDorinfo, "DORINFO1.DEF", dor, 10, "0", ansiColor, "0"},
      {"DORINFO graphics with leading blanks", kDorinfo, "DORINFO1.DEF", dor, 10, "  0", ansiColor,
       "0"},
      {"DORINFO graphics with a trailing blank", kDorinfo, "DORINFO1.DEF", dor, 10, "0 ", ansiColor,
       "-1"},
      {"DORINFO graphics empty", kDorinfo, "DORINFO1.DEF", dor, 10, "", ansiColor, "-1"},
      {"DORINFO port compared exactly", kDorinfo, "DORINFO1.DEF", dor, 4, "com3", comPort, "1"},
      {"CHAIN ANSI line containing 1", kChain, "CHAIN.TXT", chain, 14, "01", ansiColor, "-1"},
      {"CHAIN ANSI line 0 leaves colour off", kChain, "CHAIN.TXT", chain, 14, "0", ansiColor, "0"},
      {"CHAIN speed line trimmed", kChain, "CHAIN.TXT", chain, 20, " 2400 ", baud, "2400"},
      {"CHAIN speed line containing KB", kChain, "CHAIN.TXT", chain, 20, "0 KB", baud, "LOCAL"},
      {"CHAIN name trimmed, first word", kChain, "CHAIN.TXT", chain, 3, "  Jane  Q Public  ", names,
       "Jane  Q Public|Jane"},
      {"CHAIN seconds rounded to even, then whole minutes", kChain, "CHAIN.TXT", chain, 16, "119.5",
       minutesAtEntry, "2"},
      {"CHAIN seconds 118.5 round down", kChain, "CHAIN.TXT", chain, 16, "118.5", minutesAtEntry,
       "1"},
      {"CHAIN seconds used: remainder dropped toward zero", kChain, "CHAIN.TXT", chain, 25, "-61",
       minutesUsed, "-1"},
      {"SFDOORS line 21 upper-cased", kSfdoors, "SFDOORS.DAT", sf, 21, "true", corrected, "-1"},
      {"SFDOORS line 21 not trimmed", kSfdoors, "SFDOORS.DAT", sf, 21, " TRUE", corrected, "0"},
      {"SFDOORS line 10 trimmed and upper-cased", kSfdoors, "SFDOORS.DAT", sf, 10, " true ",
       ansiMode, "-1"},
      {"SFDOORS line 10 FALSE", kSfdoors, "SFDOORS.DAT", sf, 10, "FALSE", ansiMode, "0"},
      {"SFDOORS speed without a number", kSfdoors, "SFDOORS.DAT", sf, 5, "abc", baud, "LOCAL"},
      {"SFDOORS speed 00", kSfdoors, "SFDOORS.DAT", sf, 5, "00", baud, "LOCAL"},
      {"USERINFO Y trimmed", kUserinfo, "USERINFO.DAT", ui, 5, " Y ", corrected, "-1"},
      {"USERINFO lower-case y", kUserinfo, "USERINFO.DAT", ui, 5, "y", corrected, "0"},
      {"USERINFO time: first five characters, trimmed", kUserinfo, "USERINFO.DAT", ui, 6,
       " 9:05:00", login, "9:05|545"},
      {"USERINFO time with seconds", kUserinfo, "USERINFO.DAT", ui, 6, "14:30:59", login,
       "14:30|870"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    // The reader has to finish before the field means anything, so a failure here stops the test
    // rather than comparing a half-filled session.
    ASSERT_EQ(ReadEdited(t, c.fixture, c.file, c.reader, c.line, c.text), "");
    EXPECT_EQ(c.field(t.s()), c.want);
  }
}

// The counterpart of LineRules: here the reader must give up, and the text it ends with tells a
// file that ran out (error 62) from a number too large for its field (error 6).
TEST(ReaderLineRules, ShortFilesAndOverflowsEndTheDoor) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* file;
    void (*reader)(lintel::Door&);
    std::size_t line;
    const char* text;
    std::size_t keep;
    std::string how;
  };
  // CHAIN.TXT may stop after 21 lines, but once it goes further it needs all 30, hence the
  // failures at 22 and 29. A page length of 32768 is one past the signed 16-bit range, and
  // 2147483648 is one past the signed 32-bit range used for minutes.
  const Case cases[] = {
      {"CHAIN.TXT of 22 lines", kChain, "CHAIN.TXT", lintel::ReadChainTxt, 0, "", 22, "error 62"},
      {"CHAIN.TXT of 29 lines", kChain, "CHAIN.TXT", lintel::ReadChainTxt, 0, "", 29, "error 62"},
      {"CHAIN.TXT page length overflowing", kChain, "CHAIN.TXT", lintel::ReadChainTxt, 10, "32768",
       0, "error 6"},
      {"DORINFO of 11 lines", kDorinfo, "DORINFO1.DEF", lintel::ReadDorinfoDef, 0, "", 11,
       "error 62"},
      // Minutes are held 32 bits wide.
      {"DORINFO minutes overflowing", kDorinfo, "DORINFO1.DEF", lintel::ReadDorinfoDef, 12,
       "2147483648", 0, "error 6"},
      {"SFDOORS minutes overflowing", kSfdoors, "SFDOORS.DAT", lintel::ReadSfdoorsDat, 7,
       "3000000000", 0, "error 6"},
      {"USERINFO of 17 lines", kUserinfo, "USERINFO.DAT", lintel::ReadUserinfoDat, 0, "", 17,
       "error 62"},
      {"USERINFO minutes overflowing", kUserinfo, "USERINFO.DAT", lintel::ReadUserinfoDat, 8,
       "2147483648", 0, "error 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    EXPECT_EQ(ReadEdited(t, c.fixture, c.file, c.reader, c.line, c.text, c.keep), c.how);
  }
}

// Starts on `bytes` written as `name`, plays ten minutes and ends with "N".
std::string PlayTenMinutes(FreshDoor& t, const char* name, const std::string& bytes) {
  t.dir.Write(name, bytes);
  t.Configure(name);
  // The prefix keeps a failed start apart from a failed ending in the caller's comparison.
  if (const std::string started = t.Start(); !started.empty()) {
    return "start: " + started;
  }
  // The fake clock moves 600 seconds at once. ComputeTimeFields has to follow it, so that the time
  // written at the end reflects the ten minutes.
  t.fake->fakeClock().Advance(600);
  t.door.ComputeTimeFields();
  // EndDoor is expected to leave by throwing DoorExit, which carries the ending as text.
  // "returned" is reached only if it does not throw, and then matches no expected value.
  try {
    t.door.EndDoor("N");
  } catch (const lintel::DoorExit& e) {
    return e.how;
  }
  return "returned";
}

TEST(RoundTripEdges, ChainTxtOf21LinesComesBackWith30) {
  std::vector<std::string> lines = FixtureLines(kChain);
  // 21 lines is the shortest CHAIN.TXT the reader accepts.
  lines.resize(21);
  FreshDoor t;
  ASSERT_EQ(PlayTenMinutes(t, "CHAIN.TXT", JoinWith(lines, "\r\n")), "EndDoor N");
  // The fixture's 7559.4 seconds count as 125 whole minutes; less ten played that is 115 minutes,
  // or 6900 seconds. The leading blank is part of the written number.
  lines[15] = " 6900";  // the seconds left; the other 20 lines go back as read
  // Without a logon time the caller logged on as the door started: ten minutes used, which
  // brings the writer's nine lines after them.
  const std::vector<std::string> tail = {"", "", " 0", " 600", " 0", " 0", " 0", " 0", ""};
  lines.insert(lines.end(), tail.begin(), tail.end());
  // The whole file is compared, so a changed line the caller did not touch fails as well as a
  // wrong time.
  EXPECT_EQ(t.dir.Read("CHAIN.TXT"), CrLfLines(lines));
}

TEST(RoundTripEdges, DorinfoWithoutOrWithAnEmptyLine13ComesBackAsRead) {
  for (const char* line13 : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(line13 == nullptr ? "12 lines" : "empty line 13");
    std::vector<std::string> lines = FixtureLines(kDorinfo);
    lines.resize(12);
    if (line13 != nullptr) {
      lines.push_back(line13);
    }
    FreshDoor t;
    ASSERT_EQ(PlayTenMinutes(t, "DORINFO1.DEF", JoinWith(lines, "\r\n")), "EndDoor N");
    // The fixture allows 60 minutes and ten were played.
    lines[11] = " 50";  // the minutes left
    EXPECT_EQ(t.dir.Read("DORINFO1.DEF"), CrLfLines(lines));
  }
}

}  // namespace
