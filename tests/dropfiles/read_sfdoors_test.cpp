/*
 * Starts the door on SFDOORS.DAT files with different logon seconds and speeds, and checks the
 * time text, the speed text and local mode derived from them. A second test takes away the last
 * line and expects the start to end with an error.
 */
#include <gtest/gtest.h>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

TEST(ReadSfdoorsDat, LoginTimeAndSpeed) {
  struct Case {
    const char* seconds;
    const char* speed;
    std::string loginTime;
    std::string baudText;
  };
  // Seconds since midnight become hours and minutes without padding: 32700 is 9 hours and 300
  // seconds, so "9:5". The leftover 59 seconds of 86399 are dropped. A speed of 0 means local,
  // while " 2400" keeps its blank.
  const Case cases[] = {
      {"34200", "9600", "9:30", "9600"},
      {"32700", "9600", "9:5", "9600"},
      {"0", "0", "0:0", "LOCAL"},
      {"86399", " 2400", "23:59", " 2400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::vector<std::string> lines = FixtureLines("sfdoors/SFDOORS.DAT");
    lines[14] = c.seconds;
    lines[4] = c.speed;
    FreshDoor t;
    t.dir.Write("SFDOORS.DAT", JoinWith(lines, "\r\n"));
    t.Configure("SFDOORS.DAT");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().LoginTimeText, c.loginTime);
    EXPECT_EQ(t.s().BaudText, c.baudText);
    EXPECT_EQ(t.s().LocalMode, c.baudText == "LOCAL" ? 1 : 0);
  }
}

TEST(ReadSfdoorsDat, ThirtyOneLinesIsInputPastEnd) {
  std::vector<std::string> lines = FixtureLines("sfdoors/SFDOORS.DAT");
  // All 32 lines are required, so losing one is enough.
  lines.pop_back();
  FreshDoor t;
  t.dir.Write("SFDOORS.DAT", JoinWith(lines, "\r\n"));
  t.Configure("SFDOORS.DAT");
  EXPECT_EQ(t.Start(), "error 62");
}

}  // namespace
