// Whole sessions after start-up, on the fake platform, with the caller's keys scripted and the
// reels chosen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/game_fixture.h"
#include "support/terminal_keys.h"

namespace {

using testing_support::GameDoor;
using Lines = std::vector<std::string>;

const std::string kEsc = "\x1b";
// The five lines of stats.dat in order: plays, coins paid out, coins put in, wins, losses. A bet
// of 5 that wins 5 turns them into 1, 10, 10, 2, 1.
const std::string kFreshStats = "0\r\n5\r\n5\r\n1\r\n1\r\n";
// Enter at the two introduction screens.
const std::string kIntro = "\r\r";

// The exact bytes of one positioned, coloured write. A match therefore proves place, colour and
// text together, and that nothing was sent in between.
std::string At(int row, int col, const std::string& sgr, const std::string& text) {
  return kEsc + "[" + std::to_string(row) + ";" + std::to_string(col) + "f" + kEsc + sgr + text;
}

TEST(Session, NewPlayerPullsAndQuits) {
  GameDoor t;
  // Keys 1, 2 and 3 bet 1, 5 and 10 coins. A win adds the payout without first taking the bet off,
  // so the 500 coins at the start become 505.
  t.reels->Give({3, 7, 7, 7});  // a cherry on reel 1: the bet back once
  EXPECT_EQ(t.Play(kIntro + "2" + "q" + "y" + "\r"), "EndDoor Y");

  EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", "\"JOHN DOE\",\"12-23-2026\",505"}));
  EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "10", "10", "2", "1"}));
  EXPECT_EQ(t.Lines("cfever.log"), (Lines{"JOHN DOE entered door at 12:00:00 on 12-23-2026"}));
  EXPECT_EQ(t.Lines("cfhigh.dat"), (Lines{"\"JOHN DOE\",505,\"12-23-2026\""}));
  EXPECT_EQ(t.fake->fakeProcess().commands, (std::vector<Lines>{{"extra", "bull"}}));

  EXPECT_TRUE(t.Sent(At(21, 62, "[1;34;40m", " 7 days!")));
  EXPECT_TRUE(t.Sent(At(14, 34, "[1;33;40m", " 5")));  // the payout
  // The jackpot shown before the pull: the base of 1000 plus a fifth of the 5 coins put in, 1000 +
  // 1.
  EXPECT_TRUE(t.Sent(At(5, 44, "[1;31;40m", " 1001")));
  EXPECT_TRUE(t.Sent("Your final score is $ 505"));
  EXPECT_TRUE(t.Sent("A NEW HIGH SCORE!! CONGRATULATIONS!!"));
  EXPECT_TRUE(t.Sent("[highbull.dat]"));
  // One draw for each of the four reels, so exactly one pull was played.
  EXPECT_EQ(t.reels->draws(), 4);
  EXPECT_GE(t.reels->seeds(), 1);
}

// Moves on by one character after each match, so overlapping matches count separately.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Session, MenuKeysRedrawTheMainScreenOrAreIgnored) {
  struct Case {
    const char* name;
    std::string keys;
    std::string shown;
    int mainScreens;  // each drawing re-seeds the reels
    int cycles;       // each menu cycle rewrites the scoreboard
  };
  // Start-up draws the main screen once. A key that leads to another screen and back, or asks for
  // a redraw, makes it two; an ignored key leaves both counters at 1.
  const Case cases[] = {
      {"help, lower case", "h\r", "[cfhelp.dat]", 2, 2},
      {"payoffs, lower case", "p\r", "[payoff.dat]", 2, 2},
      {"statistics, lower case", "s\r", "[cf4.dat]", 2, 2},
      {"redraw, lower case", "r", "", 2, 2},
      {"redraw, upper case", "R", "", 2, 2},
      {"a key not in the table", "x", "", 1, 1},
      {"Enter alone", "\r", "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    // The answer n after q ends the session at once, whereas y needs one more Enter.
    EXPECT_EQ(t.Play(kIntro + c.keys + "qn"), "EndDoor Y");
    if (!c.shown.empty()) {
      EXPECT_TRUE(t.Sent(c.shown));
    }
    EXPECT_EQ(t.reels->seeds(), c.mainScreens);
    EXPECT_EQ(Count(t.line().sent(), "[cf1.dat]"), static_cast<std::size_t>(c.mainScreens));
    // Two writes that come once per menu cycle stand for the cycle itself: the 0 at row 10, column
    // 68, and the thirteen blanks that clear the jackpot field at row 5, column 44.
    EXPECT_EQ(Count(t.line().sent(), At(10, 68, "[1;31;40m", " 0")),
              static_cast<std::size_t>(c.cycles));
    EXPECT_EQ(Count(t.line().sent(), At(5, 44, "[1;31;40m", std::string(13, ' '))),
              static_cast<std::size_t>(c.cycles));
    EXPECT_EQ(t.Lines("cfplayer.dat")[1], "\"JOHN DOE\",\"12-23-2026\",500");
  }
}

// Special keys arrive as several bytes, and some of those are menu keys by themselves: a Home key
// sent as ESC [ 1 ~ contains the 1 that pulls the handle. The sequence has to be swallowed as a
// whole.
TEST(Session, TerminalKeysAtTheMainMenuChangeNothing) {
  // The same session without the key: the caller sees exactly what it shows, and the game
  // files end up the same.
  GameDoor plain;
  ASSERT_EQ(plain.Play(kIntro + "qn"), "EndDoor Y");
  for (const testing_support::TerminalKey& key : testing_support::TerminalKeys()) {
    SCOPED_TRACE(key.name);
    GameDoor t;
    EXPECT_EQ(t.Play(kIntro + key.bytes + "qn"), "EndDoor Y");
    EXPECT_EQ(t.reels->draws(), 0);  // no pull
    // Compares the whole byte stream, so even an extra redraw or a stray cursor move would fail.
    EXPECT_EQ(t.line().sent(), plain.line().sent());
    for (const char* file : {"cfplayer.dat", "stats.dat", "cfhigh.dat"}) {
      EXPECT_EQ(t.Lines(file), plain.Lines(file)) << file;
    }
  }
}

// Calls the game's steps directly instead of playing a session, so that balance, bet and jackpot
// base can take values that the menu alone would not reach in one pull.
TEST(Session, PullSettlesTheBetAndThePayoutField) {
  struct Case {
    const char* name;
    std::string jackpotBase;
    std::int32_t balance;
    float bet;
    coinfever::Reels reels;
    std::string payoutField;  // row 14, columns 34 to 48
    std::int32_t balanceAfter;
    std::int32_t won, lost;
  };
  // A win adds the payout, 500 + 450 = 950, and a loss takes the bet, 500 - 5 = 495. The balance
  // does not limit the bet: 3 - 10 leaves -7.
  const Case cases[] = {
      {"a cherry pays the bet once",
       "1000",
       500,
       5,
       {3, 7, 7, 7},
       " 5" + std::string(13, ' '),
       505,
       5,
       0},
      {"three double bars",
       "1000",
       500,
       10,
       {13, 14, 13, 3},
       " 450" + std::string(11, ' '),
       950,
       450,
       0},
      {"a loss leaves the field blank",
       "1000",
       500,
       5,
       {7, 18, 18, 18},
       std::string(15, ' '),
       495,
       0,
       5},
      {"a bet above the balance is played",
       "1000",
       3,
       10,
       {18, 3, 3, 3},
       std::string(15, ' '),
       -7,
       0,
       10},
      // floor(5 / 5) + 20000000: an odd amount no single-precision float holds.
      {"a jackpot pays its exact amount",
       "20000000",
       500,
       1,
       {9, 20, 9, 20},
       " 20000001" + std::string(6, ' '),
       20000501,
       20000001,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.Settings(c.jackpotBase, "10", "500");
    t.reels->Give(c.reels);
    // Run returns an empty text when the steps end without leaving the door, so any exit or error
    // on the way fails here.
    EXPECT_EQ(t.Run([&] {
      t.game->ReadSysopConfig();
      t.game->log().OpenActivityLog("JOHN DOE");
      t.game->LoadStats();
      t.game->play().balance = c.balance;
      t.game->play().pullsLeft = 3;
      t.game->DrawMainScreen();
      t.game->RefreshScoreboard();
      // What the previous pull paid.
      t.door.ShowText(std::string(15, '9'), 14, 0, 0, 0, 14, 34, 0, 0, 0);
      t.game->play().bet = c.bet;
      t.game->PullHandle();
    }),
              "");
    // The field held fifteen 9s before the pull. A payout of 5 that did not clear the rest would
    // read as " 5" followed by thirteen 9s.
    EXPECT_EQ(t.screen().Text(14, 34, 48), c.payoutField);
    EXPECT_EQ(t.screen().Text(9, 5, 9), " 2   ");
    const coinfever::PlayState& p = t.game->play();
    EXPECT_EQ(p.balance, c.balanceAfter);
    EXPECT_EQ(p.coinsWon, c.won);
    EXPECT_EQ(p.coinsLost, c.lost);
    // The statistics start with 5 coins put in, and the bet is added on a win and a loss alike.
    EXPECT_EQ(t.game->stats().coinsPutIn, 5 + static_cast<std::int32_t>(c.bet));
    // The balance on the screen is checked only after another refresh of the scoreboard; the
    // checks of the play state above do not depend on it.
    t.Run([&] { t.game->RefreshScoreboard(); });
    const std::string balance = coinfever::NumberText(c.balanceAfter);
    // Padded to the full fifteen columns, so digits left from a longer balance would show up.
    EXPECT_EQ(t.screen().Text(16, 40, 54), balance + std::string(15 - balance.size(), ' '));
  }
}

TEST(Session, ANegativeFinalScoreFollowsTheDollarSign) {
  GameDoor t;
  t.Settings("1000", "10", "3");
  t.reels->Give({18, 3, 3, 3});  // a grape alone loses
  EXPECT_EQ(t.Play(kIntro + "3" + "qn"), "EndDoor Y");
  // The minus takes the column where a positive number has its blank, hence "$-7" here and "$ 505"
  // elsewhere. The balance is 3 - 10.
  EXPECT_TRUE(t.Sent("Your final score is $-7"));
  EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", "\"JOHN DOE\",\"12-23-2026\",-7"}));
}

TEST(Session, PullBlanksTheWindowsWithTwentyFourWrites) {
  GameDoor t;
  t.reels->Give({18, 3, 3, 3});  // a grape alone loses
  t.Play(kIntro + "3" + "q" + "n");
  const std::string& sent = t.line().sent();
  // Starts with the colour sequence, so a longer run of blanks in one write counts once. The count
  // covers the whole session: any other screen that wrote eleven blanks in this colour would
  // change it.
  const std::string blanks = kEsc + "[1;31;47m" + std::string(11, ' ');
  std::size_t count = 0;
  for (std::size_t at = sent.find(blanks); at != std::string::npos;
       at = sent.find(blanks, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 24u);
  EXPECT_EQ(t.Lines("cfplayer.dat")[1], "\"JOHN DOE\",\"12-23-2026\",490");
  // A lost bet of 10 raises coins put in from 5 to 15 and losses from 1 to 2; coins paid out and
  // wins stay.
  EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "5", "15", "1", "2"}));
}

TEST(Session, RefusedCallersLeaveTheFilesAlone) {
  struct Case {
    const char* name;
    std::string roster;
    std::string startingCoins;
    std::string refusal;
    std::string shown;
  };
  // The first caller has both played today and a balance of 0, and the refusal names the day, so
  // the date is checked before the balance. The last caller has no entry and is turned away
  // because the starting coins are 0.
  const Case cases[] = {
      {"played today, even when bankrupt", "1\r\n\"JOHN DOE\",\"12-23-2026\",0\r\n", "500",
       "JOHN DOE tried playing but has already played today!", "[oneplay.dat]"},
      {"stored balance of 0", "1\r\n\"JOHN DOE\",\"12-22-2026\",0\r\n", "500",
       "JOHN DOE tried playing but was BANKRUPT!", At(13, 54, "[1;33;40m", " 7")},
      {"new caller with no starting coins", "0\r\n", "0",
       "JOHN DOE tried playing but was BANKRUPT!", "[bankrupt.dat]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.Settings("1000", "10", c.startingCoins);
    t.dir.Write("cfplayer.dat", c.roster);
    // One Enter is enough, as a refused caller does not reach the introduction screens.
    EXPECT_EQ(t.Play("\r"), "EndDoor Y");
    EXPECT_EQ(t.Lines("cfever.log"),
              (Lines{"JOHN DOE entered door at 12:00:00 on 12-23-2026", c.refusal}));
    EXPECT_TRUE(t.Sent(c.shown));
    EXPECT_FALSE(t.Sent("[cf2.dat]"));
    // Compared byte for byte: a refused newcomer is not added and a known player keeps the old
    // date.
    EXPECT_EQ(t.dir.Read("cfplayer.dat"), c.roster);
    EXPECT_EQ(t.dir.Read("stats.dat"), kFreshStats);
    EXPECT_TRUE(t.fake->fakeProcess().commands.empty());
  }
}

TEST(Session, JackpotLogsSevenLinesAndResetsTheStatistics) {
  struct Case {
    const char* name;
    std::string end;
    std::size_t logLines;
  };
  // One line for the caller's entry and seven for the jackpot make 8. Without further keys the
  // session waits at the menu until it times out, which adds a ninth.
  const Case cases[] = {
      {"session then times out", "", 9},  // the last line tells of the time-out
      {"session then quits", "qn", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.reels->Give({9, 20, 9, 20});
    t.Play(kIntro + "1" + c.end);
    const Lines log = t.Lines("cfever.log");
    ASSERT_EQ(log.size(), c.logLines);
    // Leaves out the entry line. The counters logged are those from before this pull: plays still
    // 0, coins 5 and 5. The payoff is 1000 + 5 / 5.
    EXPECT_EQ(Lines(log.begin() + 1, log.begin() + 8),
              (Lines{
                  "     JOHN DOE hit it BIG! Payoff=  1001 ",
                  "     Resetting the statistics:",
                  "     Plays this round: 0 ",
                  "     Coins paid out: 5 ",
                  "     Coins put in: 5 ",
                  "     Total wins: 1 ",
                  "     Total loss's: 1 ",
              }));
    // The winning pull is counted on top of the reset figures: paid out 5 + 1001, put in 5 + 1,
    // wins 1 + 1.
    EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "1006", "6", "2", "1"}));
    EXPECT_TRUE(t.Sent(At(14, 34, "[1;33;40m", " 1001")));
    // Counts bells over the whole session, so no other step in it may ring one.
    EXPECT_EQ(std::count(t.line().sent().begin(), t.line().sent().end(), '\a'), 4);
  }
}

TEST(Session, JackpotReReadsTheJackpotBase) {
  GameDoor t;
  t.reels->Give({9, 9, 9, 9});
  EXPECT_EQ(t.Run([&] {
    t.game->ReadSysopConfig();
    t.game->log().OpenActivityLog("JOHN DOE");
    t.game->LoadStats();
    t.game->RefreshScoreboard();
    // The sysop edits the first line of sysop.cfg while the caller plays.
    t.dir.Write("sysop.cfg", "40\r\n10\r\n500\r\nx\r\ny\r\n");
    t.game->play().bet = 1;
    t.game->play().pullsLeft = 10;
    // The jackpot falls after the edit of sysop.cfg, so this call is where the new base has to be
    // picked up.
    t.game->PullHandle();
    t.game->RefreshScoreboard();
  }),
            "");
  EXPECT_EQ(t.game->config().jackpotBase, 40);
  EXPECT_EQ(t.game->play().jackpot, 41);  // floor((5 + 1) / 5) + 40
  // The balance started at 0 and was paid the jackpot of the old base, 1000 + 1. The edited base
  // counts only from the next jackpot on.
  EXPECT_EQ(t.game->play().balance, 1001);
}

TEST(Session, PullsPerSessionCountsThePullsAllowed) {
  struct Case {
    const char* name;
    std::string pulls;
    int pullsMade;
    std::string lastPullsLeft;
  };
  // A pull needs at least one whole pull left: 2.5 goes to 1.5 and then to .5, where it stops
  // after two.
  const Case cases[] = {
      {"none", "0", 0, ""},
      {"two and a half", "2.5", 2, At(9, 5, "[1;31;40m", " .5")},
      {"one", "1", 1, At(9, 5, "[1;31;40m", " 0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.Settings("1000", c.pulls, "500");
    for (int i = 0; i < c.pullsMade; ++i) {
      t.reels->Give({7, 18, 18, 18});
    }
    // One more 1 than there are pulls. The extra key draws no reels, and the n after it is enough
    // to end the session without a q.
    EXPECT_EQ(t.Play(kIntro + std::string(static_cast<std::size_t>(c.pullsMade) + 1, '1') + "n"),
              "EndDoor Y");
    EXPECT_EQ(t.reels->draws(), 4 * c.pullsMade);
    // Each losing pull adds one coin put in and one loss; coins paid out and wins stay at 5 and 1.
    EXPECT_EQ(t.Lines("stats.dat"), (Lines{"1", "5", std::to_string(5 + c.pullsMade), "1",
                                           std::to_string(1 + c.pullsMade)}));
    EXPECT_EQ(t.Lines("cfplayer.dat")[1],
              "\"JOHN DOE\",\"12-23-2026\"," + std::to_string(500 - c.pullsMade));
    if (!c.lastPullsLeft.empty()) {
      EXPECT_TRUE(t.Sent(c.lastPullsLeft));
    }
  }
}

TEST(Session, PullsLeftLeaveNoDigitBehind) {
  struct Case {
    const char* name;
    std::string pulls;
    std::string field;  // row 9 from column 5, after one pull
  };
  // The number gets shorter with the pull: " 9" written over " 10" without clearing would leave "
  // 90". The field is at least seven columns wide and grows for a longer number, to eight for
  // 999999 and its blank.
  const Case cases[] = {
      {"ten", "10", " 9     "},
      {"ten thousand", "10000", " 9999  "},
      {"a million", "1000000", " 999999 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.Settings("1000", c.pulls, "500");
    t.reels->Give({7, 18, 18, 18});
    EXPECT_EQ(t.Run([&] {
      t.game->ReadSysopConfig();
      t.game->log().OpenActivityLog("JOHN DOE");
      t.game->play().pullsLeft = t.game->config().pullsPerSession;
      t.game->play().bet = 1;
      t.game->DrawMainScreen();
      t.game->PullHandle();
    }),
              "");
    // Reads exactly as many columns as expected, counted from column 5: seven characters end at
    // column 11.
    EXPECT_EQ(t.screen().Text(9, 5, 4 + static_cast<int>(c.field.size())), c.field);
  }
}

TEST(Session, StatisticsScreenShowsTheCounters) {
  struct Case {
    const char* name;
    std::string stats;
    Lines shown;  // rows 12, 14, 15, 17, 18 and 20
  };
  // The screen shows coins put in above coins paid out, the reverse of the file, so 30 and 40
  // change places. The last row is the share of wins in percent with the fraction dropped: 2 of 3
  // gives 66. Without wins or losses it is 0, not a division by zero.
  const Case cases[] = {
      {"fresh", kFreshStats, {" 0", " 5", " 5", " 1", " 1", " 50"}},
      {"two wins and a loss",
       "7\r\n30\r\n40\r\n2\r\n1\r\n",
       {" 7", " 40", " 30", " 2", " 1", " 66"}},
      {"no pulls at all", "0\r\n0\r\n0\r\n0\r\n0\r\n", {" 0", " 0", " 0", " 0", " 0", " 0"}},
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
    EXPECT_TRUE(t.Sent("[cf4.dat]"));
    const int rows[] = {12, 14, 15, 17, 18, 20};
    for (std::size_t i = 0; i < 6; ++i) {
      // The last column of the number itself. One more is read to prove that a blank follows and
      // no old digit.
      const int last = 49 + static_cast<int>(c.shown[i].size());
      EXPECT_EQ(t.screen().Text(rows[i], 50, last + 1), c.shown[i] + " ") << rows[i];
      // Column 50 holds the sign's blank, so 51 is the first digit. Attribute 14 is yellow on
      // black.
      EXPECT_EQ(t.screen().at(rows[i], 51).attr, 14) << rows[i];
    }
  }
}

TEST(Session, ANameWithADoubleQuoteReadsBackAsTheSameEntry) {
  GameDoor t;
  t.door.session.UserName = "JO \"ACE\" SMITH, JR";
  EXPECT_EQ(t.Play(kIntro + "qn"), "EndDoor Y");
  EXPECT_EQ(t.Lines("cfplayer.dat"), (Lines{"1", "\"JO 'ACE' SMITH, JR\",\"12-23-2026\",500"}));
  EXPECT_EQ(t.Lines("cfhigh.dat"), (Lines{"\"JO 'ACE' SMITH, JR\",500,\"12-23-2026\""}));

  // A second door on the file the first one wrote, on the same day. The refusal proves that the
  // quoted name was matched with its stored form; otherwise the caller would have played as a new
  // player. The log keeps the double quotes, while the data files hold single ones.
  GameDoor again;
  again.door.session.UserName = t.door.session.UserName;
  again.dir.Write("cfplayer.dat", t.dir.Read("cfplayer.dat"));
  EXPECT_EQ(again.Play("\r"), "EndDoor Y");
  EXPECT_EQ(again.Lines("cfever.log")[1],
            "JO \"ACE\" SMITH, JR tried playing but has already played today!");
}

TEST(Session, ANameWithControlCharactersIsStoredAndLoggedCleanAndFoundAgain) {
  const std::string raw = "\x1b]52;c;QQ==\aBAD\rGUY\x01\x8e";
  // The escape, the bell and the 0x01 byte each become a question mark, the CR a blank, and the
  // glyph 0x8e stays.
  const std::string clean = "?]52;c;QQ==?BAD GUY?\x8e";
  struct Case {
    const char* name;
    std::string roster;  // before the first session
  };
  // The second entry still holds the control characters. It has to be recognised as the same
  // caller and rewritten in the clean form, without a second entry next to it.
  const Case cases[] = {
      {"a new player", "0\r\n"},
      // As names were stored before: only line breaks replaced.
      {"an entry stored raw before",
       "1\r\n\"\x1b]52;c;QQ==\aBAD GUY\x01\x8e\",\"12-20-2026\",700\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.door.session.UserName = raw;
    t.dir.Write("cfplayer.dat", c.roster);
    t.reels->Give({7, 18, 18, 18});  // a lemon alone loses
    EXPECT_EQ(t.Play(kIntro + "1qn"), "EndDoor Y");
    // A new player starts with 500 and the known one with 700; both lose a bet of 1.
    const std::int32_t balance = c.roster == "0\r\n" ? 499 : 699;
    EXPECT_EQ(t.Lines("cfever.log"), (Lines{clean + " entered door at 12:00:00 on 12-23-2026"}));
    EXPECT_EQ(t.Lines("cfplayer.dat"),
              (Lines{"1", "\"" + clean + "\",\"12-23-2026\"," + std::to_string(balance)}));
    EXPECT_EQ(t.Lines("cfhigh.dat"),
              (Lines{"\"" + clean + "\"," + std::to_string(balance) + ",\"12-23-2026\""}));

    // The next day the same caller plays on from the same entry.
    GameDoor next;
    // Clock and maintenance date move on together. With the older date in maint.dat this call
    // would be the first of a later day and would run the daily maintenance.
    next.clock().Set(2026, 12, 24, 12, 0);
    next.dir.Write("maint.dat", "\"12-24-2026\"\r\n");
    next.door.session.UserName = raw;
    next.dir.Write("cfplayer.dat", t.dir.Read("cfplayer.dat"));
    EXPECT_EQ(next.Play(kIntro + "qn"), "EndDoor Y");
    EXPECT_EQ(next.Lines("cfplayer.dat"),
              (Lines{"1", "\"" + clean + "\",\"12-24-2026\"," + std::to_string(balance)}));
  }
}

// Saving has to take in what the file holds at that moment. Written from the roster loaded at the
// start, the file would lose BOB.
TEST(Session, SaveRosterKeepsPlayersOtherNodesSaved) {
  GameDoor t;
  t.dir.Write("cfplayer.dat", "1\r\n\"ANN\",\"12-20-2026\",700\r\n");
  EXPECT_EQ(t.Run([&] {
    t.game->LoadRoster();
    // Another node saves a player while this caller plays.
    t.dir.Write("cfplayer.dat", "2\r\n\"ANN\",\"12-20-2026\",700\r\n\"BOB\",\"12-23-2026\",40\r\n");
    t.game->play().balance = 90;
    t.game->RecordSession();
  }),
            "");
  // Sorted by balance, 700, 90, 40, so the caller ends up between the two players from the file.
  EXPECT_EQ(t.Lines("cfplayer.dat"),
            (Lines{"3", "\"ANN\",\"12-20-2026\",700", "\"JOHN DOE\",\"12-23-2026\",90",
                   "\"BOB\",\"12-23-2026\",40"}));
}

TEST(Session, AGameFileThatCannotBeReadStopsThroughTheErrorPath) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;  // empty: the file is removed
    std::string how;
  };
  // Code 53 stands for a file that is not there, 13 for a word in a number's place and 62 for data
  // that ends too early.
  const Case cases[] = {
      {"stats.dat missing", "stats.dat", "", "error 53"},
      {"sysop.cfg with a word for a number", "sysop.cfg", "lots\r\n10\r\n500\r\nx\r\ny\r\n",
       "error 13"},
      {"cfplayer.dat with an entry cut short", "cfplayer.dat", "1\r\n\"A\",\"x\"\r\n", "error 62"},
      {"cfday.dat missing", "cfday.dat", "", "error 53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    if (c.content.empty()) {
      // Removes the file the fixture set up, so that the game meets a missing file and not an
      // empty one.
      std::remove((t.dir.path() + "/" + c.file).c_str());
    } else {
      t.dir.Write(c.file, c.content);
    }
    EXPECT_EQ(t.Play(kIntro + "qn"), c.how);
    EXPECT_TRUE(t.dir.Exists("LINTEL.ERR"));
    // The failed start must leave the statistics as they were. A missing stats.dat reads as empty
    // text here, which also shows that none was created.
    EXPECT_EQ(t.dir.Read("stats.dat"), c.file == "stats.dat" ? "" : kFreshStats);
  }
}

TEST(Session, AMiscountedRosterKeepsEveryPlayerAndIsWrittenWithTheRightCount) {
  struct Case {
    const char* name;
    std::string lastPlayed;  // JOHN DOE's entry, among four others
    std::string how;
    std::size_t after;  // entries in the file after the session
  };
  // The correction does not depend on playing: a caller refused for the day also leaves the file
  // with the right count.
  const Case cases[] = {
      {"a session played", "12-01-2026", "EndDoor Y", 5},
      {"a caller refused: played today", "12-23-2026", "EndDoor Y", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.dir.Write("cfplayer.dat",
                "2\r\n\"P1\",\"12-01-2026\",100\r\n\"P2\",\"12-01-2026\",200\r\n"
                "\"JOHN DOE\",\"" +
                    c.lastPlayed +
                    "\",300\r\n\"P4\",\"12-01-2026\",400\r\n"
                    "\"P5\",\"12-01-2026\",500\r\n");
    EXPECT_EQ(t.Play(kIntro + "qn"), c.how);
    const Lines roster = t.Lines("cfplayer.dat");
    // One line more than the entries, for the count at the top.
    ASSERT_EQ(roster.size(), c.after + 1);
    EXPECT_EQ(roster[0], std::to_string(c.after));
    for (const char* name : {"\"P1\"", "\"P2\"", "\"JOHN DOE\"", "\"P4\"", "\"P5\""}) {
      // rfind with position 0 matches only at the start of the line, where the quoted name stands.
      EXPECT_NE(std::find_if(roster.begin(), roster.end(),
                             [&](const std::string& l) { return l.rfind(name, 0) == 0; }),
                roster.end())
          << name;
    }
    const std::string log = t.dir.Read("lintel.log");
    EXPECT_NE(log.find("game file " + t.dir.path() +
                       "/cfplayer.dat: the count line says 2 but 5 entries follow; all 5 are "
                       "kept, the count is written back as 5"),
              std::string::npos)
        << log;
  }
}

// Opening a FIFO for reading can wait for a writer that does not come, and /dev/zero has no end.
// Either would hang the door, so the kind of file has to be checked before its content is read.
TEST(Session, AFifoOrADeviceInPlaceOfAGameFileIsRefused) {
  for (const char* file : {"cfplayer.dat", "sysop.cfg", "stats.dat", "cfhigh.dat"}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(file) + (fifo ? " as a FIFO" : " as /dev/zero"));
      GameDoor t;
      const std::string path = t.dir.path() + "/" + file;
      // mkfifo and symlink both fail when the name exists, so the regular file goes first.
      std::remove(path.c_str());
      ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0644) : ::symlink("/dev/zero", path.c_str()), 0);
      EXPECT_EQ(t.Play(kIntro + "qn"), "error 75");
      // The report has to begin with this text, not just contain it.
      EXPECT_EQ(t.dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  75 ", 0), 0u);
    }
  }
}

TEST(MaintenanceGate, RunsOnTheFirstCallOfALaterDay) {
  struct Case {
    const char* name;
    std::string maint;
    int year, month, day;
    bool runs;
  };
  // Maintenance runs when the stored date lies before the clock's date or is empty. The new year
  // case needs a comparison as dates, since the text 12-31-2026 sorts after 01-01-2027. A date in
  // the future holds it back.
  const Case cases[] = {
      {"yesterday", "\"12-22-2026\"", 2026, 12, 23, true},
      {"today", "12-23-2026", 2026, 12, 23, false},
      {"new year", "\"12-31-2026\"", 2027, 1, 1, true},
      {"a date in the future", "\"12-24-2026\"", 2026, 12, 23, false},
      {"empty", "", 2026, 12, 23, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.clock().Set(c.year, c.month, c.day, 9, 0);
    t.dir.Write("maint.dat", c.maint + "\r\n");
    // Waits in the input for the case where maintenance runs and stops for an Enter; the other
    // cases leave it unread.
    t.line().Feed("\r");
    EXPECT_EQ(t.Run([&] { t.game->RunDailyMaintenance(); }), "");
    const auto& commands = t.fake->fakeProcess().commands;
    EXPECT_EQ(commands.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(t.Sent("Ahhh, the first player of the day!"), c.runs);
    if (c.runs) {
      EXPECT_EQ(commands[0], (Lines{"extra", "maint"}));
      EXPECT_TRUE(t.Sent("-- RUNNING MAINTENANCE --"));
      EXPECT_TRUE(t.Sent("-- MAINTENANCE COMPLETE --"));
      // Sent looks at everything that went out, the screen only at what is left. The closing
      // message must still stand on row 9 at the end.
      EXPECT_NE(t.screen().Text(9).find("-- MAINTENANCE COMPLETE --"), std::string::npos);
    }
  }
}

}  // namespace

TEST(Session, BulletinsRewrittenOnlyWhenWhatTheyShowChanged) {
  // Builds a roster of players with 1000 coins each, with JOHN DOE last if his coins are above 0.
  // The count line includes him, so no correction of the count comes into play.
  auto roster = [](int others, int johnCoins) {
    std::string text = std::to_string(others + (johnCoins > 0 ? 1 : 0)) + "\r\n";
    for (int i = 0; i < others; ++i) {
      text += "\"PLAYER " + std::to_string(i) + "\",\"12-22-2026\",1000\r\n";
    }
    if (johnCoins > 0) {
      text += "\"JOHN DOE\",\"12-22-2026\"," + std::to_string(johnCoins) + "\r\n";
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string roster;
    std::string high;
    bool rewritten;
  };
  const std::string unbeaten = "\"SOMEONE\",99999,\"12-01-2026\"\r\n";
  // A new JOHN DOE ends at 500 - 10 = 490, below all the others: behind ten of them he is eleventh
  // and unseen, behind nine he is tenth. With 600 he keeps his place but shows 590. In the last
  // case he is outside the ten, yet 490 beats the high score of 5.
  const Case cases[] = {
      {"below the tenth place", roster(10, 0), unbeaten, false},
      {"into the tenth place", roster(9, 0), unbeaten, true},
      {"a balance in the top ten changes", roster(9, 600), unbeaten, true},
      {"below the top ten, but a new high score", roster(10, 0), "\"SOMEONE\",5,\"12-01-2026\"\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDoor t;
    t.dir.Write("cfplayer.dat", c.roster);
    t.dir.Write("cfhigh.dat", c.high);
    t.reels->Give({18, 3, 3, 3});  // a grape alone loses the bet of 10
    EXPECT_EQ(t.Play(kIntro + "3" + "qn"), "EndDoor Y");
    const Lines stored = t.Lines("cfplayer.dat");
    // Shows that the session was saved in all four cases, also where the bulletins stay as they
    // are.
    EXPECT_NE(
        std::find(stored.begin(), stored.end(),
                  c.roster.find("JOHN") == std::string::npos ? "\"JOHN DOE\",\"12-23-2026\",490"
                                                             : "\"JOHN DOE\",\"12-23-2026\",590"),
        stored.end());
    const std::vector<Lines> bull{{"extra", "bull"}};
    // Either one run of the bulletin command or no command at all, so a second run would fail as
    // well.
    EXPECT_EQ(t.fake->fakeProcess().commands, c.rewritten ? bull : std::vector<Lines>{});
  }
}
