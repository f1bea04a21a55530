/*
 * Checks the scoring of four reels, the mapping of a fraction to a reel value, and the drawing of
 * a symbol in its reel's window. Scoring and mapping are compared by return value alone. Drawing
 * goes through a TestDoor, whose screen shows the cells and colours painted and whose line holds
 * the bytes sent. Each drawing test or table row makes its own TestDoor, so nothing painted
 * earlier can satisfy a later check.
 */
#include "game/slot_machine.h"

#include <gtest/gtest.h>

#include "support/test_door.h"

namespace {

using coinfever::EvaluateReels;
using coinfever::Outcome;
using coinfever::Reels;

// Values by symbol: Cherry 1-5, Lemon 6-8, JackPot 9 and 20, SingleBar 10-12, DoubleBar 13-14,
// TripleBar 15-16, Grape 17-19.
constexpr int C = 3, L = 7, J = 9, S = 11, D = 13, T = 15, G = 18;

// Matches count from reel 1 and stop at the first break: lemon, lemon, grape, lemon is two lemons
// and pays 10, not the 15 of three.
TEST(EvaluateReels, FollowsThePayoffRules) {
  struct Case {
    const char* name;
    Reels reels;
    Outcome::Kind kind;
    // Compared only for Multiplier rows; the 0 in the others is filler.
    int multiplier;
  };
  const Outcome::Kind M = Outcome::Kind::Multiplier, X = Outcome::Kind::Loss,
                      JP = Outcome::Kind::Jackpot;
  const Case cases[] = {
      {"four cherries", {C, 1, 5, 2}, M, 8},
      {"three cherries", {C, C, C, L}, M, 4},
      {"two cherries", {C, C, L, C}, M, 2},
      {"cherry alone", {C, L, C, C}, M, 1},
      {"cherry with three jackpots", {C, J, 20, J}, M, 1},
      {"four lemons", {L, 6, 8, L}, M, 20},
      {"three lemons", {L, L, L, G}, M, 15},
      {"two lemons", {L, L, G, L}, M, 10},
      {"lemon alone", {L, G, L, L}, X, 0},
      {"four jackpots", {J, 20, J, 20}, JP, 0},
      {"three jackpots then a cherry", {J, J, J, C}, X, 0},
      {"value 20 leads as a jackpot, not a grape", {20, G, G, G}, X, 0},
      {"four triple bars", {T, 16, T, T}, M, 150},
      {"triple bar x3 + double bar", {T, T, T, D}, M, 70},
      {"four double bars", {D, 14, D, D}, M, 100},
      {"three double bars", {D, D, D, S}, M, 45},
      {"four single bars", {S, 10, 12, S}, M, 60},
      {"three single bars", {S, S, S, G}, M, 25},
      {"four mixed bars", {S, T, D, S}, M, 8},
      {"double triple single grape", {D, T, S, G}, M, 4},
      {"two bars then a cherry", {S, S, C, S}, X, 0},
      {"four grapes", {G, 17, 19, G}, M, 15},
      {"three grapes", {G, G, G, 20}, M, 10},
      {"two grapes", {G, G, J, G}, M, 5},
      {"grape alone", {G, C, G, G}, X, 0},
      {"matches off reel 1 pay nothing", {L, C, C, C}, X, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = EvaluateReels(c.reels);
    EXPECT_EQ(o.kind, c.kind);
    if (c.kind == M) {
      EXPECT_EQ(o.multiplier, c.multiplier);
    }
  }
}

// Each value covers a twentieth of the interval: 0.0499 * 20 is just under 1 and gives 1, while
// 0.05 * 20 reaches 1 and gives 2.
TEST(ReelValue, MapsTheUnitIntervalOntoTwentyValues) {
  EXPECT_EQ(coinfever::ReelValue(0.0), 1);
  EXPECT_EQ(coinfever::ReelValue(0.0499), 1);
  EXPECT_EQ(coinfever::ReelValue(0.05), 2);
  EXPECT_EQ(coinfever::ReelValue(0.9999999), 20);
}

TEST(DrawReel, PaintsEachSymbolCellForCell) {
  struct Case {
    const char* name;
    int reel;
    int value;
    int row;
    // Counted on the whole screen, not within the window: the nine-cell bar starts at 29 on reel 2
    // and at 53 on reel 4, 12 columns a reel.
    int col;
    std::string text;
    int fg;
  };
  const std::string b = "\xDB";
  const Case cases[] = {
      {"cherry stalk", 1, 1, 7, 21, b, 2},
      {"cherry body", 1, 1, 9, 18, std::string(7, '\xDB'), 4},
      {"cherry label", 1, 1, 12, 18, "Cherry", 4},
      {"lemon label", 2, 6, 12, 31, "Lemon", 14},
      {"jackpot top", 3, 20, 7, 41, "Jack Pot!", 5},
      {"jackpot dollars", 3, 9, 10, 41, "$       $", 10},
      {"single bar", 4, 10, 9, 53, std::string(9, '\xDB'), 8},
      {"bar label", 4, 16, 12, 56, "BAR", 8},
      {"triple bar bottom", 2, 15, 11, 29, std::string(9, '\xDB'), 8},
      {"grape top", 1, 19, 8, 18, std::string(7, '\xDB'), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TestDoor t;
    coinfever::DrawReel(t.door, c.reel, c.value);
    // Text takes an inclusive last column, so "Cherry" at 18 ends at 23.
    const int last = c.col + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(t.screen().Text(c.row, c.col, last), c.text);
    // The background is colour 7 in the high bits: red 4 gives 4 + 112 = 116. Only the first
    // cell's attribute is compared.
    EXPECT_EQ(t.screen().at(c.row, c.col).attr, c.fg + 16 * 7);
  }
}

TEST(DrawReel, RingsOnceForEachJackPotSymbol) {
  testing_support::TestDoor t;
  for (int reel = 1; reel <= 4; ++reel) {
    // Alternates 20 and 9 so that both JackPot values must ring.
    coinfever::DrawReel(t.door, reel, reel % 2 == 0 ? 9 : 20);
  }
  // A bell leaves no mark on the screen, so it is counted in the bytes sent.
  const std::string& sent = t.line().sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 4);
}

TEST(DrawReel, LeavesTheRestOfTheWindowAlone) {
  testing_support::TestDoor t;
  coinfever::DrawReel(t.door, 1, 11);  // single bar: row 9 and the label only
  for (int row : {7, 8, 10, 11}) {
    EXPECT_EQ(t.screen().Text(row, 16, 26), std::string(11, ' ')) << row;
  }
}

}  // namespace
