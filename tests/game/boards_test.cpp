// The README's recipe for each board, run as that board runs a door: the command line as the
// sysop types it with the board's placeholders filled in, its descriptor layout, stderr where
// the board puts it, and the drop file the board wrote (from ../shared/boards where there is
// one) in its place. A caller plays to the menu and quits; the drop file goes back where the
// board reads it, and no telnet byte crosses a stream that is not telnet.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/board_launch.h"
#include "support/door_process.h"
#include "support/drop_fixtures.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using testing_support::BoardDoor;
using testing_support::BoardIo;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A drop file as a real board wrote it (../shared/boards).
std::string Written(const std::string& name) {
  const std::string bytes =
      ReadFile(std::string(COINFEVER_SOURCE_DIR) + "/../shared/boards/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& l : lines) {
    bytes += l + end;
  }
  return bytes;
}

// The file with line `n` (from 1) replaced, its line end kept.
std::string WithLine(std::string bytes, int n, const std::string& value) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) {
    at = bytes.find('\n', at) + 1;
  }
  std::size_t end = bytes.find('\n', at);
  if (end > at && bytes[end - 1] == '\r') {
    --end;
  }
  return bytes.replace(at, end - at, value);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) {
    out.push_back(w);
  }
  return out;
}

enum class WriteBack { InPlace, Untouched, Unchecked };

struct Recipe {
  const char* name;
  BoardIo io;
  // What the sysop copies from the README: a command line, a line of the board's
  // configuration, or a wrapper script's exec line ("$1" the node, "$2" the socket).
  std::string typed;
  int limit;  // the board's limit on what is typed, in characters; 0 for none
  // The program the board starts and its arguments, with the board's placeholders; empty:
  // the words of `typed`. A script is written from `typed` and started with these.
  std::vector<std::string> argv;
  bool script;
  std::vector<std::pair<std::string, std::string>> placeholders;
  const char* dropFile;  // where the board writes it, below the board's directory
  std::string dropBytes;
  WriteBack writeBack;
  // Where the board bounds the command line it builds from `typed` (Synchronet's, 511
  // characters), that bound, and the board's directory as installed.
  int expandedLimit = 0;
  const char* root = "";
};

// DOOR32.SYS as Magicka (comm type 2, its socket), Envy (comm type 0, the socket it relays),
// ViSiON/3 and x84 (comm type 0, handle 0; x84 ends the last line with LF alone) write it.
std::string Door32(const std::string& type, const std::string& handle, const std::string& bbs,
                   const std::string& lastEnd) {
  return Joined({type, handle, "38400", bbs, "7", "Door Caller", "dcaller", "30", "60", "1"},
                "\r\n") +
         "1" + lastEnd;
}

std::vector<Recipe> Recipes() {
  const std::string sync31 = Written("synchronet-3.22/DOOR31/DOOR.SYS");
  const std::string syncSocket =
      WithLine(WithLine(Written("synchronet-3.22/DOOR32/DOOR32.SYS"), 1, "2"), 2, "5");
  const std::string wwiv = Written("wwiv-5.9/door.sys");
  const std::string wwivDrop = "{board}/e/1/temp/door.sys";
  const std::vector<std::string> visionStdio = {
      "/usr/games/cfever30", "--stdio", "--dir", "/var/lib/coinfever", "--node", "{NODE}", "--drop",
      "{DROPFILE}"};
  std::vector<std::string> visionSocket = visionStdio;
  visionSocket[1] = "--socket";
  visionSocket.insert(visionSocket.begin() + 2, "3");
  const std::vector<std::pair<std::string, std::string>> vision = {
      {"{NODE}", "1"}, {"{DROPFILE}", "{board}/vision3_node1_1/DOOR32.SYS"}};
  const std::string visionDrop = Door32("0", "0", "ViSiON/3", "\r\n");
  const std::vector<std::pair<std::string, std::string>> enigma = {{"{node}", "1"},
                                                                   {"{srvPort}", "{port}"}};
  return {
      {"Synchronet, standard I/O, DOOR.SYS (31 lines)",
       BoardIo::PtyStderrApart,
       "/usr/games/cfever30 --stdio --dir /var/lib/coinfever --node %# --drop %nDOOR.SYS",
       100,
       {},
       false,
       {{"%#", "1"}, {"%n", "{board}/node1/"}},
       "node1/DOOR.SYS",
       sync31,
       WriteBack::InPlace,
       511,
       "/sbbs"},
      {"Synchronet, standard I/O, SFDOORS.DAT",
       BoardIo::PtyStderrApart,
       "/usr/games/cfever30 --stdio --dir /var/lib/coinfever --node %# --drop %nSFDOORS.DAT",
       100,
       {},
       false,
       {{"%#", "1"}, {"%n", "{board}/node1/"}},
       "node1/SFDOORS.DAT",
       Written("synchronet-3.22/SFDOORS/SFDOORS.DAT"),
       WriteBack::InPlace,
       511,
       "/sbbs"},
      {"Synchronet, socket I/O, DOOR32.SYS",
       BoardIo::RelaySocket,
       "/usr/games/cfever30 --dir /var/lib/coinfever --node %# --drop %f",
       100,
       {},
       false,
       {{"%#", "1"}, {"%f", "{board}/node1/DOOR32.SYS"}},
       "node1/DOOR32.SYS",
       syncSocket,
       WriteBack::Untouched,
       511,
       "/sbbs"},
      {"WWIV, DOOR32 (Socket)",
       BoardIo::CallerSocket,
       "/usr/games/cfever30 --socket %H --dir /var/lib/coinfever --drop %R",
       79,
       {},
       false,
       {{"%H", "{fd}"}, {"%R", wwivDrop}},
       "e/1/temp/door.sys",
       wwiv,
       WriteBack::InPlace},
      {"WWIV, STDIO",
       BoardIo::PtyLeader,
       "/usr/games/cfever30 --stdio --dir /var/lib/coinfever --drop %R",
       79,
       {},
       false,
       {{"%R", wwivDrop}},
       "e/1/temp/door.sys",
       wwiv,
       WriteBack::InPlace},
      {"WWIV, Listen Socket Port",
       BoardIo::ConnectBack,
       "/usr/games/cfever30 --connect 127.0.0.1:%Z --dir /var/lib/coinfever --drop %R",
       79,
       {},
       false,
       {{"%Z", "{port}"}, {"%R", wwivDrop}},
       "e/1/temp/door.sys",
       wwiv,
       WriteBack::InPlace},
      {"WWIV, Listen UNIX Socket",
       BoardIo::ConnectUnix,
       "/usr/games/cfever30 --connect unix:%Z --dir /var/lib/coinfever --drop %R",
       79,
       {},
       false,
       {{"%Z", "{unix}"}, {"%R", wwivDrop}},
       "e/1/temp/door.sys",
       wwiv,
       WriteBack::InPlace},
      {"ENiGMA, io: stdio, DOOR.SYS",
       BoardIo::PtyLeader,
       R"(args: [ "--stdio", "--node", "{node}", "--drop", "{dropFilePath}" ])",
       0,
       {"/usr/games/cfever30", "--stdio", "--node", "{node}", "--drop", "{dropFilePath}"},
       false,
       {{"{node}", "1"}, {"{dropFilePath}", "{board}/enigma/DOOR.SYS"}},
       "enigma/DOOR.SYS",
       Written("enigma/DOOR.SYS"),
       WriteBack::Unchecked},
      {"ENiGMA, io: stdio, DOOR32.SYS",
       BoardIo::PtyLeader,
       R"(args: [ "--stdio", "--node", "{node}", "--drop", "{dropFilePath}" ])",
       0,
       {"/usr/games/cfever30", "--stdio", "--node", "{node}", "--drop", "{dropFilePath}"},
       false,
       {{"{node}", "1"}, {"{dropFilePath}", "{board}/enigma/door32.sys"}},
       "enigma/door32.sys",
       Written("enigma/door32.sys"),
       WriteBack::Untouched},
      {"ENiGMA, io: socket, DOOR32.SYS",
       BoardIo::ConnectBack,
       R"(args: [ "--connect", "127.0.0.1:{srvPort}", "--node", "{node}", "--drop", "{dropFilePath}" ])",
       0,
       {"/usr/games/cfever30", "--connect", "127.0.0.1:{srvPort}", "--node", "{node}", "--drop",
        "{dropFilePath}"},
       false,
       {{"{node}", "1"}, {"{srvPort}", "{port}"}, {"{dropFilePath}", "{board}/enigma/door32.sys"}},
       "enigma/door32.sys",
       Written("enigma/door32.sys"),
       WriteBack::Untouched},
      {"Mystic, D3, DOOR32.SYS",
       BoardIo::Pipes,
       "/usr/games/cfever30 --stdio --dir /var/lib/coinfever --drop %Pdoor32.sys",
       0,
       {},
       false,
       {{"%P", "{board}/temp1/"}},
       "temp1/door32.sys",
       Door32("1", "1", "Mystic BBS", "\r\n"),
       WriteBack::Untouched},
      {"Magicka, Stdio = true",
       BoardIo::PtyStderrApart,
       R"(exec /usr/games/cfever30 --stdio --node "$1" --dir /var/lib/coinfever --drop /home/magicka/node"$1"/door32.sys)",
       0,
       {"1", "{fd}"},
       true,
       {},
       "node1/door32.sys",
       Door32("2", "5", "Magicka 0.14", "\r\n"),
       WriteBack::Untouched},
      {"Magicka, Stdio = false (the caller's socket)",
       BoardIo::CallerSocket,
       R"(exec /usr/games/cfever30 --socket "$2" --node "$1" --dir /var/lib/coinfever --drop /home/magicka/node"$1"/door32.sys)",
       0,
       {"1", "{fd}"},
       true,
       {},
       "node1/door32.sys",
       Door32("2", "5", "Magicka 0.14", "\r\n"),
       WriteBack::Untouched},
      {"Envy (Talisman's successor), doors.toml script",
       BoardIo::PtyStderrApart,
       R"(exec /usr/games/cfever30 --stdio --node "$1" --dir /var/lib/coinfever --drop /home/envy/temp/"$1"/door32.sys)",
       0,
       {"1"},
       true,
       {},
       "temp/1/door32.sys",
       Door32("0", "7", "Envy 0.3-abc", "\r\n"),
       WriteBack::Untouched},
      {"ViSiON/3, STDIO on a pty", BoardIo::PtyLeader,
       R"("commands": ["/usr/games/cfever30", "--stdio", "--dir", "/var/lib/coinfever", "--node", "{NODE}", "--drop", "{DROPFILE}"])",
       0, visionStdio, false, vision, "vision3_node1_1/DOOR32.SYS", visionDrop,
       WriteBack::Untouched},
      {"ViSiON/3, STDIO without a pty", BoardIo::PipesOneForOut,
       R"("commands": ["/usr/games/cfever30", "--stdio", "--dir", "/var/lib/coinfever", "--node", "{NODE}", "--drop", "{DROPFILE}"])",
       0, visionStdio, false, vision, "vision3_node1_1/DOOR32.SYS", visionDrop,
       WriteBack::Untouched},
      {"ViSiON/3, SOCKET (socket pair on fd 3)", BoardIo::SocketPairFd3,
       R"("commands": ["/usr/games/cfever30", "--socket", "3", "--dir", "/var/lib/coinfever", "--node", "{NODE}", "--drop", "{DROPFILE}"])",
       0, visionSocket, false, vision, "vision3_node1_1/DOOR32.SYS", visionDrop,
       WriteBack::Untouched},
      {"x84, sesame",
       BoardIo::PtyLeader,
       "coinfever = /usr/games/cfever30 --stdio --dir /var/lib/coinfever --node {node} --drop "
       "/home/x84/dropfiles/DOOR32.SYS",
       0,
       {},
       false,
       {{"{node}", "1"}},
       "dropfiles/DOOR32.SYS",
       Door32("0", "0", "x/84", "\n"),
       WriteBack::Untouched},
  };
}

// The board's paths in a recipe, for this run: the program, the game directory and the
// board's own directory.
std::string Here(std::string text, const std::string& game, const std::string& board) {
  ReplaceAll(text, "/usr/games/cfever30", kDoor);
  ReplaceAll(text, "/var/lib/coinfever", game);
  for (const char* home : {"/home/magicka", "/home/envy", "/home/x84"}) {
    ReplaceAll(text, home, board);
  }
  ReplaceAll(text, "{board}", board);
  return text;
}

time_t ModifiedAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Plays the door from its first screen to the main menu and quits there, as a caller would:
// "" when every screen came, else the one that did not.
std::string ToTheMenuAndOut(BoardDoor& door) {
  auto pressEnter = [&] { return door.ScreenHas("to Continue"); };
  if (!door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnter(); })) {
    return "no greeting";
  }
  door.Type("\r");
  if (!door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnter(); })) {
    return "no tournament screen";
  }
  door.Type("\r");
  if (!door.WaitFor(
          [&] { return door.screen().cursorRow() == 22 && door.screen().cursorCol() == 34; })) {
    return "no main menu";
  }
  door.Type("Q");
  if (!door.WaitFor([&] { return door.ScreenHas("Enter (Y/N) -->"); })) {
    return "no quit question";
  }
  door.Type("n");
  return "";
}

TEST(BoardLaunch, EachRecipeIsInTheReadmeAndFitsTheBoard) {
  const std::string readme = ReadFile(std::string(COINFEVER_SOURCE_DIR) + "/README.md");
  for (const Recipe& r : Recipes()) {
    SCOPED_TRACE(r.name);
    EXPECT_NE(readme.find(r.typed), std::string::npos) << "not in the README: " << r.typed;
    if (r.limit > 0) {
      EXPECT_LE(r.typed.size(), static_cast<std::size_t>(r.limit));
    }
    if (r.expandedLimit > 0) {
      std::string expanded = r.typed;
      for (const auto& [from, to] : r.placeholders) {
        ReplaceAll(expanded, from, to);
      }
      ReplaceAll(expanded, "{board}", r.root);
      EXPECT_LE(expanded.size(), static_cast<std::size_t>(r.expandedLimit)) << expanded;
      EXPECT_EQ(expanded.find('{'), std::string::npos) << expanded;
    }
  }
}

TEST(BoardLaunch, EachRecipeReachesTheMenuAndEndsCleanly) {
  for (const Recipe& r : Recipes()) {
    SCOPED_TRACE(r.name);
    TempDir game;
    TempDir board;
    testing_support::InitRealGameDir(game.path(), testing_support::Maintenance::Done);
    const std::string dropPath = board.path() + "/" + r.dropFile;
    std::filesystem::create_directories(std::filesystem::path(dropPath).parent_path());
    board.Write(r.dropFile, r.dropBytes);
    const timespec past[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, dropPath.c_str(), past, 0), 0);

    std::string program;
    std::vector<std::string> args;
    if (r.script) {
      program = board.path() + "/door.sh";
      board.Write("door.sh", "#!/bin/sh\n" + Here(r.typed, game.path(), board.path()) + "\n");
      ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
      args = r.argv;
    } else {
      args = r.argv.empty() ? Words(r.typed) : r.argv;
      if (args.front() == "coinfever") {  // x84's "name = command" line
        args.erase(args.begin(), args.begin() + 2);
      }
      for (std::string& a : args) {
        for (const auto& [from, to] : r.placeholders) {
          ReplaceAll(a, from, to);
        }
        a = Here(a, game.path(), board.path());
      }
      program = args.front();
      args.erase(args.begin());
    }

    BoardDoor door(program, game.path(), r.io, args);
    ASSERT_EQ(ToTheMenuAndOut(door), "")
        << door.received() << game.Read("stderr.txt") << game.Read("lintel.log");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Please wait while"); }));
    EXPECT_EQ(door.WaitExit(), 0);

    // Nothing of the sysop's console reached the caller, and nothing went to a stderr the
    // board logs or forwards.
    EXPECT_EQ(door.received().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(game.Read("stderr.txt"), "");
    // Telnet where the stream carries it, and not one telnet byte elsewhere.
    const std::string willEcho = "\xff\xfb\x01";
    if (testing_support::CarriesTelnet(r.io)) {
      EXPECT_EQ(door.raw().rfind(willEcho, 0), 0u) << "no telnet negotiation";
    } else {
      EXPECT_EQ(door.raw().find('\xff'), std::string::npos) << "a telnet byte on a raw stream";
    }

    switch (r.writeBack) {
      case WriteBack::InPlace:
        EXPECT_GT(ModifiedAt(dropPath), past[0].tv_sec) << "not written back";
        break;
      case WriteBack::Untouched:
        EXPECT_EQ(board.Read(r.dropFile), r.dropBytes);
        break;
      case WriteBack::Unchecked:
        break;
    }
    const std::string log = game.Read("lintel.log");
    EXPECT_NE(log.find(" start: caller \""), std::string::npos) << log;
    EXPECT_NE(log.find(testing_support::CarriesTelnet(r.io) ? " (telnet)\n" : " (raw)\n"),
              std::string::npos)
        << log;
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
    int perMinute;                   // its unit: 1 for minutes, 60 for WWIV's seconds
  };
  const Case cases[] = {
      {"Synchronet, PCBOARD.SYS and USERS.SYS",
       {"synchronet-3.22/PCBOARD/PCBOARD.SYS", "synchronet-3.22/PCBOARD/USERS.SYS"},
       239,
       1},
      {"WWIV, pcboard.sys alone (minutes in seconds)", {"wwiv-5.9/pcboard.sys"}, 9 * 60, 60},
  };
  auto fixture = [](const std::string& relative) {
    return testing_support::ReadFixture("boards/" + relative);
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
    ASSERT_EQ(ToTheMenuAndOut(door), "") << door.received() << game.Read("lintel.log");
    EXPECT_EQ(door.WaitExit(), 0);

    const std::string back = board.Read("node1/" + name(c.files[0]));
    ASSERT_EQ(back.size(), fixture(c.files[0]).size());
    // Less the minutes used: none, or one when the session's seconds crossed a minute.
    const int minutesLeft =
        static_cast<unsigned char>(back[109]) | static_cast<unsigned char>(back[110]) << 8;
    EXPECT_TRUE(minutesLeft == c.minutesLeftWord || minutesLeft == c.minutesLeftWord - c.perMinute)
        << minutesLeft;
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
