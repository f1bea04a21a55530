// The closing steps and the statistics screen on the fake platform: the high-score check, the
// top-ten offer and the win percentage of hand-made counters.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace {

using testing_support::GameDoor;
using Lines = std::vector<std::string>;

TEST(HighScoreCheck, OnlyABalanceAboveTheRecordReplacesIt) {
  struct Case {
    const char* name;
    int balance;
    bool record;
  };
  const Case cases[] = {
      {"equal to the record", 5000, false},
      {"one coin above", 5001, true},
      {"below", 4999, false},
  };
  // The exact file text, line end included, so the cases that set no record can compare the file
  // byte for byte.
  const std::string old = "\"OLD TIMER\",5000,\"01-01-2020\"\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.dir.Write("cfhigh.dat", old);
    // Queued before the run, because the top-ten question comes up inside FinishSession and would
    // otherwise wait for a key.
    t.line().Feed("n");
    EXPECT_EQ(t.Run([&] {
      t.game->play().balance = c.balance;
      t.game->FinishSession();
    }),
              "EndDoor Y");
    // The local screen and the caller's stream are checked apart, so a message reaching just one
    // of them fails.
    const bool shown =
        t.screen().Text(4).find("A NEW HIGH SCORE!! CONGRATULATIONS!!") != std::string::npos;
    EXPECT_EQ(shown, c.record);
    EXPECT_EQ(t.Sent("A NEW HIGH SCORE"), c.record);
    if (c.record) {
      EXPECT_EQ(t.Lines("cfhigh.dat"),
                (Lines{"\"JOHN DOE\"," + std::to_string(c.balance) + ",\"12-23-2026\""}));
      EXPECT_EQ(t.screen().at(4, 40).attr, 10);
    } else {
      EXPECT_EQ(t.dir.Read("cfhigh.dat"), old);
    }
  }
}

TEST(TopTenOffer, OnlyYesInEitherCaseShowsTheList) {
  struct Case {
    const char* name;
    std::string keys;  // empty: no key for 120 seconds
    bool shown;
  };
  const Case cases[] = {
      {"lower-case y", "y", true}, {"upper-case Y", "Y", true}, {"N", "N", false},
      {"another key", "x", false}, {"no key", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    // The empty case feeds not even the Enter, so the question has to run into its time-out.
    if (!c.keys.empty()) {
      t.line().Feed(c.keys + "\r");
    }
    const double start = t.SecondsSinceMidnight();
    // Each answer, and the time-out too, ends the door the same way; the highbull.dat marker in
    // the output tells them apart.
    EXPECT_EQ(t.Run([&] { t.game->OfferTopTen(); }), "EndDoor Y");
    EXPECT_EQ(t.Sent("[highbull.dat]"), c.shown);
    EXPECT_TRUE(t.Sent("Want to see the TOP TEN?"));
    EXPECT_TRUE(t.Sent("Enter (Y/N) -->"));
    if (c.keys.empty()) {
      EXPECT_NEAR(t.SecondsSinceMidnight() - start, 120, 1);
    }
  }
}

TEST(StatisticsScreen, WinPercentageIsRoundedDown) {
  struct Case {
    const char* name;
    std::string stats;
    std::string percent;
  };
  // The last two counters are wins and losses: 1 of 3 pulls is 33.3, shown as 33 after a blank for
  // the sign; -1 of 3 is -33.3, and rounding down gives -34 where cutting off the fraction would
  // give -33.
  const Case cases[] = {
      {"one in three", "0\r\n5\r\n5\r\n1\r\n2\r\n", " 33"},
      {"a negative quotient of a hand-made file", "0\r\n5\r\n5\r\n-1\r\n4\r\n", "-34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.dir.Write("stats.dat", c.stats);
    t.line().Feed("\r");
    EXPECT_EQ(t.Run([&] {
      t.game->LoadStats();
      t.game->ShowStatistics();
    }),
              "");
    // The end column is inclusive: three characters from column 50 end at 52.
    EXPECT_EQ(t.screen().Text(20, 50, 49 + static_cast<int>(c.percent.size())), c.percent);
  }
}

}  // namespace
