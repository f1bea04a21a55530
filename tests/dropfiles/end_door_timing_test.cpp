// The end of a session that no status update has timed yet: the local display off and the door
// ending within its first 30 seconds.

#include <gtest/gtest.h>

#include "support/drop_files.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::CrLfLines;
using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::SplitCrLf;

TEST(EndDoor, ComputesTheMinutesOnceWhenNoStatusUpdateDid) {
  for (const char* mode : {"N", "Y"}) {
    SCOPED_TRACE(mode);
    FreshDoor t;
    std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
    ASSERT_EQ(lines[18], "60");  // minutes left at entry
    lines[5] = "N";              // the local display off: no status update at start-up
    t.dir.Write("door.sys", CrLfLines(lines));
    t.Configure("door.sys");
    ASSERT_EQ(t.Start(), "");
    ASSERT_FALSE(t.s().TimeFieldsComputed);
    t.fake->fakeClock().Advance(20);
    try {
      t.door.EndDoor(mode);
      ADD_FAILURE() << "EndDoor returned";
    } catch (const lintel::DoorExit& e) {
      EXPECT_EQ(e.how, std::string("EndDoor ") + mode);
    }
    // The 60 minutes are still left, not an unset 0.
    const std::vector<std::string> back = SplitCrLf(t.dir.Read("door.sys"));
    ASSERT_GE(back.size(), 19u);
    EXPECT_EQ(back[18], "60");
  }
}

}  // namespace
