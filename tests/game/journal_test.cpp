// The node journal: its records read back whole or not at all, a dead node's journal is
// completed as its session would have ended (once, whichever pull or end was cut short), and a
// running node's journal is left alone; two real nodes starting together complete it once.

#include "game/journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/records.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/game_fixture.h"
#include "support/test_door.h"

namespace {

using coinfever::GameStats;
using coinfever::JournalCompletion;
using coinfever::JournalRecord;
using lintel::platform::Files;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

JournalRecord Pull(std::int32_t balance, std::int32_t pulls, GameStats stats) {
  return {JournalRecord::Kind::Pull, "GONE PLAYER", "12-22-2026", balance, pulls, stats};
}

JournalRecord End(std::int32_t balance, std::int32_t pulls, GameStats stats) {
  return {JournalRecord::Kind::End, "GONE PLAYER", "12-22-2026", balance, pulls, stats};
}

std::string Line(const JournalRecord& r) {
  return coinfever::FormatJournalRecord(r);
}

const std::string kOk(coinfever::kJournalCommitted);

TEST(Journal, ReadsBackOnlyWholeRecords) {
  const JournalRecord first = Pull(510, 1, {0, 15, 6, 2, 1});
  const JournalRecord second = Pull(509, 2, {0, 15, 7, 2, 2});
  std::string damaged = Line(second);
  damaged[damaged.find("509")] = '8';  // the hash no longer matches
  struct Case {
    const char* name;
    std::string text;
    std::optional<JournalRecord> last;
    bool committed;
    std::optional<JournalRecord> previous;
  };
  const Case cases[] = {
      {"empty", "", std::nullopt, false, std::nullopt},
      {"one settled pull", Line(first) + kOk, first, true, std::nullopt},
      {"a pull without its mark", Line(first) + kOk + Line(second), second, false, first},
      {"a torn last line", Line(first) + kOk + Line(second).substr(0, 20), first, true,
       std::nullopt},
      {"a line cut before its line end", Line(first) + kOk + Line(second).substr(0, 50), first,
       true, std::nullopt},
      {"a damaged line", Line(first) + kOk + damaged, first, true, std::nullopt},
      {"a mark cut short", Line(first) + kOk + Line(second) + "o", second, false, first},
      {"zeros after a power cut", Line(first) + std::string(512, '\0'), first, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const coinfever::JournalContents got = coinfever::ReadJournal(c.text);
    EXPECT_EQ(got.last, c.last);
    EXPECT_EQ(got.lastCommitted, c.committed);
    EXPECT_EQ(got.previousPull, c.previous);
  }
  // A name with a comma and a quote, and CP437 letters, reads back as the roster stores it.
  JournalRecord named = first;
  named.name = "O'NEIL, \x8E\x99 \"X\"";
  const coinfever::JournalContents got = coinfever::ReadJournal(Line(named));
  ASSERT_TRUE(got.last);
  EXPECT_EQ(got.last->name, coinfever::StoredName(named.name));
}

TEST(Journal, CompletesADeadNodesSessionOnce) {
  const GameStats before{3, 20, 30, 4, 5};    // stats.dat before the session's pulls
  const GameStats afterOne{3, 20, 31, 4, 6};  // after a lost pull of 1
  const GameStats afterTwo{3, 25, 32, 5, 6};  // after a pull of 1 that paid 5
  const GameStats moved{3, 20, 40, 4, 15};    // other nodes pulled since
  const GameStats ended{4, 25, 32, 5, 6};     // the session's end: one more play
  struct Case {
    const char* name;
    std::string journal;
    GameStats stats;
    std::string roster;  // cfplayer.dat before
    JournalCompletion::How how;
    std::int32_t coins;  // GONE PLAYER's in the roster afterwards; 0: not in it
    std::int32_t plays;  // stats.dat's afterwards
  };
  const Case cases[] = {
      {"a settled pull, others pulled since", Line(Pull(499, 1, afterOne)) + kOk, moved, "0\r\n",
       JournalCompletion::How::Kept, 499, 4},
      {"killed after stats.dat, before the mark",
       Line(Pull(499, 1, afterOne)) + kOk + Line(Pull(503, 2, afterTwo)), afterTwo, "0\r\n",
       JournalCompletion::How::Kept, 503, 4},
      {"killed before stats.dat was replaced",
       Line(Pull(499, 1, afterOne)) + kOk + Line(Pull(503, 2, afterTwo)), afterOne, "0\r\n",
       JournalCompletion::How::Kept, 499, 4},
      {"the first pull never settled", Line(Pull(499, 1, afterOne)), before, "0\r\n",
       JournalCompletion::How::NoPull, 0, 3},
      {"the end cut short before its files",
       Line(Pull(499, 1, afterOne)) + kOk + Line(Pull(503, 2, afterTwo)) + kOk +
           Line(End(503, 2, ended)),
       afterTwo, "1\r\n\"GONE PLAYER\",\"12-20-2026\",500\r\n", JournalCompletion::How::Kept, 503,
       4},
      {"the end cut short after stats.dat",
       Line(Pull(503, 2, afterTwo)) + kOk + Line(End(503, 2, ended)), ended,
       "1\r\n\"GONE PLAYER\",\"12-20-2026\",500\r\n", JournalCompletion::How::Kept, 503, 4},
      {"a later session is in the roster", Line(Pull(499, 1, afterOne)) + kOk, afterOne,
       "1\r\n\"GONE PLAYER\",\"12-23-2026\",640\r\n", JournalCompletion::How::Superseded, 640, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files(dir.path());
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    ASSERT_TRUE(coinfever::SaveStats(files, c.stats).ok());
    dir.Write("cfplayer.dat", c.roster);
    dir.Write("cfnode3.jnl", c.journal);

    std::vector<std::string> problems;
    const std::vector<JournalCompletion> done =
        coinfever::CompleteDeadJournals(files, "", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].file, "cfnode3.jnl");
    EXPECT_EQ(done[0].how, c.how);
    auto roster = coinfever::LoadRoster(files);
    ASSERT_TRUE(roster.ok());
    std::int32_t coins = 0;
    for (const coinfever::RosterEntry& e : roster->entries) {
      if (e.name == "GONE PLAYER") {
        coins = e.coins;
        if (c.how == JournalCompletion::How::Kept) {
          EXPECT_EQ(e.lastPlayed, "12-22-2026");
        }
      }
    }
    EXPECT_EQ(coins, c.coins);
    auto stats = coinfever::LoadStats(files);
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->plays, c.plays);
    EXPECT_EQ(stats->coinsPutIn, c.stats.coinsPutIn);  // the pulls were counted already
    EXPECT_EQ(dir.Read("cfnode3.jnl"), "");
    // Done once: the emptied journal gives nothing more.
    EXPECT_TRUE(coinfever::CompleteDeadJournals(files, "", problems).empty());
    EXPECT_EQ(coinfever::LoadStats(files)->plays, c.plays);
  }
}

TEST(Journal, LeavesARunningNodesJournalAndStoresANewHighScore) {
  TempDir dir;
  Files files(dir.path());
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  const GameStats stats{0, 5, 6, 1, 2};
  ASSERT_TRUE(coinfever::SaveStats(files, stats).ok());
  const std::string journal = Line(Pull(90000, 1, stats)) + kOk;
  dir.Write("cfnode1.jnl", journal);
  dir.Write("cfnode2.jnl", journal);
  std::string why;
  // Node 1 runs: its journal is held.
  auto held = lintel::platform::HeldFile::Hold(dir.path() + "/cfnode1.jnl", why);
  ASSERT_TRUE(held.ok()) << why;
  std::string heldWhy;
  EXPECT_FALSE(lintel::platform::HeldFile::Hold(dir.path() + "/cfnode1.jnl", heldWhy).ok());
  EXPECT_EQ(heldWhy, "held by a running process");

  std::vector<std::string> problems;
  const std::vector<JournalCompletion> done = coinfever::CompleteDeadJournals(files, "", problems);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].file, "cfnode2.jnl");
  EXPECT_TRUE(done[0].newHighScore);
  EXPECT_EQ(dir.Read("cfnode1.jnl"), journal);
  EXPECT_EQ(dir.Read("cfhigh.dat"), "\"GONE PLAYER\",90000,\"12-22-2026\"\r\n");
  EXPECT_NE(
      coinfever::CompletionLogLine("node 4", done[0]).find("node 4 completed journal cfnode2.jnl"),
      std::string::npos);

  // A journal still held but cut short in a hold belongs to a node that died there (its process
  // let the game lock go first): it is completed at once, before anything changes stats.dat.
  const GameStats now = *coinfever::LoadStats(files);
  GameStats after = now;
  after.coinsPutIn += 1;
  after.losses += 1;
  dir.Write("cfnode5.jnl", Line(Pull(400, 1, after)));
  ASSERT_TRUE(coinfever::SaveStats(files, after).ok());  // its hold got as far as stats.dat
  auto exiting = lintel::platform::HeldFile::Hold(dir.path() + "/cfnode5.jnl", why);
  ASSERT_TRUE(exiting.ok());
  const std::vector<JournalCompletion> cut = coinfever::CompleteDeadJournals(files, "", problems);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].file, "cfnode5.jnl");
  EXPECT_EQ(cut[0].how, JournalCompletion::How::Kept);
  EXPECT_EQ(dir.Read("cfnode5.jnl"), "");
  EXPECT_EQ(dir.Read("cfnode1.jnl"), journal);

  // Once node 1 is gone, its journal is completed too.
  *held = lintel::platform::HeldFile();
  ASSERT_EQ(coinfever::CompleteDeadJournals(files, "", problems).size(), 1u);
  EXPECT_EQ(coinfever::LoadStats(files)->plays, 3);
}

// In one session on the fake platform: the session's records while it plays, and nothing left
// once it is stored, however it ends.
TEST(Journal, ASessionKeepsItsJournalUntilItIsStored) {
  struct Case {
    const char* name;
    std::string keys;
    double hangUpAfter;  // negative: no hang-up
  };
  const Case cases[] = {
      {"quit", "\r\r11q", -1},
      {"carrier lost after two pulls", "\r\r11", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::GameDoor t;
    if (c.hangUpAfter >= 0) {
      t.line().HangUp(c.hangUpAfter);
    }
    std::vector<std::string> seen;  // the journal at each send after a pull
    t.line().onSend = [&](std::string_view) {
      const std::string now = t.dir.Read("cfnode1.jnl");
      if (!now.empty() && (seen.empty() || seen.back() != now)) {
        seen.push_back(now);
      }
    };
    t.reels->Give({7, 18, 18, 18});
    t.reels->Give({1, 18, 18, 18});
    t.Play(c.keys);
    ASSERT_GE(seen.size(), 2u);
    const coinfever::JournalContents first = coinfever::ReadJournal(seen[0]);
    ASSERT_TRUE(first.last);
    EXPECT_EQ(first.last->name, "JOHN DOE");
    EXPECT_EQ(first.last->date, testing_support::GameDoor::kToday);
    EXPECT_EQ(first.last->pulls, 1);
    EXPECT_TRUE(first.lastCommitted);
    const coinfever::JournalContents second = coinfever::ReadJournal(seen.back());
    ASSERT_TRUE(second.last);
    EXPECT_EQ(second.last->pulls, 2);
    GameStats beforeTheEnd = *coinfever::LoadStats(t.fake->files());
    beforeTheEnd.plays -= 1;  // the pulls were counted at once, the play at the end
    EXPECT_EQ(second.last->stats, beforeTheEnd);
    EXPECT_EQ(t.dir.Read("cfnode1.jnl"), "");
    EXPECT_EQ(t.Lines("stats.dat")[0], "1");
  }
}

// A caller whose door was killed calls again the same day: the cut-off session is stored first,
// so the caller has played today.
TEST(Journal, TheNodesNextSessionStoresTheCutOffOneFirst) {
  testing_support::GameDoor t;
  const GameStats stats{0, 5, 6, 1, 2};
  ASSERT_TRUE(coinfever::SaveStats(t.fake->files(), stats).ok());
  JournalRecord cut = Pull(487, 3, stats);
  cut.name = "JOHN DOE";
  cut.date = testing_support::GameDoor::kToday;
  t.dir.Write("cfnode1.jnl", Line(cut) + kOk);
  EXPECT_EQ(t.Play("\r"), "EndDoor Y");
  EXPECT_EQ(t.Lines("cfplayer.dat"),
            (std::vector<std::string>{"1", "\"JOHN DOE\",\"12-23-2026\",487"}));
  EXPECT_EQ(coinfever::LoadStats(t.fake->files())->plays, 1);
  EXPECT_EQ(t.dir.Read("cfnode1.jnl"), "");
  const std::vector<std::string> log = t.Lines("cfever.log");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1],
            "JOHN DOE's session was cut off; kept from its journal at 12:00:00 on 12-23-2026");
  EXPECT_EQ(log[2], "JOHN DOE tried playing but has already played today!");
  EXPECT_NE(t.dir.Read("lintel.log").find("node 1 completed journal cfnode1.jnl"),
            std::string::npos);
  EXPECT_EQ(t.fake->fakeProcess().commands,
            (std::vector<std::vector<std::string>>{{"extra", "bull"}}));
}

// Two real nodes starting at the same moment find a journal a killed node left: one of them
// stores the session, the other finds it done.
TEST(Journal, TwoNodesStartingTogetherCompleteItOnce) {
  TempDir dir;
  Files files(dir.path());
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  const GameStats stats{0, 5, 6, 1, 2};
  ASSERT_TRUE(coinfever::SaveStats(files, stats).ok());
  dir.Write("cfnode7.jnl", Line(Pull(499, 1, stats)) + kOk);
  std::vector<std::unique_ptr<testing_support::DoorProcess>> nodes;
  for (int n = 1; n <= 2; ++n) {
    const std::string node = "node" + std::to_string(n);
    std::filesystem::create_directory(dir.path() + "/" + node);
    std::vector<std::string> lines = testing_support::StdioDoorSys("CALLER " + std::to_string(n));
    lines[3] = std::to_string(n);
    testing_support::WriteLines(dir.path() + "/" + node + "/DOOR.SYS", lines);
  }
  for (int n = 1; n <= 2; ++n) {
    nodes.push_back(std::make_unique<testing_support::DoorProcess>(
        kDoor, dir.path(),
        std::vector<std::string>{"--console", "none", "--drop",
                                 "node" + std::to_string(n) + "/DOOR.SYS"}));
  }
  for (auto& node : nodes) {
    ASSERT_TRUE(node->WaitFor([&] { return node->ScreenHas("Step right up"); }))
        << node->received();
  }
  EXPECT_EQ(dir.Read("cfnode7.jnl"), "");
  auto roster = coinfever::LoadRoster(files);
  ASSERT_TRUE(roster.ok());
  ASSERT_EQ(roster->entries.size(), 1u);
  EXPECT_EQ(roster->entries[0].coins, 499);
  EXPECT_EQ(coinfever::LoadStats(files)->plays, 1);
  const std::string log = dir.Read("lintel.log");
  const std::string line = "completed journal cfnode7.jnl";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
  EXPECT_NE(dir.Read("cfever.log").find("GONE PLAYER's session was cut off; kept from its journal"),
            std::string::npos);
  // Each running node holds a journal of its own.
  std::vector<std::string> problems;
  EXPECT_TRUE(coinfever::CompleteDeadJournals(files, "", problems).empty());
  std::string why;
  EXPECT_FALSE(lintel::platform::HeldFile::Hold(dir.path() + "/cfnode1.jnl", why).ok());
  EXPECT_FALSE(lintel::platform::HeldFile::Hold(dir.path() + "/cfnode2.jnl", why).ok());
}

}  // namespace
