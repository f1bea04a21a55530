// Sessions that end before their normal end, on the fake platform: once a pull has been made,
// every way out keeps what was played; before it, nothing is saved.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <regex>

#include "platform/files.h"
#include "support/game_fixture.h"

namespace {

using lintel::platform::LocalKey;
using lintel::platform::SysopKey;
using testing_support::GameDoor;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

const std::string kFreshStats = "0\r\n5\r\n5\r\n1\r\n1\r\n";
const std::string kFreshHigh = "\"OLD TIMER\",100,\"01-01-2020\"\r\n";
const std::string kEntry = "JOHN DOE entered door at 12:00:00 on 12-23-2026";

struct WayOut {
  const char* name;
  std::function<void(GameDoor&)> arrange;
  std::string keysAfter;  // typed at the menu once the pulls are made
  std::string how;        // how the door ended
  std::string logLine;    // the log's last line for a saved session
};

// Every way out starts 5 seconds into the menu wait, or is a time-out counted from there.
std::vector<WayOut> WaysOut() {
  return {
      {"carrier lost", [](GameDoor& t) { t.line().HangUp(5); }, "", "EndDoor N",
       "JOHN DOE lost carrier at 12:00:05 on 12-23-2026"},
      {"thrown out by the sysop (F8)",
       [](GameDoor& t) { t.keys().PressAfter(5, LocalKey::Sysop(SysopKey::F8)); }, "", "EndDoor Y",
       "JOHN DOE was thrown out by the sysop at 12:00:05 on 12-23-2026"},
      // Two minutes at entry: the time check a minute in finds one left.
      {"time expired", [](GameDoor& t) { t.door.session.MinutesAtEntry = 2; }, "", "EndDoor Y",
       "JOHN DOE ran out of time at 12:01:00 on 12-23-2026"},
      {"menu time-out", [](GameDoor&) {}, "", "EndDoor Y",
       "JOHN DOE timed out at the keyboard at 12:03:00 on 12-23-2026"},
      {"keyboard time-out at the help screen", [](GameDoor&) {}, "h", "EndDoor Y",
       "JOHN DOE timed out at the keyboard at 12:04:02 on 12-23-2026"},
  };
}

void ArmEvents(GameDoor& t) {
  // As start-up leaves them.
  t.door.state.sysopKeysEnabled = true;
  t.door.state.timeCheckArmed = true;
  t.door.state.nextTimeCheck = t.fake->fakeClock().Monotonic() + 30;
}

TEST(EarlyEnd, AfterTwoPullsEveryWayOutKeepsTheSession) {
  // A cherry gives the bet of 1 back once and a lemon alone loses the bet of 5: four coins
  // down. A new player's 496 is the high score; a returning player's 76 is not.
  struct Player {
    const char* name;
    std::string roster;  // cfplayer.dat before the session, "" for the fixture's own
    std::string entry;
    Lines high;
  };
  const Player players[] = {
      {"new player", "", "\"JOHN DOE\",\"12-23-2026\",496", {"\"JOHN DOE\",496,\"12-23-2026\""}},
      {"returning player",
       "1\r\n\"JOHN DOE\",\"12-20-2026\",80\r\n",
       "\"JOHN DOE\",\"12-23-2026\",76",
       {"\"OLD TIMER\",100,\"01-01-2020\""}},
  };
  for (const Player& p : players) {
    for (const WayOut& w : WaysOut()) {
      SCOPED_TRACE(std::string(p.name) + ", " + w.name);
      GameDoor t;
      if (!p.roster.empty()) {
        t.dir.Write("cfplayer.dat", p.roster);
      }
      ArmEvents(t);
      w.arrange(t);
      t.reels->Give({3, 7, 7, 7});
      t.reels->Give({7, 18, 18, 18});
      EXPECT_EQ(t.Play("\r\r12" + w.keysAfter), w.how);

      EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", p.entry}));
      EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "6", "11", "2", "2"}));
      EXPECT_EQ(t.Lines("cfhigh.dat"), p.high);
      EXPECT_EQ(t.Lines("cfever.log"), (Lines{kEntry, w.logLine}));
      EXPECT_EQ(t.fake->fakeProcess().commands, (std::vector<Lines>{{"extra", "bull"}}));
      EXPECT_FALSE(t.Sent("Your final score"));

      GameDoor again;
      again.dir.Write("cfplayer.dat", t.dir.Read("cfplayer.dat"));
      EXPECT_EQ(again.Play("\r"), "EndDoor Y");
      EXPECT_EQ(again.Lines("cfever.log")[1],
                "JOHN DOE tried playing but has already played today!");
    }
  }
}

TEST(EarlyEnd, BeforeTheFirstPullNothingIsSaved) {
  for (const WayOut& w : WaysOut()) {
    SCOPED_TRACE(w.name);
    GameDoor t;
    ArmEvents(t);
    w.arrange(t);
    EXPECT_EQ(t.Play("\r\r" + w.keysAfter), w.how);
    EXPECT_EQ(t.dir.Read("cfplayer.dat"), "0\r\n");
    EXPECT_EQ(t.dir.Read("stats.dat"), kFreshStats);
    EXPECT_EQ(t.dir.Read("cfhigh.dat"), kFreshHigh);
    EXPECT_EQ(t.Lines("cfever.log"), (Lines{kEntry}));
    EXPECT_TRUE(t.fake->fakeProcess().commands.empty());
  }
}

TEST(EarlyEnd, TheHelpScreenSaysWhatADroppedCallAndAnIdleMachineDo) {
  // The shipped help screen as a caller reads it: colours dropped, cursor moves as spaces.
  const lintel::platform::Files data(std::string(COINFEVER_SOURCE_DIR) + "/data");
  std::string text = data.ReadAll("cfhelp.dat").value();
  text = std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
  text = std::regex_replace(text, std::regex("(\x1b\\[[0-9;]*[A-Za-z]|\\s)+"), " ");
  EXPECT_NE(text.find("Quit with [Q] to bank your coins. A dropped call, or three idle minutes "
                      "at the machine, ends the session and banks them just the same."),
            std::string::npos)
      << text;
  // What it says, played: the call dropped, and the menu left three minutes.
  for (const WayOut& w : WaysOut()) {
    if (std::string(w.name) != "carrier lost" && std::string(w.name) != "menu time-out") {
      continue;
    }
    SCOPED_TRACE(w.name);
    GameDoor t;
    ArmEvents(t);
    w.arrange(t);
    t.reels->Give({7, 18, 18, 18});  // a lemon alone: the bet of 1 lost
    t.Play("\r\r1");
    EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", "\"JOHN DOE\",\"12-23-2026\",499"}));
  }
}

TEST(EarlyEnd, ASecondEventDuringTheClosingStepChangesNothing) {
  GameDoor t;
  ArmEvents(t);
  t.keys().PressAfter(5, LocalKey::Sysop(SysopKey::F8));
  // While the bulletins are written the caller hangs up, a signal comes and the sysop presses
  // F8 again.
  t.fake->fakeProcess().onRun = [&](const std::vector<std::string>&) {
    t.line().HangUp();
    t.fake->hangupRequested = true;
    t.keys().Press(LocalKey::Sysop(SysopKey::F8));
    return 0;
  };
  t.reels->Give({7, 18, 18, 18});
  EXPECT_EQ(t.Play("\r\r1"), "EndDoor Y");
  EXPECT_EQ(t.fake->fakeProcess().commands.size(), 1u);
  EXPECT_EQ(t.Lines("cfever.log"),
            (Lines{kEntry, "JOHN DOE was thrown out by the sysop at 12:00:05 on 12-23-2026"}));
  EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", "\"JOHN DOE\",\"12-23-2026\",499"}));
  EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "5", "6", "1", "2"}));
}

TEST(EarlyEnd, AHangUpAfterTheNormalEndAddsNothing) {
  GameDoor t;
  ArmEvents(t);
  t.line().HangUp(5);  // at the top-ten question
  t.reels->Give({7, 18, 18, 18});
  EXPECT_EQ(t.Play("\r\r1q"), "EndDoor N");
  EXPECT_TRUE(t.Sent("Your final score is $ 499"));
  EXPECT_EQ(t.Lines("cfever.log"), (Lines{kEntry}));
  EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "5", "6", "1", "2"}));
  EXPECT_EQ(t.fake->fakeProcess().commands.size(), 1u);
}

// After a pull, a game file breaks; then the caller hangs up or the session reads it again.
TEST(EarlyEnd, WhateverFailsTheDropFileGoesBackAndTheLogNamesThePath) {
  // Link: a link planted in its place, the game directory shared with the group.
  enum class Break { Remove, Garble, Directory, Link };
  struct Case {
    const char* name;
    std::string file;
    Break how;
    std::string keysAfter;  // empty: the caller hangs up
    std::string ending;
    std::string error;  // the error's words in lintel.log
  };
  const Case cases[] = {
      {"cfplayer.dat removed, then a hang-up", "cfplayer.dat", Break::Remove, "", "error 53",
       "File not found"},
      {"cfplayer.dat garbled, then a hang-up", "cfplayer.dat", Break::Garble, "", "error 13",
       "Type Mismatch"},
      {"stats.dat removed, then a hang-up", "stats.dat", Break::Remove, "", "error 53",
       "File not found"},
      {"cfhigh.dat removed, then a hang-up", "cfhigh.dat", Break::Remove, "", "error 53",
       "File not found"},
      {"stats.dat a planted link, then a pull", "stats.dat", Break::Link, "1", "error 75",
       "Path/File access error"},
      {"cfplayer.dat a planted link, then a hang-up", "cfplayer.dat", Break::Link, "", "error 75",
       "Path/File access error"},
      {"cfever.lck a planted link, then a hang-up", "cfever.lck", Break::Link, "", "error 75",
       "Path/File access error"},
      {"cfever.lck a directory, then a hang-up", "cfever.lck", Break::Directory, "", "error 75",
       "Path/File access error"},
      {"stats.dat removed, then the statistics", "stats.dat", Break::Remove, "s", "error 53",
       "File not found"},
      {"stats.dat garbled, then the next menu cycle", "stats.dat", Break::Garble, "r", "error 13",
       "Type Mismatch"},
      {"stats.dat removed, then a pull", "stats.dat", Break::Remove, "1", "error 53",
       "File not found"},
      {"sysop.cfg garbled, then a jackpot", "sysop.cfg", Break::Garble, "1", "error 13",
       "Type Mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    ArmEvents(t);
    lintel::Session& s = t.door.session;
    s.DropFormat = lintel::DropFormat::DoorSys;
    s.DropFilePath = "DOOR.SYS";
    s.UserName = "JOHN DOE";
    t.door.state.dropFileRead = true;  // as start-up leaves it
    t.dir.Write("DOOR.SYS", "stale\r\n");
    t.reels->Give({7, 18, 18, 18});
    t.reels->Give(c.file == "sysop.cfg" ? coinfever::Reels{9, 9, 9, 9}
                                        : coinfever::Reels{7, 18, 18, 18});
    TempDir elsewhere;
    elsewhere.Write("target", "secret");
    const std::string target = elsewhere.path() + "/target";
    bool broken = false;
    t.fake->onIdle = [&] {
      if (broken || t.reels->draws() != 4) {
        return;
      }
      broken = true;
      const std::string path = t.dir.path() + "/" + c.file;
      std::remove(path.c_str());
      if (c.how == Break::Garble) {
        t.dir.Write(c.file, "lots\r\n");
      } else if (c.how == Break::Directory) {
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      } else if (c.how == Break::Link) {
        ASSERT_EQ(::chmod(t.dir.path().c_str(), 02775), 0);
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      }
      if (c.keysAfter.empty()) {
        t.line().HangUp();
      } else {
        t.line().Feed(c.keysAfter);
      }
    };
    EXPECT_EQ(t.Play("\r\r1"), c.ending);
    const std::vector<std::string> doorSys = t.Lines("DOOR.SYS");
    ASSERT_GE(doorSys.size(), 10u);
    EXPECT_EQ(doorSys[9], "JOHN DOE");
    const std::string log = t.dir.Read("lintel.log");
    EXPECT_NE(log.find("failure: " + c.ending + " (" + c.error + "): game file " + t.dir.path() +
                       "/" + c.file),
              std::string::npos)
        << log;
    EXPECT_TRUE(t.dir.Exists("LINTEL.ERR"));
    EXPECT_EQ(elsewhere.Read("target"), "secret");
  }
}

}  // namespace
