// Several real cfever30 processes on one game directory, finishing their sessions at the same
// moment: nobody's result is lost and no reader ever finds a game file half-written.

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/records.h"
#include "platform/files.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
constexpr int kNodes = 6;
constexpr int kPulls = 3;  // each of 1 coin

// One step of a node's session: when `ready` holds, type `keys`. A step marked `together`
// waits until every node is ready for it, so the nodes act at the same moment.
struct Step {
  std::function<bool(DoorProcess&)> ready;
  std::string keys;
  bool together = false;
};

std::vector<Step> Session() {
  auto prompt = [](const std::string& screenText) {
    return [screenText](DoorProcess& d) {
      return d.ScreenHas(screenText) && d.RowHas(23, "to Continue");
    };
  };
  auto menuWith = [](int pulls) {
    return [pulls](DoorProcess& d) {
      return d.RowFrom(9, 5).starts_with(" " + std::to_string(pulls) + " ") && d.CursorAt(22, 34);
    };
  };
  std::vector<Step> steps{{prompt("Step right up"), "\r"},
                          {prompt("This tournament ends in"), "\r"}};
  for (int i = 0; i < kPulls; ++i) {
    steps.push_back({menuWith(25 - i), "1"});
  }
  steps.push_back({menuWith(25 - kPulls), "Q", true});
  steps.push_back({[](DoorProcess& d) { return d.RowHas(7, "Enter (Y/N) -->"); }, "N"});
  return steps;
}

TEST(MultiNode, SessionsFinishingTogetherKeepEveryResult) {
  TempDir dir;
  Files files(dir.path());
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);

  std::vector<std::string> names;
  std::vector<std::unique_ptr<DoorProcess>> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    const std::string node = "node" + std::to_string(n);
    names.push_back("PLAYER \"" + std::to_string(n) + "\" OF " + std::to_string(kNodes));
    std::filesystem::create_directory(dir.path() + "/" + node);
    testing_support::WriteLines(dir.path() + "/" + node + "/DOOR.SYS",
                                testing_support::StdioDoorSys(names.back()));
    testing_support::WriteLines(dir.path() + "/" + node + ".cfg",
                                {node + "/door.sys", "Multi Node BBS", "Test", "Sysop"});
    nodes.push_back(std::make_unique<DoorProcess>(
        kDoor, dir.path(), std::vector<std::string>{"--console", "none", node + ".cfg"}));
  }

  // Drive every node through its steps, reading the game files between any two outputs.
  const std::vector<Step> steps = Session();
  std::vector<std::size_t> at(kNodes, 0);
  int unreadable = 0;
  for (;;) {
    bool allDone = true;
    bool allTogether = true;
    for (int i = 0; i < kNodes; ++i) {
      DoorProcess& d = *nodes[static_cast<std::size_t>(i)];
      d.Drain();
      std::size_t& step = at[static_cast<std::size_t>(i)];
      while (step < steps.size() && !steps[step].together && steps[step].ready(d)) {
        d.Type(steps[step++].keys);
      }
      allDone = allDone && step == steps.size();
      allTogether =
          allTogether && step < steps.size() && steps[step].together && steps[step].ready(d);
    }
    if (allTogether) {
      for (int i = 0; i < kNodes; ++i) {
        nodes[static_cast<std::size_t>(i)]->Type(steps[at[static_cast<std::size_t>(i)]++].keys);
      }
    }
    unreadable += !coinfever::LoadRoster(files).ok() + !coinfever::LoadStats(files).ok() +
                  !coinfever::LoadHighScore(files).ok();
    if (allDone) {
      break;
    }
    std::vector<pollfd> fds;
    for (const auto& d : nodes) {
      fds.push_back({d->fd(), POLLIN, 0});
    }
    ASSERT_GT(poll(fds.data(), fds.size(), 20000), 0)
        << "a node went quiet; steps reached: " << at[0] << " " << at[1] << " " << at[2];
  }
  for (const auto& d : nodes) {
    EXPECT_EQ(d->WaitExit(), 0);
  }
  EXPECT_EQ(unreadable, 0);

  // Every player is in the roster once, under the name the game stores.
  auto roster = coinfever::LoadRoster(files);
  ASSERT_TRUE(roster.ok());
  std::set<std::string> stored;
  std::int32_t best = 0;
  for (const coinfever::RosterEntry& e : roster->entries) {
    stored.insert(e.name);
    best = std::max(best, e.coins);
  }
  EXPECT_EQ(roster->entries.size(), static_cast<std::size_t>(kNodes));
  for (const std::string& name : names) {
    EXPECT_EQ(stored.count(coinfever::StoredName(name)), 1u) << name;
  }
  EXPECT_EQ(coinfever::LoadHighScore(files)->score, static_cast<float>(best));

  // The counters hold every session's plays and pulls (unless a jackpot reset them).
  const std::string log = dir.Read("cfever.log");
  auto stats = coinfever::LoadStats(files);
  ASSERT_TRUE(stats.ok());
  if (log.find("hit it BIG!") == std::string::npos) {
    EXPECT_EQ(stats->plays, kNodes);
    EXPECT_EQ(stats->coinsPutIn, 5 + kNodes * kPulls);
    EXPECT_EQ(stats->wins + stats->losses, 2 + kNodes * kPulls);
  }

  // One whole entry line per node; lines of different nodes never mix.
  int entries = 0;
  for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = log.substr(start, end - start);
    if (line.find(" entered door at ") != std::string::npos) {
      ++entries;
      EXPECT_EQ(line.size(), line.find(" entered door at ") + 17 + 8 + 4 + 10) << line;
    }
  }
  EXPECT_EQ(entries, kNodes);

  // Each node wrote its own drop file back.
  for (int n = 1; n <= kNodes; ++n) {
    auto doorSys = files.ReadLines("node" + std::to_string(n) + "/DOOR.SYS");
    ASSERT_TRUE(doorSys.ok());
    ASSERT_GE(doorSys->size(), 52u);
    EXPECT_EQ((*doorSys)[8], "N");
    EXPECT_EQ((*doorSys)[9], names[static_cast<std::size_t>(n - 1)]);
  }
}

}  // namespace
