#include <cmath>
#include <string>

#include "game/amounts.h"
#include "game/play.h"

namespace coinfever {

namespace {

// The counts after one more pull of `bet` that paid `payout` (0 for a loss).
void AddPull(GameStats& stats, std::int64_t bet, std::int64_t payout, bool won) {
  AddTo(stats.coinsPutIn, bet);
  if (won) {
    AddTo(stats.coinsPaidOut, payout);
    AddTo(stats.wins, 1);
  } else {
    AddTo(stats.losses, 1);
  }
}

}  // namespace

void Game::LoadStats() {
  stats_ = door_.Check(coinfever::LoadStats(door_.files()));
}

std::int32_t Game::Pool(const GameStats& stats) const {
  std::int32_t pool = config_.jackpotBase;
  AddTo(pool, static_cast<std::int64_t>(std::floor(stats.coinsPutIn / 5.0)));
  return pool;
}

void Game::ReadStatsNow() {
  const lintel::platform::FileLock lock = door_.Check(LockGameFiles(door_.files()));
  stats_ = door_.Check(coinfever::LoadStats(door_.files()));
}

std::int64_t Game::SettlePull(const Outcome& outcome) {
  lintel::platform::Files& files = door_.files();
  const auto bet = static_cast<std::int64_t>(play_.bet);
  const bool jackpot = outcome.kind == Outcome::Kind::Jackpot;
  std::int64_t payout = 0;
  {
    // Every node's pulls are on disk: the pool is theirs since the last reset, and a win, its
    // payment and the reset happen in this one hold, so no two nodes pay the same pool.
    const std::string_view changed[] = {kStatsFile};
    lintel::platform::Files::Prepared ready = door_.Check(files.Prepare(changed));
    const lintel::platform::FileLock lock = door_.Check(LockGameFiles(files));
    // A node that died in its hold left stats.dat as its journal must find it.
    CompleteDeadJournals();
    GameStats stats = door_.Check(coinfever::LoadStats(files));
    play_.jackpot = Pool(stats);
    if (jackpot) {
      payout = play_.jackpot;
      log_.LogLine({"     ", LoggedName(), " hit it BIG! Payoff= ", PrintNumber(payout)});
      log_.LogLine({"     Resetting the statistics:"});
      log_.LogLine({"     Plays this round:", PrintNumber(stats.plays)});
      log_.LogLine({"     Coins paid out:", PrintNumber(stats.coinsPaidOut)});
      log_.LogLine({"     Coins put in:", PrintNumber(stats.coinsPutIn)});
      log_.LogLine({"     Total wins:", PrintNumber(stats.wins)});
      log_.LogLine({"     Total loss's:", PrintNumber(stats.losses)});
      stats = kResetStats;
    } else if (outcome.kind == Outcome::Kind::Multiplier) {
      payout =
          static_cast<std::int64_t>(std::floor(play_.bet * static_cast<float>(outcome.multiplier)));
    }
    AddPull(stats, bet, payout, outcome.kind != Outcome::Kind::Loss);
    // The session as it stands after this pull goes to the journal before stats.dat is
    // replaced, flushed while stats.dat is; the commit mark follows the replacement.
    std::int32_t balance = play_.balance;
    AddTo(balance, outcome.kind == Outcome::Kind::Loss ? -bet : payout);
    const bool journaled = WriteJournal(
        {JournalRecord::Kind::Pull, CallerName(), Today(), balance, pullsSettled_ + 1, stats});
    if (Status saved = coinfever::SaveStats(files, stats, ready); !saved) {
      UndoJournal();
      door_.Check(saved);
    }
    if (journaled) {
      JournalFlushed(kJournalCommitted);
    }
    ++pullsSettled_;
    stats_ = stats;
  }
  if (jackpot) {
    config_.jackpotBase = door_.Check(LoadJackpotBase(files));
  }
  return payout;
}

std::string Game::UpdatedStats() {
  // The pulls are on disk already: the session adds its play.
  stats_ = door_.Check(coinfever::LoadStats(door_.files()));
  AddTo(stats_.plays, 1);
  return FormatStats(stats_);
}

void Game::ShowStatistics() {
  ReadStatsNow();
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
