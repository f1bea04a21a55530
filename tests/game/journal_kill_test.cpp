// Eight real cfever30 nodes killed with SIGKILL at random moments after a pull (or after Q), as
// WWIV ends a door and as a power cut does: once `extra maint` has run, every settled pull is
// in the roster and in stats.dat, and every session that settled one is counted as a play.
// The moments come from a seeded generator, so a failure names its seed and repeats.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/records.h"
#include "platform/files.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
const std::string kExtra = std::string(COINFEVER_BINARY_DIR) + "/extra";
constexpr int kNodes = 8;

bool MenuWith(DoorProcess& d, int pulls) {
  return d.RowFrom(9, 5).starts_with(" " + std::to_string(pulls) + " ") && d.CursorAt(22, 34);
}

TEST(JournalKill, EveryPullOfKilledNodesIsAccountedFor) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempDir dir;
    Files files(dir.path());
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);

    struct Node {
      std::unique_ptr<DoorProcess> door;
      int pulls = 0;      // pulls typed
      bool quit = false;  // Q typed after them
      int killAfterUs = 0;
    };
    std::vector<Node> nodes(kNodes);
    for (int n = 1; n <= kNodes; ++n) {
      Node& node = nodes[n - 1];
      const std::string sub = "node" + std::to_string(n);
      std::filesystem::create_directory(dir.path() + "/" + sub);
      std::vector<std::string> lines =
          testing_support::StdioDoorSys("KILLED PLAYER " + std::to_string(n));
      lines[3] = std::to_string(n);
      testing_support::WriteLines(dir.path() + "/" + sub + "/DOOR.SYS", lines);
      node.pulls = std::uniform_int_distribution<int>(1, 4)(random);
      node.quit = std::uniform_int_distribution<int>(0, 3)(random) == 0;
      // Up to 12 ms: a pull's hold with its flushes takes several.
      node.killAfterUs = std::uniform_int_distribution<int>(0, 12000)(random);
      node.door = std::make_unique<DoorProcess>(
          kDoor, dir.path(),
          std::vector<std::string>{"--console", "none", "--drop", sub + "/DOOR.SYS"});
    }
    for (Node& node : nodes) {
      DoorProcess& d = *node.door;
      ASSERT_TRUE(d.WaitFor([&] { return d.ScreenHas("Step right up"); })) << d.received();
      d.Type("\r");
      ASSERT_TRUE(d.WaitFor([&] { return d.ScreenHas("This tournament ends in"); }));
      d.Type("\r");
    }
    // Every node pulls its pulls but the last, waiting for each to show.
    for (int i = 0;; ++i) {
      bool any = false;
      for (Node& node : nodes) {
        if (i + 1 < node.pulls) {
          DoorProcess& d = *node.door;
          ASSERT_TRUE(d.WaitFor([&] { return MenuWith(d, 25 - i); }));
          d.Type("1");
          any = true;
        }
      }
      if (!any) {
        break;
      }
    }
    // The last pull (and Q) on all nodes at once, then each killed at its moment.
    for (Node& node : nodes) {
      DoorProcess& d = *node.door;
      ASSERT_TRUE(d.WaitFor([&] { return MenuWith(d, 25 - (node.pulls - 1)); }));
    }
    const auto start = std::chrono::steady_clock::now();
    for (Node& node : nodes) {
      node.door->Type(node.quit ? "1q" : "1");
    }
    std::vector<Node*> order;
    for (Node& node : nodes) {
      order.push_back(&node);
    }
    std::sort(order.begin(), order.end(),
              [](const Node* a, const Node* b) { return a->killAfterUs < b->killAfterUs; });
    for (Node* node : order) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(node->killAfterUs));
      node->door->Signal(SIGKILL);
    }
    for (Node& node : nodes) {
      EXPECT_EQ(node.door->WaitExit(), 128 + SIGKILL);
    }

    const testing_support::CommandResult maint =
        testing_support::RunCommand(testing_support::ShellQuote(kExtra) + " --dir " +
                                    testing_support::ShellQuote(dir.path()) + " maint");
    ASSERT_EQ(maint.status, 0) << maint.output;
    for (int n = 1; n <= kNodes; ++n) {
      EXPECT_EQ(dir.Read("cfnode" + std::to_string(n) + ".jnl"), "");
    }
    auto stats = coinfever::LoadStats(files);
    auto roster = coinfever::LoadRoster(files);
    ASSERT_TRUE(stats.ok());
    ASSERT_TRUE(roster.ok());
    const std::string log = dir.Read("lintel.log");
    const std::string activity = dir.Read("cfever.log");
    // Each session that settled a pull is in the roster once and counted as one play.
    EXPECT_EQ(stats->plays, static_cast<std::int32_t>(roster->entries.size())) << log;
    std::map<std::string, int> seen;
    for (const coinfever::RosterEntry& e : roster->entries) {
      EXPECT_EQ(++seen[e.name], 1) << e.name;
    }
    // Every pull in stats.dat is one the journals or the ends stored.
    const int pullsCounted = stats->wins + stats->losses - 2;
    if (activity.find("hit it BIG!") == std::string::npos) {
      std::int64_t net = 0;
      for (const coinfever::RosterEntry& e : roster->entries) {
        net += e.coins - 500;
      }
      // A losing pull costs its bet; a winning one pays its win.
      EXPECT_EQ(net, std::int64_t{stats->coinsPaidOut - 5} - (stats->losses - 1)) << log;
      EXPECT_EQ(stats->coinsPutIn - 5, pullsCounted);  // every bet was 1
    }
    // What each caller saw last is what the roster holds: the menu after the last pull, or
    // the final score after Q.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      DoorProcess& d = *nodes[i].door;
      d.Drain();
      std::optional<int> shown;
      if (nodes[i].quit && d.ScreenHas("Your final score is $")) {
        const std::string row = d.screen().Text(1);
        shown = std::stoi(row.substr(row.find('$') + 1));
      } else if (!nodes[i].quit && MenuWith(d, 25 - nodes[i].pulls)) {
        shown = std::stoi(d.RowFrom(16, 40));
      }
      if (!shown) {
        continue;  // killed before the screen caught up: either balance may be kept
      }
      const std::string name = "KILLED PLAYER " + std::to_string(i + 1);
      bool found = false;
      for (const coinfever::RosterEntry& e : roster->entries) {
        if (e.name == name) {
          found = true;
          EXPECT_EQ(e.coins, *shown) << name;
        }
      }
      EXPECT_TRUE(found) << name << " saw a balance of " << *shown << "\n" << log;
    }
  }
}

}  // namespace
