// Two WWIV nodes on one game directory. WWIV's CHAIN.TXT, DORINFO1.DEF and CALLINFO.BBS carry
// no node, so node 2 writes what node 1 writes: --node tells them apart, and each is its own
// node for the sysop's tools.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/node_console/client.h"
#include "support/board_launch.h"
#include "support/drop_fixtures.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using testing_support::BoardDoor;
using testing_support::BoardIo;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

// The `extra nodes` row of node `node` ("" when it is not listed).
std::string NodeRow(const std::string& gameDir, int node) {
  std::ostringstream out, err;
  coinfever::companion::ListNodes(gameDir, out, err);
  std::istringstream lines(out.str());
  const std::string start = "   " + std::to_string(node) + "  ";
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start)) {
      return line;
    }
  }
  return "";
}

TEST(BoardNodes, TwoWwivNodesWithoutANodeInTheirDropFilesAreTwoNodes) {
  for (const char* file : {"chain.txt", "dorinfo1.def", "callinfo.bbs"}) {
    SCOPED_TRACE(file);
    TempDir game;
    TempDir board;
    testing_support::InitRealGameDir(game.path(), testing_support::Maintenance::Done);
    std::vector<std::unique_ptr<BoardDoor>> doors;
    for (const int node : {1, 2}) {
      // WWIV's e/N/temp: the node's own directory, the same file names on every node.
      const std::string temp = board.path() + "/e/" + std::to_string(node) + "/temp";
      std::filesystem::create_directories(temp);
      board.Write(
          "e/" + std::to_string(node) + "/temp/" + file,
          testing_support::ReadFixture(
              std::string(node == 1 ? "boards/wwiv-5.9/" : "boards/wwiv-5.9/node2/") + file));
      doors.push_back(std::make_unique<BoardDoor>(
          kDoor, game.path(), BoardIo::PtyLeader,
          std::vector<std::string>{"--stdio", "--dir", game.path(), "--node", std::to_string(node),
                                   "--drop", temp + "/" + file}));
    }
    for (auto& door : doors) {
      ASSERT_TRUE(door->WaitFor([&] { return door->ScreenHas("to Continue"); }))
          << door->received() << game.Read("lintel.log");
    }
    EXPECT_NE(NodeRow(game.path(), 1), "");
    EXPECT_NE(NodeRow(game.path(), 2), "");
    const std::string log = game.Read("lintel.log");
    EXPECT_NE(log.find("node 1 start:"), std::string::npos) << log;
    EXPECT_NE(log.find("node 2 start:"), std::string::npos) << log;
    EXPECT_EQ(log.find("warning:"), std::string::npos) << log;  // --node was given
    for (auto& door : doors) {
      door->HangUp();
      EXPECT_EQ(door->WaitExit(), 0);
    }
  }
}

}  // namespace
