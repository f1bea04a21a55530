/*
 * Turns reel values from 1 to 20 into symbols, decides what four of them pay, and paints them
 * through the door. A random number passes through ReelValue to a reel value, and both
 * EvaluateReels and DrawReel read that value through SymbolOf, so the picture and the payoff
 * agree. Payoffs are worked out as multipliers or a jackpot mark; the coins are settled by the
 * caller. The only state kept between calls is the random engine, which the caller seeds.
 */
#include "game/slot_machine.h"

#include <cmath>
#include <random>
#include <string>

namespace coinfever {

namespace {

constexpr char kBlock = '\xDB';  // the full block of code page 437

bool AnyBar(Symbol s) {
  return s == Symbol::SingleBar || s == Symbol::DoubleBar || s == Symbol::TripleBar;
}

// Reel 1 and the reels after it show `s`; `upTo` is the last reel that must.
bool Run(const std::array<Symbol, 4>& s, Symbol want, int upTo) {
  for (int k = 0; k < upTo; ++k) {
    if (s[k] != want) {
      return false;
    }
  }
  return true;
}

Outcome Pays(int multiplier) {
  return {Outcome::Kind::Multiplier, multiplier};
}

// Runs of one symbol from reel 1: all four, the first three, the first two.
Outcome RunOfFruit(const std::array<Symbol, 4>& s, int four, int three, int two, int otherwise) {
  // Longest run first, since a run of four also passes the tests for three and two. Cherry,
  // Cherry, Lemon, Cherry counts as two: the run stops at the first different reel.
  if (Run(s, s[0], 4)) {
    return Pays(four);
  }
  if (Run(s, s[0], 3)) {
    return Pays(three);
  }
  if (Run(s, s[0], 2)) {
    return Pays(two);
  }
  // Zero for `otherwise` means a loss; only cherries pass 1, so a lone cherry on reel 1 returns
  // the bet.
  return otherwise > 0 ? Pays(otherwise) : Outcome{};
}

// Requires a bar on reel 1: the mixed rules below look only at reels 2 to 4 and rely on the
// caller's switch for the first.
Outcome Bars(const std::array<Symbol, 4>& s) {
  struct Rule {
    Symbol symbol;
    int four;
    int three;
  };
  constexpr Rule kRules[] = {
      {Symbol::TripleBar, 150, 70},
      {Symbol::DoubleBar, 100, 45},
      {Symbol::SingleBar, 60, 25},
  };
  for (const Rule& r : kRules) {
    if (Run(s, r.symbol, 4)) {
      return Pays(r.four);
    }
    if (Run(s, r.symbol, 3)) {
      return Pays(r.three);
    }
  }
  // Mixed bars count only after the equal runs fail. Values 10, 11, 12, 13 are three single bars
  // and a double, so they pay 25 above, not 8; 10, 13, 15, 17 end in a grape and pay 4.
  if (AnyBar(s[1]) && AnyBar(s[2]) && AnyBar(s[3])) {
    return Pays(8);
  }
  if (AnyBar(s[1]) && AnyBar(s[2])) {
    return Pays(4);
  }
  return {};
}

// One line of a symbol: row, text, column offset from the origin, colour, bell.
struct Stroke {
  int row;
  int blocks;        // a run of full blocks, or 0 for `text`
  const char* text;  // when `blocks` is 0
  int offset;
  int fg;
  int beep;
};

struct SymbolArt {
  Symbol symbol;
  const Stroke* strokes;
  std::size_t count;
};

constexpr Stroke kCherry[] = {
    {7, 1, "", 4, 2, 0},  {8, 5, "", 2, 4, 0},  {9, 7, "", 1, 4, 0},
    {10, 7, "", 1, 4, 0}, {11, 5, "", 2, 4, 0}, {12, 0, "Cherry", 1, 4, 0},
};
constexpr Stroke kLemon[] = {
    {8, 5, "", 2, 14, 0},  {9, 7, "", 1, 14, 0},       {10, 7, "", 1, 14, 0},
    {11, 5, "", 2, 14, 0}, {12, 0, "Lemon", 2, 14, 0},
};
constexpr Stroke kJackPot[] = {
    {7, 0, "Jack Pot!", 0, 5, 1},   {8, 0, "$       $", 0, 10, 0},  {9, 0, "$       $", 0, 10, 0},
    {10, 0, "$       $", 0, 10, 0}, {11, 0, "$       $", 0, 10, 0}, {12, 0, "Jack Pot!", 0, 5, 0},
};
constexpr Stroke kSingleBar[] = {
    {9, 9, "", 0, 8, 0},
    {12, 0, "BAR", 3, 8, 0},
};
constexpr Stroke kDoubleBar[] = {
    {8, 9, "", 0, 8, 0},
    {10, 9, "", 0, 8, 0},
    {12, 0, "BAR", 3, 8, 0},
};
constexpr Stroke kTripleBar[] = {
    {7, 9, "", 0, 8, 0},
    {9, 9, "", 0, 8, 0},
    {11, 9, "", 0, 8, 0},
    {12, 0, "BAR", 3, 8, 0},
};
constexpr Stroke kGrape[] = {
    {8, 7, "", 1, 5, 0},  {9, 9, "", 0, 5, 0},       {10, 9, "", 0, 5, 0},
    {11, 7, "", 1, 5, 0}, {12, 0, "Grape", 2, 5, 0},
};

template <std::size_t N>
constexpr SymbolArt Art(Symbol s, const Stroke (&strokes)[N]) {
  return {s, strokes, N};
}

constexpr SymbolArt kArt[] = {
    Art(Symbol::Cherry, kCherry),       Art(Symbol::Lemon, kLemon),
    Art(Symbol::JackPot, kJackPot),     Art(Symbol::SingleBar, kSingleBar),
    Art(Symbol::DoubleBar, kDoubleBar), Art(Symbol::TripleBar, kTripleBar),
    Art(Symbol::Grape, kGrape),
};

class UniformRandom : public ReelRandom {
 public:
  void Seed(double secondsSinceMidnight) override {
    // Every fraction of a second gives its own sequence.
    const auto micros = static_cast<std::uint64_t>(std::llround(secondsSinceMidnight * 1e6));
    // A day has 86,400,000,000 microseconds, more than 32 bits hold, so both halves go into the
    // seed.
    std::seed_seq seq{static_cast<std::uint32_t>(micros), static_cast<std::uint32_t>(micros >> 32)};
    engine_.seed(seq);
  }
  double Next() override { return std::generate_canonical<double, 53>(engine_); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace

// Sets the odds: of the 20 values, five are cherries, three each lemons, single bars and grapes,
// and two each the rest. A value outside 1 to 20 falls through to Grape.
Symbol SymbolOf(int value) {
  if (value >= 1 && value <= 5) {
    return Symbol::Cherry;
  }
  if (value >= 6 && value <= 8) {
    return Symbol::Lemon;
  }
  if (value == 9 || value == 20) {
    return Symbol::JackPot;
  }
  if (value >= 10 && value <= 12) {
    return Symbol::SingleBar;
  }
  if (value == 13 || value == 14) {
    return Symbol::DoubleBar;
  }
  if (value == 15 || value == 16) {
    return Symbol::TripleBar;
  }
  return Symbol::Grape;  // 17 to 19
}

Outcome EvaluateReels(const Reels& reels) {
  const std::array<Symbol, 4> s{SymbolOf(reels[0]), SymbolOf(reels[1]), SymbolOf(reels[2]),
                                SymbolOf(reels[3])};
  switch (s[0]) {
    case Symbol::Cherry:
      return RunOfFruit(s, 8, 4, 2, 1);
    case Symbol::Lemon:
      return RunOfFruit(s, 20, 15, 10, 0);
    case Symbol::Grape:
      return RunOfFruit(s, 15, 10, 5, 0);
    case Symbol::JackPot:
      // The multiplier stays 0 because SettlePull pays a jackpot from the pool. Three jack pots
      // pay nothing.
      return Run(s, Symbol::JackPot, 4) ? Outcome{Outcome::Kind::Jackpot, 0} : Outcome{};
    case Symbol::SingleBar:
    case Symbol::DoubleBar:
    case Symbol::TripleBar:
      return Bars(s);
  }
  return {};
}

void DrawReel(lintel::Door& door, int reel, int value) {
  const Symbol symbol = SymbolOf(value);
  for (const SymbolArt& art : kArt) {
    if (art.symbol != symbol) {
      continue;
    }
    for (std::size_t i = 0; i < art.count; ++i) {
      const Stroke& st = art.strokes[i];
      const std::string text =
          st.blocks > 0 ? std::string(static_cast<std::size_t>(st.blocks), kBlock) : st.text;
      // The column is relative to the reel: reel 3 starts at 41, so the cherry's stem, offset 4,
      // lands in column 45.
      door.ShowText(text, st.fg, 7, 0, st.beep, st.row, ReelOrigin(reel) + st.offset, 0, 0, 0);
    }
  }
}

std::unique_ptr<ReelRandom> MakeUniformRandom() {
  return std::make_unique<UniformRandom>();
}

int ReelValue(double r) {
  // For r = 0.47, 20 r is 9.4, giving 10, a single bar. The clamp keeps an r of exactly 1 at 20
  // instead of 21.
  const int v = static_cast<int>(std::floor(20 * r)) + 1;
  return v < 1 ? 1 : (v > 20 ? 20 : v);
}

}  // namespace coinfever
