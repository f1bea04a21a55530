#include <string>

#include "game/amounts.h"
#include "game/play.h"

namespace coinfever {

namespace {

// `disk` plus what `now` added to `base`.
GameStats Merged(GameStats disk, const GameStats& now, const GameStats& base) {
  AddTo(disk.plays, static_cast<std::int64_t>(now.plays) - base.plays);
  AddTo(disk.coinsPaidOut, static_cast<std::int64_t>(now.coinsPaidOut) - base.coinsPaidOut);
  AddTo(disk.coinsPutIn, static_cast<std::int64_t>(now.coinsPutIn) - base.coinsPutIn);
  AddTo(disk.wins, static_cast<std::int64_t>(now.wins) - base.wins);
  AddTo(disk.losses, static_cast<std::int64_t>(now.losses) - base.losses);
  return disk;
}

}  // namespace

void Game::LoadStats() {
  stats_ = door_.Check(coinfever::LoadStats(door_.files()));
  statsBase_ = stats_;
}

void Game::StoreStats() {
  lintel::platform::Files& files = door_.files();
  AddTo(stats_.plays, 1);
  // Other nodes may have saved since this session loaded the counts: add this session's own
  // increments to what the file holds now.
  const GameStats disk = door_.Check(coinfever::LoadStats(files));
  const GameStats total = Merged(disk, stats_, statsBase_);
  door_.Check(coinfever::SaveStats(files, total));
  stats_ = total;
  statsBase_ = total;
}

void Game::ResetStats() {
  lintel::platform::Files& files = door_.files();
  {
    const lintel::platform::FileLock lock = door_.Check(LockGameFiles(files));
    // The machine's counts before the reset: the file's, with this session's pulls.
    const GameStats disk = door_.Check(coinfever::LoadStats(files));
    const GameStats before = Merged(disk, stats_, statsBase_);
    log_.LogLine({"     ", LoggedName(), " hit it BIG! Payoff= ", PrintNumber(play_.jackpot)});
    log_.LogLine({"     Resetting the statistics:"});
    log_.LogLine({"     Plays this round:", PrintNumber(before.plays)});
    log_.LogLine({"     Coins paid out:", PrintNumber(before.coinsPaidOut)});
    log_.LogLine({"     Coins put in:", PrintNumber(before.coinsPutIn)});
    log_.LogLine({"     Total wins:", PrintNumber(before.wins)});
    log_.LogLine({"     Total loss's:", PrintNumber(before.losses)});
    door_.Check(coinfever::SaveStats(files, kResetStats));
    stats_ = kResetStats;
    statsBase_ = kResetStats;
  }
  config_.jackpotBase = door_.Check(LoadJackpotBase(files));
}

void Game::ShowStatistics() {
  door_.ClearScreen();
  door_.ShowFile("cf4.dat", 0);
  const std::int64_t wins = stats_.wins;
  const std::int64_t pulls = wins + stats_.losses;
  // A hand-made file with no pulls at all shows 0 rather than dividing by zero. Rounded down,
  // also for the negative quotient of a hand-made file.
  std::int64_t percent = 0;
  if (pulls != 0) {
    percent = wins * 100 / pulls;
    if (percent * pulls != wins * 100 && (wins * 100 < 0) != (pulls < 0)) {
      --percent;
    }
  }
  struct Row {
    int row;
    std::int64_t value;
  };
  const Row rows[] = {{12, stats_.plays}, {14, stats_.coinsPutIn}, {15, stats_.coinsPaidOut},
                      {17, stats_.wins},  {18, stats_.losses},     {20, percent}};
  for (const Row& r : rows) {
    Put(NumberText(r.value), 14, r.row, 50);
  }
  door_.PressEnter();
}

}  // namespace coinfever
