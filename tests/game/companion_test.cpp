// The companion program: the tournament count-down, the bulletins, and setting up a game
// directory, on real files in a temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "coinfever/version.h"
#include "companion/bulletins.h"
#include "companion/extra.h"
#include "companion/init.h"
#include "companion/maintenance.h"
#include "game/records.h"
#include "platform/linux/passwd.h"
#include "support/test_door.h"
#include "term/screen_model.h"

namespace {

using coinfever::HighScore;
using coinfever::PlayerRoster;
using coinfever::RosterEntry;
using lintel::platform::Files;
using lintel::platform::LocalTime;
using lintel::platform::ScreenModel;
using testing_support::TempDir;
namespace companion = coinfever::companion;

// Fixed dates keep the count-down tests independent of the real clock.
LocalTime Day(int year, int month, int day) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = 3;
  return t;
}

const std::string kDataDir = std::string(COINFEVER_SOURCE_DIR) + "/data";

// A game directory as `extra init` leaves it, with the given tournament length.
void InitDir(const TempDir& dir, int days = 30) {
  Files files(dir.path());
  ASSERT_TRUE(companion::InitGameDir(files, kDataDir, days, Day(2026, 12, 1)).ok());
}

PlayerRoster Roster(std::vector<RosterEntry> entries) {
  return PlayerRoster{std::move(entries)};
}

// Each row stores a date and a day count, runs the maintenance as of `today` and compares what is
// left. The long gap: from 12-01 to 12-23 is 22 days, and 30 - 22 = 8. Past zero: from 12-13 is 10
// days, and 4 - 10 is below zero, so a new tournament starts with the 30 days that InitDir
// configured.
TEST(Maintenance, CountsTheTournamentDownAndStartsANewOne) {
  struct Case {
    const char* name;
    std::string maintDate;  // as stored, without quotes
    float daysLeft;
    LocalTime today;
    bool ran;
    // Compared exactly, which works because whole numbers this small have an exact float form.
    float expectDays;
    bool newTournament;
  };
  const Case cases[] = {
      {"yesterday counts one day", "12-22-2026", 7, Day(2026, 12, 23), true, 6, false},
      {"today already done", "12-23-2026", 7, Day(2026, 12, 23), false, 7, false},
      {"a year's turn counts one day", "12-31-2026", 7, Day(2027, 1, 1), true, 6, false},
      {"a long gap counts every day", "12-01-2026", 30, Day(2026, 12, 23), true, 8, false},
      {"the last day ends the tournament", "12-22-2026", 1, Day(2026, 12, 23), true, 30, true},
      {"days run out past zero", "12-13-2026", 4, Day(2026, 12, 23), true, 30, true},
      {"the first maintenance counts nothing", "", 30, Day(2026, 12, 23), true, 30, false},
      {"not a date counts nothing", "02-31-2026", 9, Day(2026, 12, 23), true, 9, false},
      {"a date after today counts nothing", "01-05-2027", 9, Day(2026, 12, 23), true, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A new directory for each row, since an archive or a date left by one row would change the
    // outcome of the next.
    InitDir(dir);
    Files files(dir.path());
    const PlayerRoster players = Roster({{"RICH", "12-20-2026", 900}, {"BROKE", "12-21-2026", 0}});
    ASSERT_TRUE(coinfever::SaveRoster(files, players).ok());
    // The raw bytes are kept because the archive has to be an exact copy of the old roster, and a
    // roster that is not archived has to stay untouched.
    const std::string rosterBytes = dir.Read("cfplayer.dat");
    ASSERT_TRUE(coinfever::SaveMaintDate(files, c.maintDate).ok());
    ASSERT_TRUE(coinfever::SaveDayCount(files, c.daysLeft).ok());

    auto report = companion::RunMaintenance(files, c.today);
    ASSERT_TRUE(report.ok()) << report.code();
    EXPECT_EQ(report->ran, c.ran);
    EXPECT_EQ(report->newTournament, c.newTournament);
    EXPECT_EQ(*coinfever::LoadDayCount(files), c.expectDays);
    // Today's date is stored in every row, even where the old one was no date or lay in the
    // future: 01-05-2027 becomes 12-23-2026. The next day then counts from a usable date.
    EXPECT_EQ(*coinfever::LoadMaintDate(files), coinfever::DateText(c.today));
    // Worked out for all rows, so that those without a new tournament can show that no such file
    // was made.
    const std::string archive = companion::ArchiveName({c.today.year, c.today.month, c.today.day});
    if (c.newTournament) {
      EXPECT_EQ(report->archive, archive);
      EXPECT_EQ(dir.Read(archive), rosterBytes);
      EXPECT_TRUE(coinfever::LoadRoster(files)->entries.empty());  // the bankrupt are back in
    } else {
      EXPECT_FALSE(dir.Exists(archive));
      EXPECT_EQ(dir.Read("cfplayer.dat"), rosterBytes);
    }
  }
}

TEST(Maintenance, NeverReplacesAnArchiveAndTakesTheConfiguredLength) {
  TempDir dir;
  // A length other than the usual 30, so that the 7 checked at the end can only have come from the
  // configuration.
  InitDir(dir, 7);
  Files files(dir.path());
  const std::string archive = companion::ArchiveName({2026, 12, 23});
  EXPECT_EQ(archive, "cfplayer-2026-12-23.dat");
  // Takes the first name an archive of that day would get; the text must still be there
  // afterwards.
  dir.Write(archive, "an older archive\r\n");
  // The next name holds a link to nowhere, as another user could plant: it is passed by too.
  const std::string planted = dir.path() + "/cfplayer-2026-12-23-2.dat";
  // A test for existence that follows links would call this name free, and writing through the
  // link would then create the file "elsewhere".
  ASSERT_EQ(::symlink((dir.path() + "/elsewhere").c_str(), planted.c_str()), 0);
  ASSERT_TRUE(coinfever::SaveMaintDate(files, "12-22-2026").ok());
  // One day left and one day gone by since 12-22 ends the tournament, which is what makes the
  // maintenance write an archive.
  ASSERT_TRUE(coinfever::SaveDayCount(files, 1).ok());

  auto report = companion::RunMaintenance(files, Day(2026, 12, 23));
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->archive, "cfplayer-2026-12-23-3.dat");
  EXPECT_EQ(dir.Read(archive), "an older archive\r\n");
  EXPECT_FALSE(dir.Exists("elsewhere"));
  EXPECT_EQ(*coinfever::LoadDayCount(files), 7);
}

// The day count is the first line and has to be a whole number of at least 1. Blanks around it and
// further lines are allowed; zero, a negative number, a word and an empty file are refused.
TEST(Maintenance, ExtraConfigMustHoldADayCount) {
  struct Case {
    const char* text;
    int days;  // 0: rejected
  };
  const Case cases[] = {{"14\r\nfree text\r\n", 14},
                        {" 1 ", 1},
                        {"0\r\n", 0},
                        {"-3\r\n", 0},
                        {"ten\r\n", 0},
                        {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = companion::ParseExtraConfig(c.text);
    // ASSERT rather than EXPECT, and the value is read only after ok(): a rejected text has no
    // configuration to look at.
    ASSERT_EQ(config.ok(), c.days != 0);
    if (config.ok()) {
      EXPECT_EQ(config->tournamentDays, c.days);
    }
  }
  // A maintenance with a broken extra.cfg changes nothing, so the next caller retries it.
  TempDir dir;
  InitDir(dir);
  // Spoils a directory that was set up properly. InitDir left the maintenance date empty, so
  // finding it still empty shows that the failed run did not mark the day as done.
  dir.Write("extra.cfg", "thirty\r\n");
  Files files(dir.path());
  EXPECT_FALSE(companion::RunMaintenance(files, Day(2026, 12, 23)).ok());
  EXPECT_EQ(*coinfever::LoadMaintDate(files), "");
}

// Eight threads play eight nodes that start the maintenance at the same moment. One must do the
// work, and the others must find today's date already stored and report that they did not run.
TEST(Maintenance, NodesRunningItAtOnceCountTheDaysDownOnce) {
  TempDir dir;
  InitDir(dir);
  {
    Files files(dir.path());
    ASSERT_TRUE(coinfever::SaveMaintDate(files, "12-20-2026").ok());
    ASSERT_TRUE(coinfever::SaveDayCount(files, 10).ok());
  }
  constexpr int kNodes = 8;
  // Holds each thread until all eight have opened their files, so that the calls really compete
  // instead of running one after another.
  std::latch start(kNodes);
  // Each thread writes its own element, which needs no lock with int; the packed bits of a
  // vector<bool> would share memory between threads. -1 marks a node whose maintenance failed or
  // never reported.
  std::vector<int> ran(kNodes, -1);
  std::vector<std::thread> nodes;
  for (int i = 0; i < kNodes; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run. The
    // references stay valid because the threads are joined before the test ends.
    nodes.emplace_back([&, i] {
      Files files(dir.path());  // each node opens the files and takes the lock on its own
      start.arrive_and_wait();
      auto report = companion::RunMaintenance(files, Day(2026, 12, 23));
      ran[static_cast<std::size_t>(i)] = report.ok() ? int{report->ran} : -1;
    });
  }
  // The results may be read only after every thread has ended; the joins also make their writes
  // visible here.
  for (std::thread& t : nodes) {
    t.join();
  }
  int runs = 0;
  for (int r : ran) {
    ASSERT_NE(r, -1);
    runs += r;
  }
  // The day count alone would not show two runs that both read 10 and both stored 10 - 3 = 7. The
  // sum of the nodes that ran does.
  EXPECT_EQ(runs, 1);
  Files files(dir.path());
  EXPECT_EQ(*coinfever::LoadDayCount(files), 7);
}

// highbull.dat as ShowFile shows it: line ends dropped, the rest through the ANSI path.
// The status rows 24 and 25 hold "S" cells, as the sysop's screen would.
ScreenModel Show(const std::string& file) {
  ScreenModel screen;
  screen.SetColor(0, 7);
  for (int row : {24, 25}) {
    screen.Locate(row, 1);
    screen.Print(std::string(ScreenModel::kCols, 'S'));
  }
  screen.SetColor(7, 0);
  screen.SetWindow(1, 23);
  screen.Clear();
  std::string joined;
  for (char c : file) {
    if (c != '\r' && c != '\n') {
      joined.push_back(c);
    }
  }
  screen.WriteRaw(joined);
  return screen;
}

// Thirteen players, entered poorest first, so the order on the screen has to come from sorting.
// The richest has 5000 coins and PLAYER 12 follows with 1200, so place n from the second on is
// PLAYER 14 - n: place 10 is PLAYER 4, and PLAYER 3 is the first one left out. Place n stands on
// row n + 7.
TEST(Bulletins, HighBulletinShowsTheTopTenAndCannotCarryACallersEscapes) {
  std::vector<RosterEntry> entries;
  for (int i = 1; i <= 12; ++i) {
    entries.push_back({"PLAYER " + std::to_string(i), "12-01-2026", i * 100});
  }
  // A name that would clear the screen, move the cursor to the top and ring the bell if it reached
  // the terminal as it is.
  entries.push_back({"EVIL\x1b[2J\x1b[1;1H\x07ONE", "12-22-2026", 5000});
  companion::BulletinData data{Roster(entries), HighScore{"BAD\x1b[5mGUY\x7f", 9000, "11-30-2026"},
                               12.0f};
  const std::string file = companion::RenderHighBulletin(data);

  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file[0], '\x1b');  // ShowFile takes a file as ANSI by its first line
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  // The bulletin has escape sequences of its own, so a search for the bare escape character would
  // prove nothing. This looks for the sequence hidden in the high score's name.
  EXPECT_EQ(file.find("\x1b[5m"), std::string::npos);
  EXPECT_EQ(file.find('\x07'), std::string::npos);
  EXPECT_EQ(file.find('\x7f'), std::string::npos);

  const ScreenModel screen = Show(file);
  EXPECT_NE(screen.Text(3).find("T O P   T E N"), std::string::npos);
  // Richest first; the eleventh and poorer are not listed.
  const std::string first = screen.Text(8);
  // Each control character becomes one question mark and the rest of the name stays, so the
  // sequences show as harmless text.
  EXPECT_NE(first.find(" 1.  EVIL?[2J?[1;1H?ONE"), std::string::npos) << first;
  EXPECT_NE(first.find("5000   12-22-2026"), std::string::npos) << first;
  EXPECT_NE(screen.Text(9).find(" 2.  PLAYER 12 "), std::string::npos);
  EXPECT_NE(screen.Text(17).find("10.  PLAYER 4 "), std::string::npos);
  // The blank after the number marks the end of the name, here as in the checks above.
  EXPECT_EQ(file.find("PLAYER 3 "), std::string::npos);
  EXPECT_NE(screen.Text(20).find("BAD?[5mGUY? with 9000 coins on 11-30-2026"), std::string::npos)
      << screen.Text(20);
  // The day count is a float, 12.0f, but has to be shown without a fraction.
  EXPECT_NE(screen.Text(22).find("This tournament ends in 12 days."), std::string::npos);
  // Row 23 stays for the prompt, and the status rows are untouched.
  EXPECT_EQ(screen.Text(23), std::string(ScreenModel::kCols, ' '));
  for (int row : {24, 25}) {
    EXPECT_EQ(screen.Text(row), std::string(ScreenModel::kCols, 'S')) << row;
  }
  // The cursor must come to rest above row 23, where the prompt goes.
  EXPECT_LE(screen.row(), 22);
}

// No players, no high score and no day count: free places show dots, the high score says so in
// words, and the line about the tournament's end stays blank instead of showing a made-up number.
TEST(Bulletins, AnEmptyRosterStillFillsTheScreen) {
  companion::BulletinData data{PlayerRoster{}, HighScore{"", 0, "12-01-2026"}, std::nullopt};
  const ScreenModel screen = Show(companion::RenderHighBulletin(data));
  EXPECT_NE(screen.Text(8).find(" 1.  ....."), std::string::npos) << screen.Text(8);
  EXPECT_NE(screen.Text(20).find("nobody yet"), std::string::npos);
  EXPECT_EQ(screen.Text(22), std::string(ScreenModel::kCols, ' '));
}

TEST(Bulletins, TopTenListHasTheFourteenLinesShowTopTenReads) {
  // The poorer player comes first, so the list has to sort the entries itself.
  companion::BulletinData data{Roster({{"B", "12-01-2026", 5}, {"A\x1b[31m", "12-02-2026", 70}}),
                               HighScore{"A", 70, "12-02-2026"}, 3.0f};
  const std::string list = companion::RenderTopTenList(data);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Cuts the text at each CR LF and moves start just past it. If start ends up at the size of the
  // text, the last line had its line end too and nothing is left over.
  for (std::size_t at; (at = list.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(list.substr(start, at - start));
  }
  EXPECT_EQ(start, list.size());
  // Three heading lines come before the leader at index 3, and the high score is at index 13,
  // which leaves indexes 3 to 12 for the ten places. A line more or less would shift what a reader
  // that counts lines takes for the leader.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[3].find("   1.  A?[31m "), 0u) << lines[3];  // line 4: the leader
  EXPECT_EQ(lines[4].find("   2.  B "), 0u) << lines[4];
  EXPECT_NE(lines[13].find("High score: A with 70 coins on 12-02-2026"), std::string::npos);
  // Unlike highbull.dat, this list is plain text, so here no escape character at all is allowed.
  EXPECT_EQ(list.find('\x1b'), std::string::npos);
  EXPECT_GE(companion::TopTenPointerText().size(), 10u);  // shorter pointer files are deleted
}

TEST(Bulletins, WriteBulletinsWritesAllThreeFiles) {
  TempDir dir;
  InitDir(dir);
  Files files(dir.path());
  ASSERT_TRUE(coinfever::SaveRoster(files, Roster({{"NEW ONE", "12-23-2026", 777}})).ok());
  ASSERT_TRUE(companion::WriteBulletins(files).ok());
  EXPECT_NE(dir.Read("highbull.dat").find("NEW ONE"), std::string::npos);
  EXPECT_NE(dir.Read("cftopten.dat").find("NEW ONE"), std::string::npos);
  // The pointer file holds the name of the list and a line end, 14 characters in all, which is
  // above the 10 below which it would be deleted.
  EXPECT_EQ(dir.Read("CFEVER20.BUL"), "cftopten.dat\r\n");
}

// Writes the bulletins three times: first with one roster, again with the same roster, then with a
// changed one. Comparing inodes shows whether a file was replaced even when its text came out the
// same.
TEST(Bulletins, WriteBulletinsReplacesOnlyTheFilesWhoseTextChanged) {
  TempDir dir;
  InitDir(dir);
  Files files(dir.path());
  ASSERT_TRUE(coinfever::SaveRoster(files, Roster({{"FIRST", "12-23-2026", 100}})).ok());
  ASSERT_TRUE(companion::WriteBulletins(files).ok());
  // A replaced file is a new inode; one left alone keeps its own.
  auto inode = [&dir](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((dir.path() + "/" + name).c_str(), &st), 0) << name;
    return st.st_ino;
  };
  const char* names[] = {"highbull.dat", "cftopten.dat", "CFEVER20.BUL"};
  std::vector<ino_t> before;
  for (const char* name : names) {
    before.push_back(inode(name));
  }
  ASSERT_TRUE(companion::WriteBulletins(files).ok());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inode(names[i]), before[i]) << names[i] << " was rewritten unchanged";
  }

  ASSERT_TRUE(coinfever::SaveRoster(
                  files, Roster({{"SECOND", "12-23-2026", 900}, {"FIRST", "12-23-2026", 100}}))
                  .ok());
  ASSERT_TRUE(companion::WriteBulletins(files).ok());
  EXPECT_NE(inode("highbull.dat"), before[0]);
  EXPECT_NE(inode("cftopten.dat"), before[1]);
  // The pointer names the list and says nothing of the players, so a new roster must not cause it
  // to be written again.
  EXPECT_EQ(inode("CFEVER20.BUL"), before[2]);
  EXPECT_NE(dir.Read("cftopten.dat").find("SECOND"), std::string::npos);
}

// Sets up an empty directory and reads every piece back, then runs again over the same directory
// after a player and the sysop have changed things. The second run must create nothing.
TEST(Init, CreatesEveryFileTheGameReadsAndNeverOverwrites) {
  TempDir dir;
  Files files(dir.path());
  auto first = companion::InitGameDir(files, kDataDir, 21, Day(2026, 12, 23));
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->missing.empty());
  EXPECT_TRUE(first->kept.empty());
  for (std::string_view name : companion::kDisplayFiles) {
    SCOPED_TRACE(name);
    // The display files have to arrive byte for byte as they are in the data directory.
    Files data(kDataDir);
    EXPECT_EQ(dir.Read(std::string(name)), *data.ReadAll(name));
  }
  // Every game file reads back through the game's own loaders.
  auto config = coinfever::LoadSysopConfig(files);
  ASSERT_TRUE(config.ok());
  EXPECT_GT(config->startingCoins, 0);
  EXPECT_GT(config->pullsPerSession, 0);
  EXPECT_TRUE(coinfever::LoadRoster(files)->entries.empty());
  EXPECT_EQ(dir.Read("cfplayer.dat"), "0\r\n");
  EXPECT_EQ(*coinfever::LoadStats(files), coinfever::kResetStats);
  // The loader's view and the bytes are both checked, because a writer and a loader that shared a
  // mistake would still agree with each other.
  EXPECT_EQ(dir.Read("stats.dat"), "0\r\n5\r\n5\r\n1\r\n1\r\n");
  EXPECT_EQ(coinfever::LoadHighScore(files)->score, 0);
  EXPECT_EQ(*coinfever::LoadMaintDate(files), "");  // the first caller runs the maintenance
  // 21 is not InitDir's usual 30. It must reach both the running count and extra.cfg, which gives
  // the length of the tournaments that follow.
  EXPECT_EQ(*coinfever::LoadDayCount(files), 21);
  EXPECT_EQ(companion::LoadExtraConfig(files)->tournamentDays, 21);
  EXPECT_TRUE(dir.Exists("highbull.dat"));
  EXPECT_TRUE(dir.Exists("CFEVER20.BUL"));

  // A second run over a directory in use keeps everything, whatever the letter case.
  ASSERT_TRUE(coinfever::SaveRoster(files, Roster({{"KEPT", "12-23-2026", 5}})).ok());
  dir.Write("sysop.cfg", "1\r\n2\r\n3\r\nmine\r\nmine\r\n");
  // Leaves the art under its upper-case name alone. On a file system that tells the two apart, a
  // search for exactly cf2.dat would miss it and put a second copy beside the sysop's.
  std::remove((dir.path() + "/cf2.dat").c_str());
  dir.Write("CF2.DAT", "the sysop's own art\r\n");
  const std::string roster = dir.Read("cfplayer.dat");
  // Asks for 5 days this time; the count of 21 from the first run has to win.
  auto second = companion::InitGameDir(files, kDataDir, 5, Day(2026, 12, 24));
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->created.empty());
  EXPECT_EQ(dir.Read("cfplayer.dat"), roster);
  EXPECT_EQ(dir.Read("sysop.cfg"), "1\r\n2\r\n3\r\nmine\r\nmine\r\n");
  EXPECT_EQ(dir.Read("CF2.DAT"), "the sysop's own art\r\n");
  EXPECT_FALSE(dir.Exists("cf2.dat"));
  EXPECT_EQ(*coinfever::LoadDayCount(files), 21);
}

// Art that cannot be found is listed in the report and is no error: the result is still ok, and
// every display file is named as missing.
TEST(Init, ReportsDisplayFilesItCannotFind) {
  TempDir dir;
  TempDir emptyData;
  Files files(dir.path());
  auto report = companion::InitGameDir(files, emptyData.path(), 30, Day(2026, 12, 23));
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->missing.size(), std::size(companion::kDisplayFiles));
  EXPECT_TRUE(dir.Exists("cfplayer.dat"));  // the game files are made all the same
}

// Three places a program can be started from, each with its own way to the art: the build tree,
// bin under a prefix, and a private directory under lib.
TEST(Init, FindsTheDataDirectoryFromTheProgramsPlace) {
  // From the build tree the tests were built in, through its CMakeCache.txt.
  const std::string fromBuild =
      companion::FindDataDir(std::string(COINFEVER_BINARY_DIR) + "/extra");
  EXPECT_EQ(Files(fromBuild).ReadAll("cf1.dat").ok(), true) << fromBuild;
  // An installed program finds <prefix>/share/coinfever.
  TempDir prefix;
  std::filesystem::create_directories(prefix.path() + "/bin");
  std::filesystem::create_directories(prefix.path() + "/share/coinfever");
  // An empty file is enough, since the search goes by where the program lies and the program is
  // never run.
  prefix.Write("bin/extra", "");
  prefix.Write("share/coinfever/cf1.dat", "art");
  EXPECT_EQ(companion::FindDataDir(prefix.path() + "/bin/extra"),
            prefix.path() + "/share/coinfever");
  // The package's layout: extra in the private program directory.
  std::filesystem::create_directories(prefix.path() + "/lib/coinfever");
  prefix.Write("lib/coinfever/extra", "");
  EXPECT_EQ(companion::FindDataDir(prefix.path() + "/lib/coinfever/extra"),
            prefix.path() + "/share/coinfever");
}

// Status 2 means the command line itself was wrong: no command, an unknown one, an option that
// does not belong to the command, or a value that is no number. A node number must be at least 1
// with nothing after it, so 0 and 1x are both refused.
TEST(CommandLine, RejectsWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {{{"--help"}, 0},
                        {{"--version"}, 0},
                        {{}, 2},
                        {{"sweep"}, 2},
                        {{"maint", "--days", "3"}, 2},
                        {{"init", "--days", "x"}, 2},
                        {{"--frobnicate", "bull"}, 2},
                        {{"watch"}, 2},
                        {{"watch", "0"}, 2},
                        {{"watch", "1x"}, 2},
                        {{"replay"}, 2}};
  for (const Case& c : cases) {
    std::ostringstream out, err;
    const int status = companion::RunExtra({c.args, Day(2026, 12, 23), ""}, out, err);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(status, c.status) << err.str();
    // Something is said on err exactly when the status is not 0, so help and version must keep it
    // empty.
    EXPECT_EQ(err.str().empty(), c.status == 0);
  }
  // The help has a line for every command and option.
  const std::string help = companion::HelpText();
  for (std::string_view word : {"maint", "bull", "init", "nodes", "watch", "replay", "--dir",
                                "--days", "--data", "--help", "--version"}) {
    // The line break and two blanks in front demand an entry of its own in the list; a word
    // mentioned in passing does not count.
    EXPECT_NE(help.find("\n  " + std::string(word) + " "), std::string::npos) << word;
  }
  std::ostringstream out, err;
  EXPECT_EQ(companion::RunExtra({{"--version"}, Day(2026, 12, 23), ""}, out, err), 0);
  EXPECT_EQ(out.str(), coinfever::VersionText("extra"));
}

// RunExtra as the program started by `name`: status, and what it wrote to out and err.
struct Ran {
  int status;
  std::string out, err;
};
// Each call has its own streams and the same fixed date, so the results depend on nothing but the
// arguments, the name and the files they point to.
Ran Extra(const std::vector<std::string>& args, const std::string& name = "coinfever-extra") {
  std::ostringstream out, err;
  companion::Invocation run{args, Day(2026, 12, 23), ""};
  run.programName = name;
  const int status = companion::RunExtra(run, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, SpeaksInTheNameItWasStartedByWithinEightyColumns) {
  // The loop variable is a std::string, not auto, because the literals would otherwise stay plain
  // pointers and could not be joined with + below.
  for (const std::string name : {"extra", "coinfever-extra"}) {
    SCOPED_TRACE(name);
    const Ran help = Extra({"--help"}, name);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    // A usage form for every command.
    for (const char* form : {" maint|bull|nodes\n", " watch N\n", " replay FILE\n",
                             " init [DIR] [--days N] [--group GROUP] [--user USER]\n",
                             " init --update [DIR] [--data DIR]\n", " --help|--version\n"}) {
      EXPECT_TRUE(help.out.find(name + " [--dir DIR]" + form) != std::string::npos ||
                  help.out.find(name + form) != std::string::npos)
          << form;
    }
    const Ran wrong = Extra({"sweep"}, name);
    // The name has to appear twice, at the front and in the advice, so that a user can type the
    // suggested command as it stands.
    EXPECT_EQ(wrong.err,
              name + ": unknown command sweep (" + name + " --help lists the commands)\n");
    EXPECT_TRUE(Extra({"--version"}, name).out.starts_with(name + " (Coinfever) "));
  }
  // The version says the release, the screens' own version and the licence.
  const std::string version = Extra({"--version"}).out;
  for (const std::string& word :
       {std::string(coinfever::kVersion), std::string("v2.0"), std::string("MIT licence")}) {
    EXPECT_NE(version.find(word), std::string::npos) << word << "\n" << version;
  }
}

// Each of these commands must notice that sysop.cfg is missing before it does anything. The status
// is 1, not 2, because the command line is right and the directory is wrong.
TEST(CommandLine, CommandsOnAGameDirectoryRefuseOneThatIsNot) {
  TempDir empty;
  const std::vector<std::vector<std::string>> commands = {
      {"nodes"}, {"watch", "1"}, {"maint"}, {"bull"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--dir", empty.path()};
    args.insert(args.end(), command.begin(), command.end());
    const Ran ran = Extra(args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "coinfever-extra: " + command[0] + ": " + empty.path() +
                           " is not a game directory: it has no sysop.cfg (coinfever-extra init "
                           "DIR makes one; --dir DIR names another)\n");
    // maint and bull write files when they work, so an empty directory shows that they were
    // refused before the first write.
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  }
  // The same path once it has been set up: now the command goes through, so it was the contents
  // that were refused and not the path.
  InitDir(empty);
  EXPECT_EQ(Extra({"--dir", empty.path(), "nodes"}).status, 0);
}

// Checks owner, group and modes after init, first as whoever runs the test and, for root, after
// handing an older directory to somebody else. The table that follows holds command lines that
// must be refused.
TEST(Init, SharesTheGameDirectoryWithItsGroup) {
  const bool root = ::geteuid() == 0;
  auto shared = [](const std::string& dir, uid_t owner, gid_t group) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask leaves out the owner's bits and others' read and search. 02775 passes, since 02775
    // & 07072 is 02070; 0755 fails for want of setgid and group write. Setgid matters because
    // files made later in the directory then take its group.
    EXPECT_EQ(st.st_mode & 07072, 02070u) << std::oct << st.st_mode;  // setgid, group rwx
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      SCOPED_TRACE(entry.path().string());
      // lstat looks at the entry itself, so a link among the files is judged as a link and not by
      // what it points to.
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      // Owner and group must read and write, others must not write, and no special bit may be set.
      // 0664 passes, as 0664 & 07662 is 0660; 0644 gives 0640 and fails.
      EXPECT_EQ(st.st_mode & 07662, 0660u) << std::oct << st.st_mode;
      EXPECT_EQ(st.st_uid, owner);
      EXPECT_EQ(st.st_gid, group);
      ++files;
    }
    // Without a least number, a directory with no files would pass the loop unchecked.
    EXPECT_GE(files, 15u);
  };
  {
    SCOPED_TRACE("the caller's own group");
    TempDir scratch;
    const std::string dir = scratch.path() + "/game";
    const Ran ran = Extra({"init", "--data", kDataDir, dir});
    ASSERT_EQ(ran.status, 0) << ran.err;
    shared(dir, ::geteuid(), ::getegid());
  }
  // Giving files to another user takes root's rights, so this part runs for root alone.
  if (root) {
    SCOPED_TRACE("root hands it to a board's user and a group");
    TempDir scratch;
    const std::string dir = scratch.path() + "/game";
    // A directory root set up earlier, every file root's and 0644: init with the board's user
    // and group gives it to them.
    ASSERT_EQ(Extra({"init", "--data", kDataDir, dir}).status, 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir + "/cfplayer.dat").c_str(), 0644), 0);
    const Ran ran =
        Extra({"init", "--data", kDataDir, dir, "--user", "nobody", "--group", "65534"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    shared(dir, 65534, 65534);
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string me = lintel::platform::UserName(::geteuid());
  // DIR stands for a directory made later, one for each row. Status 2 is for options that do not
  // go together or lack a value, status 1 for names or rights that the system does not grant.
  std::vector<Case> cases = {
      {"unknown group",
       {"init", "DIR", "--group", "no-such-group"},
       1,
       "unknown group no-such-group"},
      {"--group with maint",
       {"--dir", "DIR", "maint", "--group", "x"},
       2,
       "--group goes with init"},
      {"--user with --update",
       {"init", "--update", "DIR", "--user", "x"},
       2,
       "--user goes with init"},
      {"--group without a name", {"init", "DIR", "--group"}, 2, "--group needs a group name"},
  };
  // The rest depends on who runs the test: root gets as far as looking up the user, while others
  // are stopped earlier for not being root.
  if (root) {
    cases.push_back({"unknown user",
                     {"init", "DIR", "--user", "no-such-user"},
                     1,
                     "unknown user no-such-user"});
  } else {
    cases.push_back(
        {"--user needs root", {"init", "DIR", "--user", "nobody"}, 1, "--user nobody needs root"});
    // Counts on the caller not being a member of group root. The message has to contain the
    // caller's own name in the command it suggests.
    cases.push_back({"a group the caller is not in",
                     {"init", "DIR", "--group", "root"},
                     1,
                     "you are not in group root, so you may not give it a directory (as root: "
                     "adduser " +
                         me + " root"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      a = a == "DIR" ? scratch.path() + "/game" : a;
    }
    const Ran ran = Extra(args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    // The refusal must come before anything is made, so names and rights have to be settled before
    // the directory is.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/game"));
  }
}

TEST(Init, NeverHandsOverAFileOutsideTheDirectory) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to hand a directory to another user";
  }
  // A member of the group could leave a link to a file of root's among the game's files.
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "a hard link" : "a symbolic link");
    TempDir scratch;
    const std::string dir = scratch.path() + "/game";
    const std::string outside = scratch.path() + "/shadow";
    scratch.Write("shadow", "root's\n");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    std::filesystem::create_directories(dir);
    if (hard) {
      std::filesystem::create_hard_link(outside, dir + "/payoff.dat");
    } else {
      std::filesystem::create_symlink(outside, dir + "/payoff.dat");
    }
    const Ran ran = Extra({"init", "--data", kDataDir, dir, "--user", "nobody"});
    // Init must give up with an error that names the file, not pass it over in silence.
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("cannot give payoff.dat to group"), std::string::npos) << ran.err;
    struct stat st {};
    // Owner and mode are read through the outside name, since that is the file which must have
    // stayed root's and private.
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// InitDir leaves no maintenance date, so this is a first run: it stores today's date and takes no
// day off, and the bulletin still says 30.
TEST(CommandLine, MaintThroughTheCommandLine) {
  TempDir dir;
  InitDir(dir);
  std::ostringstream out, err;
  EXPECT_EQ(companion::RunExtra({{"--dir", dir.path(), "maint"}, Day(2026, 12, 23), ""}, out, err),
            0)
      << err.str();
  Files files(dir.path());
  EXPECT_EQ(*coinfever::LoadMaintDate(files), "12-23-2026");
  EXPECT_NE(dir.Read("highbull.dat").find("This tournament ends in 30 days."), std::string::npos);
}

}  // namespace
