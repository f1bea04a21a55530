// The real cfever30 ended by a signal, as a BBS ends a node: after pulls the session is kept
// whole, whenever the signal comes; before any pull nothing is saved; the drop file goes back
// either way.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "game/records.h"
#include "platform/files.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

// Takes the door past its first two screens and makes `pulls` pulls of 1, each after the menu
// shows the pulls left: "" when it is back at the menu after the last, else what did not come.
std::string PlayPulls(DoorProcess& door, int pulls) {
  auto prompt = [&](const std::string& text) {
    return door.WaitFor([&] { return door.ScreenHas(text) && door.RowHas(23, "to Continue"); });
  };
  auto menuWith = [&](int left) {
    return door.WaitFor([&] {
      return door.RowFrom(9, 5).starts_with(" " + std::to_string(left) + " ") &&
             door.CursorAt(22, 34);
    });
  };
  if (!prompt("Step right up")) {
    return "no greeting";
  }
  door.Type("\r");
  if (!prompt("This tournament ends in")) {
    return "no tournament screen";
  }
  door.Type("\r");
  for (int i = 0; i < pulls; ++i) {
    if (!menuWith(25 - i)) {
      return "no menu with " + std::to_string(25 - i) + " pulls left";
    }
    door.Type("1");
  }
  return menuWith(25 - pulls) ? "" : "no menu after the last pull";
}

TEST(SignalEnd, KeepsThePullsMadeAndOnlyThose) {
  struct Case {
    const char* name;
    int pulls;
    bool quit;  // Q is typed just before the signal
    int signo;
    int microsAfterQuit;
  };
  const Case cases[] = {
      {"SIGTERM at the menu after two pulls", 2, false, SIGTERM, 0},
      {"SIGTERM at the menu before any pull", 0, false, SIGTERM, 0},
      {"SIGHUP together with Q", 2, true, SIGHUP, 0},
      {"SIGHUP 0.3 ms after Q", 2, true, SIGHUP, 300},
      {"SIGHUP 1 ms after Q", 2, true, SIGHUP, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files(dir.path());
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    const std::string rosterBefore = dir.Read("cfplayer.dat");
    const std::string statsBefore = dir.Read("stats.dat");
    testing_support::WriteLines(dir.path() + "/DOOR.SYS",
                                testing_support::StdioDoorSys("SIG CALLER"));
    testing_support::WriteLines(dir.path() + "/node1.cfg",
                                {"door.sys", "Signal BBS", "Test", "Sysop"});
    const std::string doorSysBefore = dir.Read("DOOR.SYS");

    DoorProcess door(kDoor, dir.path(), {"--console", "none", "node1.cfg"});
    ASSERT_EQ(PlayPulls(door, c.pulls), "") << door.received();
    if (c.quit) {
      door.Type("q");
      std::this_thread::sleep_for(std::chrono::microseconds(c.microsAfterQuit));
    }
    door.Signal(c.signo);
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_NE(dir.Read("DOOR.SYS"), doorSysBefore);  // written back

    const std::string log = dir.Read("cfever.log");
    const std::size_t entry = log.find(" entered door at ");
    ASSERT_NE(entry, std::string::npos);
    const std::string today = log.substr(entry + 17 + 8 + 4, 10);
    if (c.pulls == 0) {
      EXPECT_EQ(dir.Read("cfplayer.dat"), rosterBefore);
      EXPECT_EQ(dir.Read("stats.dat"), statsBefore);
      EXPECT_EQ(log.find("SIG CALLER was ended by"), std::string::npos);
      continue;
    }
    auto stats = coinfever::LoadStats(files);
    auto roster = coinfever::LoadRoster(files);
    ASSERT_TRUE(stats.ok());
    ASSERT_TRUE(roster.ok());
    ASSERT_EQ(roster->entries.size(), 1u);
    EXPECT_EQ(roster->entries[0].name, "SIG CALLER");
    EXPECT_EQ(roster->entries[0].lastPlayed, today);
    if (!c.quit) {
      EXPECT_NE(log.find("SIG CALLER was ended by SIGTERM at "), std::string::npos) << log;
    }
    if (log.find("hit it BIG!") == std::string::npos) {
      EXPECT_EQ(stats->plays, 1);
      EXPECT_EQ(stats->coinsPutIn, 5 + c.pulls);
      EXPECT_EQ(stats->wins + stats->losses, 2 + c.pulls);
      // A losing pull costs its bet; a winning one pays its win.
      EXPECT_EQ(roster->entries[0].coins, 500 - (stats->losses - 1) + (stats->coinsPaidOut - 5));
    }
  }
}

// Each hang-up signal is named where the end is recorded: in cfever.log for a session that
// pulled, and in lintel.log for every session.
TEST(SignalEnd, LogsTheSignalThatEndedTheSession) {
  struct Case {
    int signo;
    int pulls;
    const char* activityLine;  // empty: no line of the end in cfever.log
    const char* frameworkLine;
  };
  const Case cases[] = {
      {SIGHUP, 1, "SIG CALLER was ended by SIGHUP at ", " end: EndDoor N on SIGHUP"},
      {SIGTERM, 1, "SIG CALLER was ended by SIGTERM at ", " end: EndDoor N on SIGTERM"},
      {SIGINT, 1, "SIG CALLER was ended by SIGINT at ", " end: EndDoor N on SIGINT"},
      {SIGTERM, 0, "", " end: EndDoor N on SIGTERM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signo) + " after " + std::to_string(c.pulls) + " pulls");
    TempDir dir;
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    testing_support::WriteLines(dir.path() + "/DOOR.SYS",
                                testing_support::StdioDoorSys("SIG CALLER"));
    DoorProcess door(kDoor, dir.path(), {"--console", "none", "--drop", "DOOR.SYS"});
    ASSERT_EQ(PlayPulls(door, c.pulls), "") << door.received();
    door.Signal(c.signo);
    EXPECT_EQ(door.WaitExit(), 0);
    const std::string activity = dir.Read("cfever.log");
    if (*c.activityLine != 0) {
      EXPECT_NE(activity.find(c.activityLine), std::string::npos) << activity;
    } else {
      EXPECT_EQ(activity.find("was ended by"), std::string::npos) << activity;
    }
    EXPECT_EQ(activity.find("lost carrier"), std::string::npos) << activity;
    const std::string framework = dir.Read("lintel.log");
    EXPECT_NE(framework.find(c.frameworkLine), std::string::npos) << framework;
  }
}

}  // namespace
