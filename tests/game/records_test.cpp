/*
 * Checks how the game's records turn into file text and back, and in which order players stand by
 * balance. Text goes through a Parse function whose result holds either a value or an error code,
 * with 0 for success. Round trips build the text with the matching Format function, so a change to
 * one side of a format shows up against the other. The sort is compared with a separate selection
 * sort, because the places of tied players are part of the expected result. All of it works on
 * strings in memory, without a game file on disk.
 */
#include "game/records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/error_code.h"
#include "support/selection_sort.h"

namespace {

using namespace coinfever;
namespace err = lintel::platform::err;

// Gives all entries the same date, so that only name and balance tell them apart.
PlayerRoster Roster(std::initializer_list<std::pair<const char*, int>> entries) {
  PlayerRoster r;
  for (auto [name, coins] : entries) {
    r.entries.push_back({name, "01-01-2026", coins});
  }
  return r;
}

// Flattens a roster to text such as "C7 B5 A5 ", so one comparison checks every place and a
// failure prints the whole order. A blank follows each entry, the last one included.
std::string Order(const PlayerRoster& r) {
  std::string out;
  for (const RosterEntry& e : r.entries) {
    out += e.name + std::to_string(e.coins) + " ";
  }
  return out;
}

// In the first case the pass for place one finds C7 and swaps it with A5, which lands behind B5;
// the next pass leaves the tie alone. The result is C7 B5 A5, where a stable sort would give C7 A5
// B5.
TEST(SortRoster, IsTheSelectionSortNotAStableOne) {
  struct Case {
    const char* name;
    PlayerRoster in;
    std::string out;
  };
  const Case cases[] = {
      {"equal balances change places", Roster({{"A", 5}, {"B", 5}, {"C", 7}}), "C7 B5 A5 "},
      {"already sorted stays", Roster({{"A", 7}, {"B", 5}, {"C", 5}}), "A7 B5 C5 "},
      {"negative balances last", Roster({{"A", -3}, {"B", 0}, {"C", 12}, {"D", 1}}),
       "C12 D1 B0 A-3 "},
      {"empty", Roster({}), ""},
  };
  // Taken by value because SortRoster works in place and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    SortRoster(c.in);
    EXPECT_EQ(Order(c.in), c.out);
  }
}

TEST(SortRoster, GivesTheSelectionSortsOrderOnRandomRostersWithManyTies) {
  // The fixed seed gives the same rosters on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(20261223);
  const std::size_t sizes[] = {0, 1, 2, 3, 5, 8, 17, 64, 100, 257, 1000, 4096};
  for (std::size_t size : sizes) {
    // Few distinct balances make long runs of ties; wide ones make few, negatives included.
    for (int spread : {1, 2, 3, 10, 1000000}) {
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("size " + std::to_string(size) + ", spread " + std::to_string(spread) +
                     ", round " + std::to_string(round));
        // The division cuts toward zero: a spread of 1 gives 0 to 1, 3 gives -1 to 3 and 10 gives
        // -3 to 10. Negative balances therefore start at a spread of 3.
        std::uniform_int_distribution<int> coins(-spread / 3, spread);
        PlayerRoster r;
        for (std::size_t i = 0; i < size; ++i) {
          // Numbered names keep tied entries distinct. Without them a wrong order among ties would
          // compare as equal.
          r.entries.push_back({"P" + std::to_string(i), "01-01-2026", coins(rng)});
        }
        std::vector<RosterEntry> expected = r.entries;
        testing_support::SelectionSort(expected);
        // Called while the roster is still unsorted. After SortRoster the first ten would already
        // be in place and the check would show nothing.
        const std::vector<RosterEntry> topTen = FirstInSortedOrder(r, 10);
        SortRoster(r);
        ASSERT_EQ(r.entries, expected);
        // The short list has to equal the start of the full order, ties included. A roster of
        // fewer than ten keeps its own size.
        expected.resize(std::min<std::size_t>(size, 10));
        ASSERT_EQ(topTen, expected);
      }
    }
  }
}

TEST(RosterFile, WritesTheWriteStyleAndReadsItBack) {
  PlayerRoster r;
  r.entries = {{"PLAYER ONE", "12-23-2026", 1250},
               {"SMITH, JOHN", "01-02-2026", -20},
               {"JO\"E", "12-23-2026", 0}};
  const std::string text = FormatRoster(r);
  // A count line, then per player a quoted name, a quoted date and a bare number, with CR LF ends.
  // The quotes let SMITH, JOHN keep the comma, and a double quote inside a name becomes a single
  // one, since it would end the field early.
  EXPECT_EQ(text,
            "3\r\n\"PLAYER ONE\",\"12-23-2026\",1250\r\n\"SMITH, JOHN\",\"01-02-2026\",-20\r\n"
            "\"JO'E\",\"12-23-2026\",0\r\n");
  auto back = ParseRoster(text);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->entries.size(), 3u);
  EXPECT_EQ(back->entries[1], r.entries[1]);
  // This name is changed when written, so it is compared with its stored form and not with the
  // entry that went in.
  EXPECT_EQ(back->entries[2].name, StoredName("JO\"E"));
}

TEST(RosterFile, ANameThatWouldBreakTheFileIsStoredSoItReadsBack) {
  struct Case {
    const char* name;
    std::string callerName;
    std::string stored;
  };
  // Each CR or LF turns into one blank, so CR LF gives two. Other control characters and DEL
  // become question marks, while bytes from 0x80 up stay. The escape case gives its length, 10,
  // because a plain literal would end at the NUL. The glyph literals are split so that the E is
  // not read as another hex digit.
  const Case cases[] = {
      {"double quote", "JO\"E", "JO'E"},
      {"lone CR", "JO\rE", "JO E"},
      {"lone LF", "JO\nE", "JO E"},
      {"CR LF", "JO\r\nE", "JO  E"},
      {"escape sequence, bell, NUL and DEL", std::string("\x1b[2JJO\aE\0\x7f", 10), "?[2JJO?E??"},
      {"blanks around it (DORINFO1.DEF with an empty last name)", " JOHNNY CALLER ",
       "JOHNNY CALLER"},
      {"CP437 glyphs stay",
       "J\x8e\xdb"
       "E\xff",
       "J\x8e\xdb"
       "E\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoredName(c.callerName), c.stored);
    PlayerRoster r;
    // The second entry shows that the odd name did not shift the fields that come after it.
    r.entries = {{c.callerName, "12-23-2026", 10}, {"NEXT", "12-22-2026", 5}};
    auto back = ParseRoster(FormatRoster(r));
    ASSERT_TRUE(back.ok()) << back.code();
    ASSERT_EQ(back->entries.size(), 2u);
    EXPECT_EQ(back->entries[0], (RosterEntry{c.stored, "12-23-2026", 10}));
    EXPECT_EQ(back->entries[1], r.entries[1]);
    // The high score cleans names the same way. Its date is the last field, so a name that broke
    // the line would spoil it.
    auto high = ParseHighScore(FormatHighScore({c.callerName, 10, "12-23-2026"}));
    ASSERT_TRUE(high.ok()) << high.code();
    EXPECT_EQ(high->name, c.stored);
    EXPECT_EQ(high->date, "12-23-2026");
  }
}

// A roster entry written with the blank a DORINFO1.DEF name carried is the same player as
// the caller through DOOR.SYS.
TEST(RosterFile, AnEntryStoredWithBlanksAroundItIsTheSamePlayer) {
  EXPECT_TRUE(SameName("JOHNNY CALLER ", StoredName("JOHNNY CALLER")));
  EXPECT_TRUE(SameName("JOHNNY CALLER", StoredName("JOHNNY CALLER ")));
  // Blanks at the ends do not count, but two blanks inside a name make it another player.
  EXPECT_FALSE(SameName("JOHNNY CALLER", StoredName("JOHNNY  CALLER")));
}

TEST(RosterFile, ReadsWhateverCountTheFileHolds) {
  PlayerRoster big;
  for (int i = 0; i < 250; ++i) {
    big.entries.push_back({"P" + std::to_string(i), "01-01-2026", i});
  }
  auto back = ParseRoster(FormatRoster(big));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->entries.size(), 250u);
}

// The entries in the file decide, not the count above them. The count line still has to be a
// number from 0 up that fits 32 bits, or the whole file is refused.
TEST(RosterFile, ACountLineThatDisagreesLosesNoEntry) {
  struct Case {
    const char* name;
    std::string text;
    int code;
    std::size_t entries;
    std::int32_t countLine;
  };
  const std::string five =
      "\"A\",\"01-01-2026\",1\r\n\"B\",\"01-01-2026\",2\r\n\"C\",\"01-01-2026\",3\r\n"
      "\"D\",\"01-01-2026\",4\r\n\"E\",\"01-01-2026\",5\r\n";
  // Entries beyond the count are read as strictly as the others: with a count of 5, a sixth entry
  // without its coins fails the file. Blank lines after the entries are skipped, and what follows
  // a Ctrl-Z is not read.
  const Case cases[] = {
      {"count equal", "5\r\n" + five, 0, 5, 5},
      {"count below", "2\r\n" + five, 0, 5, 2},
      {"count 0", "0\r\n" + five, 0, 5, 0},
      {"count above", "7\r\n" + five, 0, 5, 7},
      {"count above, no entry", "3\r\n", 0, 0, 3},
      {"blank lines and a Ctrl-Z after the entries", "5\r\n" + five + "\r\n  \r\n\x1a junk", 0, 5,
       5},
      {"count not a number", "two\r\n" + five, err::kTypeMismatch, 0, 0},
      {"count beyond 32 bits", "9999999999\r\n" + five, err::kOverflow, 0, 0},
      {"count negative", "-5\r\n" + five, err::kSubscriptOutOfRange, 0, 0},
      {"an entry past the count cut short", "5\r\n" + five + "\"F\",\"01-01-2026\"\r\n",
       err::kInputPastEnd, 0, 0},
      {"an entry past the count with words for coins", "1\r\n" + five + "\"F\",\"x\",lots\r\n",
       err::kTypeMismatch, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto roster = ParseRoster(c.text);
    ASSERT_EQ(roster.code(), c.code);
    // A refused file has no roster to look at.
    if (c.code != 0) {
      continue;
    }
    EXPECT_EQ(roster->entries.size(), c.entries);
    // Gives the number as it stands in the file, for example 2 above five entries, so a caller can
    // tell that the two disagree.
    EXPECT_EQ(RosterCountLine(c.text), c.countLine);
    if (c.entries == 5) {
      EXPECT_EQ(roster->entries.back(), (RosterEntry{"E", "01-01-2026", 5}));
    }
    // Written back with the right count.
    EXPECT_EQ(RosterCountLine(FormatRoster(*roster)), static_cast<std::int32_t>(c.entries));
  }
}

TEST(GameFiles, ReportBadContentWithAClearCode) {
  struct Case {
    const char* name;
    // A plain function pointer. The lambdas below capture nothing, so they convert to it, and each
    // reduces its own result type to the code.
    int (*parse)(const std::string&);
    std::string text;
    int code;
  };
  auto roster = [](const std::string& s) { return ParseRoster(s).code(); };
  auto stats = [](const std::string& s) { return ParseStats(s).code(); };
  auto high = [](const std::string& s) { return ParseHighScore(s).code(); };
  auto days = [](const std::string& s) { return ParseDayCount(s).code(); };
  // A missing field or line gives kInputPastEnd, a word in a number's place kTypeMismatch. Lines
  // that end in LF alone are accepted as well.
  const Case cases[] = {
      {"roster entry cut short", roster, "1\r\n\"A\",\"01-01-2026\"\r\n", err::kInputPastEnd},
      {"roster coins not a number", roster, "1\r\n\"A\",\"01-01-2026\",lots\r\n",
       err::kTypeMismatch},
      {"roster count negative", roster, "-1\r\n", err::kSubscriptOutOfRange},
      {"roster empty file", roster, "", err::kInputPastEnd},
      {"roster coins beyond 32 bits", roster, "1\r\n\"A\",\"x\",3000000000\r\n", err::kOverflow},
      {"roster with LF ends", roster, "1\n\"A\",\"01-01-2026\",5\n", 0},
      {"stats with four lines", stats, "0\r\n5\r\n5\r\n1\r\n", err::kInputPastEnd},
      {"stats not a number", stats, "0\r\n5\r\nfive\r\n1\r\n1\r\n", err::kTypeMismatch},
      {"stats fine", stats, "0\r\n5\r\n5\r\n1\r\n1\r\n", 0},
      {"high score without date", high, "\"A\",100\r\n", err::kInputPastEnd},
      {"high score not a number", high, "\"A\",x,\"01-01-2026\"\r\n", err::kTypeMismatch},
      {"day count empty", days, "", err::kInputPastEnd},
      {"day count not a number", days, "seven\r\n", err::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.parse(c.text), c.code);
  }
}

// Five lines are required though only the first three are read as numbers: four lines fail, while
// the last two may be empty. An empty line in a number's place is a type mismatch, not a 0.
TEST(SysopConfigFile, ReadsThreeNumbersAndStopsOnAnythingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int code;
    SysopConfig want;
  };
  const Case cases[] = {
      {"plain", {"1000", "10", "500", "a", "b"}, 0, {1000, 10, 500}},
      {"blanks before numbers, fractional pulls",
       {"  50", " 2.5", " -5", "", ""},
       0,
       {50, 2.5F, -5}},
      {"four lines", {"1000", "10", "500", "a"}, err::kInputPastEnd, {}},
      {"jackpot base not a number", {"lots", "10", "500", "a", "b"}, err::kTypeMismatch, {}},
      {"pulls with trailing words", {"1000", "10 pulls", "500", "a", "b"}, err::kTypeMismatch, {}},
      {"empty coins line", {"1000", "10", "", "a", "b"}, err::kTypeMismatch, {}},
      {"base beyond 32 bits", {"9999999999", "10", "500", "a", "b"}, err::kOverflow, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ParseSysopConfig(c.lines);
    ASSERT_EQ(config.code(), c.code);
    // Failing cases leave want empty, as there is no value to compare.
    if (c.code == 0) {
      EXPECT_EQ(config->jackpotBase, c.want.jackpotBase);
      EXPECT_EQ(config->pullsPerSession, c.want.pullsPerSession);
      EXPECT_EQ(config->startingCoins, c.want.startingCoins);
    }
  }
}

TEST(HighScoreFile, WritesScoresThatReadBack) {
  // Floats from 2^26 to 2^27 lie 8 apart, and 123456792 is one of them. The comparison below is
  // exact, so the text has to carry all nine digits; rounding to seven would read back as another
  // score.
  for (float score : {0.0F, 5001.0F, 9999999.0F, 16777216.0F, 123456792.0F, -20.0F}) {
    SCOPED_TRACE(score);
    const HighScore h{"SMITH, \"J\"", score, "12-23-2026"};
    const std::string text = FormatHighScore(h);
    auto back = ParseHighScore(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->score, score);
    EXPECT_EQ(back->name, "SMITH, 'J'");
    EXPECT_EQ(back->date, "12-23-2026");
  }
  EXPECT_EQ(FormatHighScore({"A", 5001, "12-23-2026"}), "\"A\",5001,\"12-23-2026\"\r\n");
}

TEST(MaintDate, ReadsBareOrQuotedAndComparesAsCalendarDates) {
  EXPECT_EQ(*ParseMaintDate("12-22-2026\r\n"), "12-22-2026");
  EXPECT_EQ(*ParseMaintDate("\"12-22-2026\"\r\n"), "12-22-2026");
  // An empty file is no error here but gives an empty date.
  EXPECT_EQ(*ParseMaintDate(""), "");
  CalendarDate a, b;
  ASSERT_TRUE(ParseDate("12-31-2026", a));
  ASSERT_TRUE(ParseDate("01-01-2027", b));
  // As text 12-31-2026 sorts after 01-01-2027, which is why dates are parsed before they are
  // compared.
  EXPECT_LT(a, b);
  // Refused in turn: no text, a month of 13, and a date with the year in front.
  EXPECT_FALSE(ParseDate("", a));
  EXPECT_FALSE(ParseDate("13-01-2026", a));
  EXPECT_FALSE(ParseDate("2026-12-23", a));
}

TEST(NumberText, ShowsTheGameForms) {
  // The first column holds the sign: a blank for zero and above, a minus below. NumberText ends at
  // the last digit, PrintNumber adds one blank, and a fraction below 1 has no 0 before its point.
  EXPECT_EQ(NumberText(1500), " 1500");
  EXPECT_EQ(NumberText(-20), "-20");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(2.5F), " 2.5");
  EXPECT_EQ(NumberText(0.5F), " .5");
  EXPECT_EQ(NumberText(10.0F), " 10");
  EXPECT_EQ(PrintNumber(12), " 12 ");
  EXPECT_EQ(PrintNumber(-3), "-3 ");
  EXPECT_EQ(FormatStats(kResetStats), "0\r\n5\r\n5\r\n1\r\n1\r\n");
}

}  // namespace
