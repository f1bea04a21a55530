#pragma once

// A game directory on the fake platform: the starting game files, tiny display files, a caller
// already set up as start-up leaves one, and reels the test chooses.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/play.h"
#include "support/session_door.h"

namespace testing_support {

/// Reels chosen by the test: each Give queues the numbers that draw those four values. Seeds
/// are counted; a draw with nothing queued fails the test.
class ScriptedReels : public coinfever::ReelRandom {
 public:
  void Give(const coinfever::Reels& reels);
  void Seed(double secondsSinceMidnight) override;
  double Next() override;
  int seeds() const { return seeds_; }
  int draws() const { return draws_; }

 private:
  std::deque<double> next_;
  int seeds_ = 0;
  int draws_ = 0;
};

/// Writes a fresh installation into `dir`: sysop.cfg (jackpot base 1000, 10 pulls, 500 coins),
/// cfplayer.dat with the count 0, stats.dat 0 5 5 1 1, cfhigh.dat with a record of 100,
/// maint.dat with 12-23-2026, cfday.dat 7, and every display file as one line naming it.
void InstallGameFiles(const TempDir& dir);

/// A SessionDoor whose directory holds a fresh installation (InstallGameFiles). Today is
/// 12-23-2026.
struct GameDoor : SessionDoor {
  GameDoor();
  static constexpr const char* kToday = "12-23-2026";

  ScriptedReels* reels;  // owned by game
  std::unique_ptr<coinfever::Game> game;

  /// Writes sysop.cfg with these settings.
  void Settings(const std::string& jackpotBase, const std::string& pulls, const std::string& coins);
  /// Feeds the caller's keys and plays the session after start-up; returns how it ended.
  std::string Play(const std::string& callerKeys);
  /// The lines of a game file, CR LF removed.
  std::vector<std::string> Lines(const std::string& name) const;
};

}  // namespace testing_support
