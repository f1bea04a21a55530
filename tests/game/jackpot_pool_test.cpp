// One jackpot pool for every node on a game directory: each node shows and pays the pool on
// disk, so a pool won on one node is never paid again on another.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/play.h"
#include "game/records.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "support/door_process.h"
#include "support/drop_files.h"
#include "support/game_dir.h"
#include "support/game_fixture.h"
#include "support/test_door.h"

namespace {

using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::GameDoor;
using testing_support::ScriptedReels;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
// 5000 coins put in: a pool of 5000 / 5 + 1000.
const std::string kRichStats = "3\r\n4000\r\n5000\r\n40\r\n60\r\n";

// Another node in the same process: a caller named `name` plays `keys` after start-up on the
// game directory `dir`, with the reels `reels`, and the session ends.
void PlayOtherNode(const std::string& dir, const std::string& name,
                   const std::vector<coinfever::Reels>& reels, const std::string& keys) {
  auto platform = std::make_unique<lintel::platform::fake::FakePlatform>(dir);
  lintel::platform::fake::FakePlatform& fake = *platform;
  lintel::Door door(std::move(platform));
  lintel::Session& s = door.session;
  s.UserName = name;
  s.BbsName = "Other Node BBS";
  s.LocalDisplay = -1;
  s.ComPort = 1;
  s.DropFormat = lintel::DropFormat::Door32Sys;  // nothing to write back
  s.MinutesAtEntry = 60;
  door.ComOpen(1, 0, 8, 0, 0, 2);
  auto scripted = std::make_unique<ScriptedReels>();
  for (const coinfever::Reels& r : reels) {
    scripted->Give(r);
  }
  coinfever::Game game(door, std::move(scripted));
  fake.fakeLine().Feed(keys);
  try {
    game.Play();
  } catch (const lintel::DoorExit&) {
  }
}

std::vector<std::string> LogLines(const TempDir& dir) {
  return testing_support::SplitCrLf(dir.Read("cfever.log"));
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(JackpotPool, ARealNodeShowsThePoolAnotherNodeLeft) {
  TempDir dir;
  Files files(dir.path());
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  dir.Write("stats.dat", kRichStats);
  testing_support::WriteLines(dir.path() + "/DOOR.SYS", testing_support::StdioDoorSys("NODE A"));
  testing_support::WriteLines(dir.path() + "/node1.cfg", {"door.sys", "Pool BBS", "Test", "Sysop"});

  DoorProcess a(kDoor, dir.path(), {"--console", "none", "node1.cfg"});
  auto prompt = [&](const std::string& text) {
    return a.WaitFor([&] { return a.ScreenHas(text) && a.RowHas(23, "to Continue"); });
  };
  auto menu = [&](int pulls, const std::string& pool) {
    return a.WaitFor([&] {
      return a.RowFrom(9, 5).starts_with(" " + std::to_string(pulls) + " ") &&
             a.RowFrom(5, 44).starts_with(pool + " ") && a.CursorAt(22, 34);
    });
  };
  ASSERT_TRUE(prompt("Step right up")) << a.received();
  a.Type("\r");
  ASSERT_TRUE(prompt("This tournament ends in"));
  a.Type("\r");
  ASSERT_TRUE(menu(25, " 2000")) << a.RowFrom(5, 44);

  // Node B wins the pool and quits while A waits at its menu.
  PlayOtherNode(dir.path(), "NODE B", {{9, 9, 9, 9}}, "\r\r1qn");
  EXPECT_TRUE(Has(LogLines(dir), "     NODE B hit it BIG! Payoff=  2000 "));

  // A bets 10: its pool is the reset pool with B's coin and its own 10 since.
  a.Type("3");
  ASSERT_TRUE(menu(24, " 1003")) << a.RowFrom(5, 44);
  a.Type("q");
  ASSERT_TRUE(a.WaitFor([&] { return a.RowHas(7, "Enter (Y/N) -->"); }));
  a.Type("n");
  EXPECT_EQ(a.WaitExit(), 0);
  auto stats = coinfever::LoadStats(files);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->plays, 2);
  EXPECT_EQ(stats->coinsPutIn, 5 + 1 + 10);
}

// A node whose reels, at the first draw of its pull, let another node play first.
class ReelsAfter : public coinfever::ReelRandom {
 public:
  ReelsAfter(std::function<void()> first, const coinfever::Reels& reels) : first_(first) {
    reels_.Give(reels);
  }
  void Seed(double) override {}
  double Next() override {
    if (first_) {
      std::exchange(first_, nullptr)();
    }
    return reels_.Next();
  }

 private:
  std::function<void()> first_;
  ScriptedReels reels_;
};

TEST(JackpotPool, TwoNodesWinningOnePoolPayItOnce) {
  GameDoor a;
  a.dir.Write("stats.dat", kRichStats);
  a.door.session.UserName = "NODE A";
  // A's pull is a jackpot too, but node B wins the pool of 2000 first, while A's pull is drawn.
  a.game = std::make_unique<coinfever::Game>(
      a.door, std::make_unique<ReelsAfter>(
                  [&] {
                    PlayOtherNode(a.dir.path(), "NODE B", {{9, 9, 9, 9}}, "\r\r1qn");
                  },
                  coinfever::Reels{20, 20, 20, 20}));
  EXPECT_EQ(a.Play("\r\r1qn"), "EndDoor Y");
  EXPECT_TRUE(a.Sent("\x1b[5;44f\x1b[1;31;40m 2000"));  // the pool A saw before its pull

  const Lines log = LogLines(a.dir);
  EXPECT_TRUE(Has(log, "     NODE B hit it BIG! Payoff=  2000 "));
  // A is paid the pool B left: floor((5 + 1) / 5) + 1000, and its log tells the amount paid.
  const auto won = std::find(log.begin(), log.end(), "     NODE A hit it BIG! Payoff=  1001 ");
  ASSERT_NE(won, log.end());
  ASSERT_GE(log.end() - won, 7);
  EXPECT_EQ(Lines(won + 1, won + 7),
            (Lines{"     Resetting the statistics:", "     Plays this round: 1 ",
                   "     Coins paid out: 2005 ", "     Coins put in: 6 ", "     Total wins: 2 ",
                   "     Total loss's: 1 "}));
  EXPECT_EQ(a.Lines("stats.dat"), (Lines{"1", "1006", "6", "2", "1"}));
  auto roster = coinfever::LoadRoster(a.door.files());
  ASSERT_TRUE(roster.ok());
  EXPECT_EQ(roster->entries, (std::vector<coinfever::RosterEntry>{{"NODE B", "12-23-2026", 2500},
                                                                  {"NODE A", "12-23-2026", 1501}}));
}

}  // namespace
