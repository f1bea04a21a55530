#pragma once

// The slot machine: reel values and symbols, the payoff rules, the symbols' painting and the
// random numbers the reels are drawn from.

#include <array>
#include <cstdint>
#include <memory>

#include "door/door.h"

namespace coinfever {

/// What a reel value shows.
enum class Symbol { Cherry, Lemon, JackPot, SingleBar, DoubleBar, TripleBar, Grape };

/// The symbol of a reel value 1 to 20 (9 and 20 are both the jack pot).
Symbol SymbolOf(int value);

/// The four reel values of one pull, reel 1 first.
using Reels = std::array<int, 4>;

/// What a pull pays.
struct Outcome {
  enum class Kind { Loss, Multiplier, Jackpot };
  Kind kind = Kind::Loss;
  int multiplier = 0;  // of the bet, for Kind::Multiplier
  bool operator==(const Outcome&) const = default;
};

/// The payoff rules: reel 1 selects the group, the first rule of the group that holds decides.
Outcome EvaluateReels(const Reels& reels);

/// Reel k's window starts one column left of its symbol origin 17 + 12 (k - 1).
inline constexpr int ReelOrigin(int reel) {
  return 17 + 12 * (reel - 1);
}

/// Paints the symbol of `value` into reel `reel`'s window (1 to 4), line by line from the top.
void DrawReel(lintel::Door& door, int reel, int value);

/// Where the reels' random numbers come from; tests put in their own to choose the reels.
class ReelRandom {
 public:
  virtual ~ReelRandom() = default;
  /// Starts a new sequence from the time of day (seconds since midnight, with fractions).
  virtual void Seed(double secondsSinceMidnight) = 0;
  /// The next number, uniform in [0, 1).
  virtual double Next() = 0;
};

/// A uniform generator.
std::unique_ptr<ReelRandom> MakeUniformRandom();

/// A reel value from a random number r in [0, 1): floor(20 r) + 1.
int ReelValue(double r);

}  // namespace coinfever
