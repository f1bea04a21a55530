// The real cfever30 end to end: a caller on a pseudo-terminal, rendered by libvterm, plays a
// whole session, and the game files and the drop file show it afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "game/records.h"
#include "platform/files.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using coinfever::LoadHighScore;
using coinfever::LoadRoster;
using coinfever::LoadStats;
using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
const std::string kName = "E2E CALLER";

std::string Trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TEST(EndToEnd, AWholeSessionOverARealLine) {
  TempDir dir;
  Files files(dir.path());
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Due);
  testing_support::WriteLines(dir.path() + "/DOOR.SYS", testing_support::StdioDoorSys(kName));
  testing_support::WriteLines(dir.path() + "/node1.cfg",
                              {"door.sys", "End To End BBS", "Test", "Sysop"});

  DoorProcess door(kDoor, dir.path(), {"--console", "none", "node1.cfg"});
  auto pressEnterShown = [&] { return door.RowHas(23, "to Continue"); };

  // maint.dat is empty after init, so this is the first caller of the day: the real "extra
  // maint" runs.
  ASSERT_TRUE(door.WaitFor([&] {
    return door.RowHas(9, "-- MAINTENANCE COMPLETE --") && pressEnterShown();
  })) << door.received();
  EXPECT_TRUE(door.RowHas(1, "Ahhh, the first player of the day!"));
  EXPECT_TRUE(door.RowHas(8, "-- RUNNING MAINTENANCE --"));
  door.Type("\r");

  // The two introduction screens, the second with the tournament's days left at column 62.
  ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnterShown(); }));
  door.Type("\r");
  ASSERT_TRUE(
      door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnterShown(); }));
  EXPECT_EQ(door.RowFrom(21, 62).substr(0, 9), " 30 days!");
  door.Type("\r");

  // The machine: 25 pulls at row 9, column 5; the prompt leaves the cursor at row 22, col 34.
  auto menuWith = [&](const std::string& pulls) {
    return door.WaitFor(
        [&] { return door.RowFrom(9, 5).starts_with(pulls) && door.CursorAt(22, 34); });
  };
  ASSERT_TRUE(menuWith(" 25 ")) << door.RowFrom(9, 1);
  EXPECT_TRUE(door.RowHas(16, "500"));
  door.Type("1");
  ASSERT_TRUE(menuWith(" 24 "));
  door.Type("2");
  ASSERT_TRUE(menuWith(" 23 "));
  const std::string balance = Trimmed(door.RowFrom(16, 40).substr(0, 15));
  ASSERT_FALSE(balance.empty());

  // Q: the closing sequence, with the real "extra bull" before the top-ten offer.
  door.Type("Q");
  ASSERT_TRUE(door.WaitForText(7, "Enter (Y/N) -->"));
  EXPECT_TRUE(door.RowHas(1, "Your final score is $ " + balance));
  EXPECT_TRUE(door.RowHas(2, "Checking scores........"));
  EXPECT_TRUE(door.RowHas(4, "A NEW HIGH SCORE!! CONGRATULATIONS!!"));
  EXPECT_TRUE(door.RowHas(5, "--Generating Bulletins--"));
  EXPECT_TRUE(door.RowHas(6, "Want to see the TOP TEN?"));
  door.Type("y");
  ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("T O P   T E N") && pressEnterShown(); }));
  EXPECT_TRUE(door.RowHas(8, "1.  " + kName)) << door.screen().Text(8);
  EXPECT_TRUE(door.RowHas(8, balance));
  door.Type("\r");

  ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Please wait while"); }));
  EXPECT_TRUE(door.ScreenHas(std::string(25, ' ') + "Thank you for using Coinfever!"));
  EXPECT_TRUE(door.ScreenHas("Please wait while End To End BBS reloads."));
  EXPECT_EQ(door.WaitExit(), 0);

  // The game files hold the session.
  auto roster = LoadRoster(files);
  ASSERT_TRUE(roster.ok());
  ASSERT_EQ(roster->entries.size(), 1u);
  EXPECT_EQ(roster->entries[0].name, kName);
  EXPECT_EQ(std::to_string(roster->entries[0].coins), balance);
  auto stats = LoadStats(files);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->plays, 1);
  EXPECT_EQ(stats->coinsPutIn, 5 + 1 + 5);
  EXPECT_EQ(stats->wins + stats->losses, 1 + 1 + 2);
  EXPECT_EQ(LoadHighScore(files)->name, kName);
  EXPECT_EQ(std::to_string(static_cast<long>(LoadHighScore(files)->score)), balance);
  const std::string today = roster->entries[0].lastPlayed;
  EXPECT_EQ(*coinfever::LoadMaintDate(files), today);  // the maintenance closed the gate
  const std::string log = dir.Read("cfever.log");
  EXPECT_EQ(log.rfind(kName + " entered door at ", 0), 0u) << log;
  EXPECT_NE(log.find(" on " + today + "\r\n"), std::string::npos) << log;
  EXPECT_NE(dir.Read("highbull.dat").find(kName), std::string::npos);

  // The drop file was written back: the caller alarm always returns as "N".
  auto doorSys = files.ReadLines("DOOR.SYS");
  ASSERT_TRUE(doorSys.ok());
  ASSERT_GE(doorSys->size(), 52u);
  EXPECT_EQ((*doorSys)[0], "COM0:STDIO");
  EXPECT_EQ((*doorSys)[8], "N");
  EXPECT_EQ((*doorSys)[9], kName);
}

TEST(EndToEnd, AFifoForTheDropFileEndsTheRealDoorThroughTheErrorPath) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() + "/DOOR.SYS").c_str(), 0644), 0);
  testing_support::WriteLines(dir.path() + "/node1.cfg", {"door.sys", "BBS", "Test", "Sysop"});
  DoorProcess door(kDoor, dir.path(), {"--console", "none", "node1.cfg"});
  // The error path's own pauses, then the end; an open waiting for a writer never ends.
  EXPECT_EQ(door.WaitExit(10), 0);
  EXPECT_EQ(dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  75  in Line 0  ON ", 0), 0u);
}

TEST(EndToEnd, AFailedSaveAtAHangUpStillWritesTheDropFileBack) {
  TempDir dir;
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  const std::string doorSysPath = dir.path() + "/DOOR.SYS";
  testing_support::WriteLines(doorSysPath, testing_support::StdioDoorSys(kName));
  testing_support::WriteLines(dir.path() + "/node1.cfg", {"door.sys", "BBS", "Test", "Sysop"});
  struct stat before {};
  ASSERT_EQ(::stat(doorSysPath.c_str(), &before), 0);

  DoorProcess door(kDoor, dir.path(), {"--console", "none", "node1.cfg"});
  for (const char* screen : {"Step right up", "This tournament ends in"}) {
    ASSERT_TRUE(
        door.WaitFor([&] { return door.ScreenHas(screen) && door.RowHas(23, "Continue"); }));
    door.Type("\r");
  }
  auto menuWith = [&](const std::string& pulls) {
    return door.WaitFor(
        [&] { return door.RowFrom(9, 5).starts_with(pulls) && door.CursorAt(22, 34); });
  };
  ASSERT_TRUE(menuWith(" 25 "));
  door.Type("1");
  ASSERT_TRUE(menuWith(" 24 "));
  ASSERT_EQ(std::remove((dir.path() + "/cfplayer.dat").c_str()), 0);
  door.Signal(SIGHUP);
  EXPECT_EQ(door.WaitExit(), 0);

  struct stat after {};
  ASSERT_EQ(::stat(doorSysPath.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced: written back
  EXPECT_EQ(Files(dir.path()).ReadLines("DOOR.SYS")->at(9), kName);
  const std::string log = dir.Read("lintel.log");
  EXPECT_NE(
      log.find("failure: error 53 (File not found): game file " + dir.path() + "/cfplayer.dat"),
      std::string::npos)
      << log;
}

// A UTF-8 caller on auto and a CP437 caller on the default see the same machine, and terminal
// keys at its menu play nothing.
TEST(EndToEnd, Utf8AndCp437CallersSeeTheSameGame) {
  struct Run {
    const char* name;
    std::vector<std::string> args;
    testing_support::VtermScreen::Encoding terminal;
  };
  const Run runs[] = {
      {"CP437", {"--console", "none", "node1.cfg"}, testing_support::VtermScreen::Encoding::Cp437},
      {"UTF-8 on auto",
       {"--console", "none", "--charset", "auto", "node1.cfg"},
       testing_support::VtermScreen::Encoding::Utf8},
  };
  std::vector<std::string> seen[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].name);
    TempDir dir;
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    testing_support::WriteLines(dir.path() + "/DOOR.SYS", testing_support::StdioDoorSys(kName));
    testing_support::WriteLines(dir.path() + "/node1.cfg",
                                {"door.sys", "End To End BBS", "Test", "Sysop"});
    DoorProcess door(kDoor, dir.path(), runs[i].args, runs[i].terminal);
    for (const char* screen : {"Step right up", "This tournament ends in"}) {
      ASSERT_TRUE(door.WaitFor([&] {
        return door.ScreenHas(screen) && door.RowHas(23, "Continue");
      })) << door.received();
      door.Type("\r");
    }
    auto menu = [&] { return door.RowFrom(9, 5).starts_with(" 25 ") && door.CursorAt(22, 34); };
    ASSERT_TRUE(door.WaitFor(menu));
    // Delete, Home, Insert, F5, F1 and the arrows, then a key that redraws, to see that the
    // door took them all in and played nothing.
    const std::size_t before = door.received().size();
    door.Type("\x1b[3~\x1b[1~\x1b[2~\x1b[15~\x1bOP\x1b[A\x1b[D\x1b[[Er");
    ASSERT_TRUE(door.WaitFor(
        [&] { return door.received().find("\x1b[2J", before) != std::string::npos && menu(); }));
    for (int row = 1; row <= 23; ++row) {
      seen[i].push_back(door.screen().Text(row));
    }
    EXPECT_TRUE(door.RowHas(16, "500"));
    door.Type("qn");
    EXPECT_EQ(door.WaitExit(), 0);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
