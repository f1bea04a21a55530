/*
 * Runs the door's start on edited copies of one CALLINFO.BBS fixture and checks what the session
 * then holds. Two tests vary the file's length, speed code, locality line and port line, all of
 * which can turn the caller local or fill optional fields. The last covers files too short to use,
 * where a tiny file and one that merely lacks lines end in different ways. Each case gets its own
 * door, and the file must be written and configured before Start.
 */
#include <gtest/gtest.h>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// Lines after the 30th are optional, and a missing one leaves its field at a default.
TEST(ReadCallinfoBbs, OptionalLinesAndSpeedCodes) {
  const std::vector<std::string> all = FixtureLines("callinfo/CALLINFO.BBS");
  struct Case {
    const char* name;
    std::size_t lines;
    const char* speedCode;
    const char* line28;
    std::string baudText;
    int errorCorrected;
    int nodeNumber;
    std::string dteSpeed;
  };
  const Case cases[] = {
      {"30 lines", 30, "3", "REMOTE", "9600", 0, 1, ""},
      {"33 lines, MNP with nothing after it", 33, "3", "REMOTE", "9600", 0, 1, "38400"},
      {"34 lines, MNP", 34, "3", "REMOTE", "9600", -1, 1, "38400"},
      {"speed code 7 stays as read", 30, "7", "REMOTE", "7", 0, 1, ""},
      {"speed code 5", 30, "5", "REMOTE", "LOCAL", 0, 1, ""},
      {"line 28 local", 30, "3", " local ", "LOCAL", 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is cut before the edits; the smallest case keeps 30 lines, so indexes 1 and 27
    // exist.
    std::vector<std::string> lines(all.begin(), all.begin() + static_cast<long>(c.lines));
    lines[1] = c.speedCode;
    lines[27] = c.line28;
    FreshDoor t;
    t.dir.Write("callinfo.bbs", JoinWith(lines, "\r\n"));
    t.Configure("callinfo.bbs");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().BaudText, c.baudText);
    EXPECT_EQ(t.s().LocalMode, c.baudText == "LOCAL" ? 1 : 0);
    EXPECT_EQ(t.s().ErrorCorrected, c.errorCorrected);
    EXPECT_EQ(t.s().NodeNumber, c.nodeNumber);
    EXPECT_EQ(t.s().DteSpeed, c.dteSpeed);
  }
}

TEST(ReadCallinfoBbs, PortLineOtherThanCom1To4IsLocal) {
  struct Case {
    const char* port;
    int comPort;
    const char* baudText;
  };
  // A trailing colon makes no difference. COM5 is outside the accepted ports, so it gives port 0
  // and overrides the valid speed code with LOCAL.
  const Case cases[] = {{"COM3:", 3, "9600"}, {"COM4", 4, "9600"}, {"COM5", 0, "LOCAL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::vector<std::string> lines = FixtureLines("callinfo/CALLINFO.BBS");
    lines[28] = c.port;
    FreshDoor t;
    t.dir.Write("CALLINFO.BBS", JoinWith(lines, "\r\n"));
    t.Configure("CALLINFO.BBS");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().ComPort, c.comPort);
    EXPECT_EQ(t.s().BaudText, c.baudText);
  }
}

TEST(ReadCallinfoBbs, ShortFilesEndTheDoor) {
  {
    SCOPED_TRACE("under 12 bytes: the message in light red");
    FreshDoor t;
    // Nine bytes in all, counting both CR LF pairs.
    t.dir.Write("CALLINFO.BBS", "JOHN\r\n3\r\n");
    t.Configure("CALLINFO.BBS");
    EXPECT_EQ(t.Start(), "error reading drop file");
    EXPECT_EQ(t.screen().Text(1, 1, 26), "Error reading CALLINFO.BBS");
    // Attribute 12 is light red on black.
    EXPECT_EQ(t.screen().at(1, 1).attr, 12);
    EXPECT_EQ(t.fake->fakeConsole().beeps(), 1);
  }
  {
    SCOPED_TRACE("29 lines");
    const std::vector<std::string> all = FixtureLines("callinfo/CALLINFO.BBS");
    FreshDoor t;
    // One line below the 30 that are required, yet well over the 12-byte limit, so reading starts
    // and runs out.
    t.dir.Write("CALLINFO.BBS", JoinWith({all.begin(), all.begin() + 29}, "\r\n"));
    t.Configure("CALLINFO.BBS");
    EXPECT_EQ(t.Start(), "error 62");
    EXPECT_NE(t.ScreenText().find("Input Past End  Aborting......."), std::string::npos);
  }
}

}  // namespace
