// The whole program in-process: StartDoor reads a real DOOR.SYS, the game plays, EndDoor writes
// the drop file back.
#include <gtest/gtest.h>

#include "game/game.h"
#include "support/drop_files.h"
#include "support/drop_fixtures.h"
#include "support/game_fixture.h"

namespace {

using testing_support::FreshDoor;

TEST(RunGame, PlaysASessionFromTheDropFileToTheGoodbye) {
  FreshDoor t;
  t.CopyFixtures("doorsys_ra");
  t.Configure("DOOR.SYS");
  testing_support::InstallGameFiles(t.dir);
  auto reels = std::make_unique<testing_support::ScriptedReels>();
  reels->Give({13, 14, 3, 19});  // two bars then a cherry: a loss
  reels->Give({1, 2, 3, 4});     // four cherries: 8 times the bet
  t.fake->fakeLine().FeedAfter(1, "\r\r21qy\r");
  std::string how;
  try {
    coinfever::RunGame(t.door, std::move(reels));
  } catch (const lintel::DoorExit& e) {
    how = e.how;
  }
  EXPECT_EQ(how, "EndDoor Y");
  EXPECT_EQ(t.door.session.DoorName, "Coinfever!");
  const std::string name = t.door.session.UserName;
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(testing_support::SplitCrLf(t.dir.Read("cfplayer.dat")),
            (std::vector<std::string>{"1", "\"" + name + "\",\"12-23-2026\",503"}));
  EXPECT_EQ(testing_support::SplitCrLf(t.dir.Read("stats.dat")),
            (std::vector<std::string>{"1", "13", "11", "2", "2"}));
  const std::string sent = t.fake->fakeLine().sent();
  EXPECT_NE(sent.find("Thank you for using "), std::string::npos);
  EXPECT_NE(sent.find("[highbull.dat]"), std::string::npos);
}

}  // namespace
