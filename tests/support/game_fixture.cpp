/*
 * Builds a playable game on the fake platform with its reel draws scripted. The constructor writes
 * the starting files into the temporary directory; a test may then overwrite the settings, queues
 * reels with Give, and calls Play, which runs the session to its end. Results are read back from
 * the game files.
 */
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include "support/drop_files.h"

namespace testing_support {

void ScriptedReels::Give(const coinfever::Reels& reels) {
  for (int v : reels) {
    // A value of 7 becomes 0.325, inside its slice 0.30 to 0.35, so rounding cannot tip it into a
    // neighbour.
    next_.push_back((v - 0.5) / 20);  // the middle of the value's slice of [0, 1)
  }
}

void ScriptedReels::Seed(double) {
  ++seeds_;
}

double ScriptedReels::Next() {
  ++draws_;
  if (next_.empty()) {
    ADD_FAILURE() << "a pull drew reels the test did not give";
    // ADD_FAILURE does not stop the test, so a number is still returned, and front() is not called
    // on an empty deque.
    return 0;
  }
  const double r = next_.front();
  next_.pop_front();
  return r;
}

void InstallGameFiles(const TempDir& dir) {
  dir.Write("sysop.cfg", CrLfLines({"1000", "10", "500", "unused", "unused"}));
  dir.Write("cfplayer.dat", "0\r\n");
  dir.Write("stats.dat", "0\r\n5\r\n5\r\n1\r\n1\r\n");
  dir.Write("cfhigh.dat", "\"OLD TIMER\",100,\"01-01-2020\"\r\n");
  dir.Write("maint.dat", "\"12-23-2026\"\r\n");
  dir.Write("cfday.dat", "7\r\n");
  for (const char* name : {"cf1.dat", "cf2.dat", "cf3.dat", "cf4.dat", "cfhelp.dat", "payoff.dat",
                           "oneplay.dat", "bankrupt.dat", "highbull.dat"}) {
    dir.Write(name, std::string("[") + name + "]\r\n");
  }
}

GameDoor::GameDoor() {
  auto scripted = std::make_unique<ScriptedReels>();
  // The raw pointer is taken before the move, which leaves scripted null.
  reels = scripted.get();
  game = std::make_unique<coinfever::Game>(door, std::move(scripted));
  InstallGameFiles(dir);
}

void GameDoor::Settings(const std::string& jackpotBase, const std::string& pulls,
                        const std::string& coins) {
  dir.Write("sysop.cfg", CrLfLines({jackpotBase, pulls, coins, "unused", "unused"}));
}

std::string GameDoor::Play(const std::string& callerKeys) {
  line().Feed(callerKeys);
  return Run([&] { game->Play(); });
}

std::vector<std::string> GameDoor::Lines(const std::string& name) const {
  return SplitCrLf(dir.Read(name));
}

}  // namespace testing_support
