#include <algorithm>
#include <cmath>
#include <string>

#include "game/amounts.h"
#include "game/play.h"

namespace coinfever {

void Game::PullHandle() {
  const std::size_t shownWidth = NumberText(play_.pullsLeft).size();
  play_.pullsLeft -= 1;
  if (play_.pullsLeft < 0) {
    FinishSession();
  }
  // The pull is drawn and settled before anything is shown: whenever the caller leaves from
  // here on, the session keeps this pull's result.
  Reels reels{};
  for (int& value : reels) {
    value = ReelValue(random_->Next());
  }
  const Outcome outcome = EvaluateReels(reels);
  const auto bet = static_cast<std::int64_t>(play_.bet);
  // Settled and shown from the whole amount: a single-precision float cannot hold every
  // jackpot above 2^24 exactly.
  const std::int64_t payout = SettlePull(outcome);
  if (outcome.kind == Outcome::Kind::Loss) {
    AddTo(play_.coinsLost, bet);
    AddTo(play_.balance, -bet);
  } else {
    play_.payout = static_cast<float>(payout);
    AddTo(play_.coinsWon, payout);
    AddTo(play_.balance, payout);
  }
  played_ = true;

  // Blanked at least as wide as the number it replaces, so no digit of it is left behind.
  Put(std::string(std::max<std::size_t>(5, shownWidth), ' '), 10, 9, 5);
  Put(NumberText(play_.pullsLeft), 12, 9, 5);
  Put(NumberText(play_.jackpot), 12, 5, 44);
  Put(std::string(15, ' '), 12, 14, 34);
  // Nothing is waited for: the only motion the caller sees is the output reaching them.
  for (int reel = 1; reel <= 4; ++reel) {
    for (int row = 7; row <= 12; ++row) {
      Put(std::string(11, ' '), 12, row, ReelOrigin(reel) - 1, 7);
    }
  }
  for (int reel = 1; reel <= 4; ++reel) {
    DrawReel(door_, reel, reels[static_cast<std::size_t>(reel - 1)]);
  }
  if (outcome.kind == Outcome::Kind::Loss) {
    return;
  }
  Put(NumberText(payout), 14, 14, 34);
  Put(std::string(15, ' '), 14, 16, 40);
  Put(NumberText(play_.balance), 10, 16, 40);
}

}  // namespace coinfever
