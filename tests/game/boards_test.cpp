// The README's recipe for each board, run as that board runs a door: its argument pattern,
// its descriptor layout and a drop file in its layout. A caller plays to the menu and quits;
// the drop file goes back where the board reads it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_launch.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using testing_support::BoardDoor;
using testing_support::BoardIo;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

// DOOR.SYS as ENiGMA writes it: COM1: although the caller is on the door's pty, the 12-hour
// time of day, the caller alarm on.
std::vector<std::string> EnigmaDoorSys() {
  std::vector<std::string> lines = testing_support::StdioDoorSys("Enigma Caller");
  lines[0] = "COM1:";
  lines[1] = "57600";
  lines[4] = "57600";
  lines[8] = "Y";
  lines[43] = "02:30";
  lines[44] = "02:30";
  return lines;
}

std::vector<std::string> Door32(const std::string& handle, const std::string& bbs) {
  return {"2", handle, "57600", bbs, "7", "Door32 Caller", "d32", "30", "60", "1", "1"};
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& l : lines) {
    bytes += l + end;
  }
  return bytes;
}

struct Board {
  const char* name;
  BoardIo io;
  const char* dropFile;  // below the board's node directory
  std::vector<std::string> lines;
  const char* lineEnd;
  std::vector<std::string> args;  // "{node}" is the node directory, "{game}" the game's
  bool writtenBack;               // a format the door writes back (DOOR.SYS)
};

std::vector<Board> Boards() {
  const std::string socketFd = std::to_string(testing_support::kBoardSocketFd);
  std::vector<std::string> syncDoorSys = testing_support::StdioDoorSys("Sync Caller");
  syncDoorSys[0] = "COM0:";
  return {
      {"Synchronet, standard I/O, DOOR.SYS",
       BoardIo::PtyLeader,
       "door.sys",
       syncDoorSys,
       "\r\n",
       {"--stdio", "--dir", "{game}", "--node", "1", "--drop", "{node}/door.sys"},
       true},
      {"Synchronet, socket I/O, DOOR32.SYS",
       BoardIo::InheritedSocket,
       "door32.sys",
       Door32(socketFd, "Synchronet"),
       "\r\n",
       {"--dir", "{game}", "--drop", "{node}/door32.sys"},
       false},
      {"ENiGMA, stdio, DOOR.SYS",
       BoardIo::PtyLeader,
       "DOOR.SYS",
       EnigmaDoorSys(),
       "\r\n",
       {"--stdio", "--drop", "{node}/DOOR.SYS"},
       true},
      {"ENiGMA, stdio, DOOR32.SYS",
       BoardIo::PtyLeader,
       "DOOR32.SYS",
       Door32("-1", "ENiGMA"),
       "\r\n",
       {"--stdio", "--drop", "{node}/DOOR32.SYS"},
       false},
      {"ENiGMA, socket, DOOR32.SYS",
       BoardIo::ConnectBack,
       "DOOR32.SYS",
       Door32("-1", "ENiGMA"),
       "\r\n",
       {"--connect", "127.0.0.1:{port}", "--drop", "{node}/DOOR32.SYS"},
       false},
      {"Mystic, DOOR32.SYS",
       BoardIo::Pipes,
       "door32.sys",
       Door32("1", "Mystic"),
       "\r\n",
       {"--stdio", "--dir", "{game}", "--drop", "{node}/door32.sys"},
       false},
  };
}

TEST(BoardLaunch, EachRecipeReachesTheMenuAndEndsCleanly) {
  for (Board& b : Boards()) {
    SCOPED_TRACE(b.name);
    TempDir game;
    TempDir board;
    testing_support::InitRealGameDir(game.path(), testing_support::Maintenance::Done);
    const std::string node = board.path() + "/node1";
    std::filesystem::create_directory(node);
    const std::string dropName = std::string("node1/") + b.dropFile;
    board.Write(dropName, Joined(b.lines, b.lineEnd));
    for (std::string& a : b.args) {
      for (const auto& [from, to] :
           {std::pair<std::string, std::string>{"{node}", node}, {"{game}", game.path()}}) {
        if (const std::size_t at = a.find(from); at != std::string::npos) {
          a.replace(at, from.size(), to);
        }
      }
    }
    // ENiGMA starts the door in the game directory (its cwd); the others get --dir.
    BoardDoor door(kDoor, game.path(), b.io, b.args);
    auto pressEnter = [&] { return door.ScreenHas("to Continue"); };
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnter(); }))
        << door.received() << game.Read("stderr.txt") << game.Read("lintel.log");
    door.Type("\r");
    ASSERT_TRUE(
        door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnter(); }));
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor([&] {
      return door.screen().cursorRow() == 22 && door.screen().cursorCol() == 34;
    })) << "no main menu";
    door.Type("Q");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Enter (Y/N) -->"); }));
    door.Type("n");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Please wait while"); }));
    EXPECT_EQ(door.WaitExit(), 0);

    // Nothing of the sysop's console reached the caller.
    EXPECT_EQ(door.received().find("\x1b[?1049h"), std::string::npos);
    const std::string dropAfter = board.Read(dropName);
    if (b.writtenBack) {
      // Written back in place: the writer hands the caller alarm (line 9) back as "N".
      std::vector<std::string> want = b.lines;
      ASSERT_EQ(want[8], "Y");
      EXPECT_NE(dropAfter.find("\r\nN\r\n" + want[9] + "\r\n"), std::string::npos) << dropAfter;
    } else {
      EXPECT_EQ(dropAfter, Joined(b.lines, b.lineEnd));  // DOOR32.SYS is not read back
    }
    const std::string log = game.Read("lintel.log");
    EXPECT_NE(log.find(" start: caller \""), std::string::npos) << log;
    EXPECT_NE(log.find(" end: EndDoor Y"), std::string::npos) << log;
  }
}

// A board's pty child leads its terminal's session: that terminal is the caller's, so not even
// a start-up error is drawn on it. Started from a sysop's shell on the same kind of terminal,
// the door keeps its console.
TEST(BoardLaunch, ConsoleOnlyWhereASysopStartedTheDoor) {
  for (const BoardIo io : {BoardIo::PtyLeader, BoardIo::PtyShell}) {
    const bool board = io == BoardIo::PtyLeader;
    SCOPED_TRACE(board ? "board's pty child" : "sysop's shell");
    TempDir game;
    BoardDoor door(kDoor, game.path(), io, {"missing.cfg"});
    EXPECT_EQ(door.WaitExit(30), 0);
    if (board) {
      EXPECT_EQ(door.received(), "") << "the caller's screen got console output";
    } else {
      EXPECT_TRUE(door.ScreenHas("File not found  Aborting.......") ||
                  door.received().find("File not found") != std::string::npos)
          << door.received();
    }
    EXPECT_NE(game.Read("lintel.log").find("configuration file"), std::string::npos);
  }
}

// The PCBoard type as today's boards write it, without PCBOARD.DAT: Synchronet's PCBOARD.SYS
// with USERS.SYS (its %f names PCBOARD.SYS), WWIV's pcboard.sys alone (%O). The session starts
// from those files and hands back only them.
TEST(BoardLaunch, PcboardTypeStartsFromThePcboardSysTheBoardWrites) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // under fixtures/boards; the first is the drop file
    int minutesLeftWord;             // what goes back at offset 109
  };
  const Case cases[] = {
      {"Synchronet, PCBOARD.SYS and USERS.SYS",
       {"synchronet-3.22/PCBOARD/PCBOARD.SYS", "synchronet-3.22/PCBOARD/USERS.SYS"},
       239},
      {"WWIV, pcboard.sys alone (minutes in seconds)", {"wwiv-5.9/pcboard.sys"}, 9 * 60},
  };
  auto fixture = [](const std::string& relative) {
    std::ifstream in(
        std::string(COINFEVER_SOURCE_DIR) + "/tests/dropfiles/fixtures/boards/" + relative,
        std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  auto name = [](const std::string& path) {
    return std::filesystem::path(path).filename().string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir game;
    TempDir board;
    testing_support::InitRealGameDir(game.path(), testing_support::Maintenance::Done);
    std::filesystem::create_directory(board.path() + "/node1");
    for (const char* f : c.files) {
      board.Write("node1/" + name(f), fixture(f));
    }
    const std::string drop = board.path() + "/node1/" + name(c.files[0]);
    BoardDoor door(kDoor, game.path(), BoardIo::PtyLeader,
                   {"--stdio", "--dir", game.path(), "--node", "1", "--drop", drop});
    auto pressEnter = [&] { return door.ScreenHas("to Continue"); };
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnter(); }))
        << door.received() << game.Read("lintel.log");
    door.Type("\r");
    ASSERT_TRUE(
        door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnter(); }));
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor([&] {
      return door.screen().cursorRow() == 22 && door.screen().cursorCol() == 34;
    })) << "no main menu";
    door.Type("Q");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Enter (Y/N) -->"); }));
    door.Type("n");
    EXPECT_EQ(door.WaitExit(), 0);

    const std::string back = board.Read("node1/" + name(c.files[0]));
    ASSERT_EQ(back.size(), fixture(c.files[0]).size());
    EXPECT_EQ(static_cast<unsigned char>(back[109]) | static_cast<unsigned char>(back[110]) << 8,
              c.minutesLeftWord);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(board.path() + "/node1")) {
      ++files;
    }
    EXPECT_EQ(files, c.files.size()) << "only the files the board wrote go back";
    if (c.files.size() > 1) {
      EXPECT_EQ(board.Read("node1/USERS.SYS")[39], 1);  // USERS.SYS written back too
    }
    const std::string log = game.Read("lintel.log");
    EXPECT_NE(log.find(" end: EndDoor Y"), std::string::npos) << log;
  }
}

}  // namespace
