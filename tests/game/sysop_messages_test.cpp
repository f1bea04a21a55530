// Where the sysop's messages go and what they say, with the real cfever30 started as boards
// start it: a game directory the door cannot write turns the caller away before the first
// screen, nothing of the sysop's reaches the caller's stderr, --check changes nothing, and
// every unreadable file is named with its line.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/access.h"
#include "support/board_launch.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using testing_support::BoardDoor;
using testing_support::BoardIo;
using testing_support::CommandResult;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
const std::string kExtra = std::string(COINFEVER_BINARY_DIR) + "/extra";
constexpr const char* kClosed = "Coinfever is closed for maintenance; please tell the sysop.";

// Root writes anything, so as root the door runs as nobody (setpriv, no user to create); as
// another user it runs as that user on a directory made read-only.
bool AsRoot() {
  return geteuid() == 0;
}
std::vector<std::string> AsNobody() {
  return {"--reuid=65534", "--regid=65534", "--clear-groups", kDoor};
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Names, types, modes, owners, sizes and modification times of everything below `dir`.
std::string Listing(const std::string& dir) {
  std::vector<std::string> rows;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    rows.push_back(entry.path().string() + " " + std::to_string(st.st_mode) + " " +
                   std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                   std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec));
  }
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& r : rows) {
    out += r + "\n";
  }
  return out;
}

// A game directory, and a node directory beside it that the board writes the drop file into.
struct Site {
  explicit Site(testing_support::Maintenance maintenance = testing_support::Maintenance::Done) {
    testing_support::InitRealGameDir(game.path(), maintenance);
    node = board.path() + "/node1";
    std::filesystem::create_directory(node);
    std::vector<std::string> doorSys = testing_support::StdioDoorSys("Turned Away");
    doorSys[0] = "COM0:";
    doorSys[8] = "Y";  // the caller alarm: written back as N
    testing_support::WriteLines(node + "/door.sys", doorSys);
    chmod(board.path().c_str(), 0755);
    chmod(node.c_str(), 0777);
    chmod((node + "/door.sys").c_str(), 0666);
    chmod(game.path().c_str(), 0755);
  }
  TempDir game;
  TempDir board;
  std::string node;
};

TEST(SysopMessages, AnUnwritableGameDirectoryTurnsTheCallerAwayBeforeTheFirstScreen) {
  if (AsRoot() && RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                             ShellQuote(kDoor) + " --version")
                          .status != 0) {
    GTEST_SKIP() << "the door cannot run as nobody here (setpriv, or the build tree's modes)";
  }
  for (const BoardIo io : {BoardIo::PtyStderrPipe, BoardIo::PtyLeader}) {
    SCOPED_TRACE(io == BoardIo::PtyLeader ? "board pty" : "Synchronet stderr pipe");
    Site site(testing_support::Maintenance::Due);  // not even the maintenance screen comes
    // The log is there and open to all: the refusal's detail can be read in it.
    site.game.Write("lintel.log", "");
    chmod((site.game.path() + "/lintel.log").c_str(), 0666);
    if (!AsRoot()) {
      chmod(site.game.path().c_str(), 0555);
    }
    std::vector<std::string> args = AsRoot() ? AsNobody() : std::vector<std::string>{};
    for (const char* a : {"--stdio", "--dir", "", "--node", "1", "--drop", ""}) {
      args.push_back(a);
    }
    args[args.size() - 5] = site.game.path();
    args.back() = site.node + "/door.sys";
    BoardDoor door(AsRoot() ? "/usr/bin/setpriv" : kDoor, site.board.path(), io, args);
    EXPECT_TRUE(door.WaitFor([&] { return door.ScreenHas(kClosed); })) << door.received();
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_EQ(door.received().find("MAINTENANCE"), std::string::npos);
    EXPECT_EQ(door.received().find("Step right up"), std::string::npos);
    EXPECT_EQ(door.Stderr(), "");
    EXPECT_NE(site.board.Read("node1/door.sys").find("\r\nN\r\nTurned Away\r\n"), std::string::npos)
        << "the drop file was not written back";
    const std::string log = site.game.Read("lintel.log");
    const std::string dir = site.game.path();
    const std::string user = AsRoot() ? "user nobody (uid 65534" : "user ";
    EXPECT_NE(log.find("node 1 refused: game directory " + dir + " cannot be written by " + user),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": " + dir + ": Permission denied (owner "), std::string::npos) << log;
    EXPECT_NE(log.find("mode 0" + std::string(AsRoot() ? "755" : "555") + ")"), std::string::npos)
        << log;
    EXPECT_NE(log.find("fix: chgrp -R "), std::string::npos) << log;
    EXPECT_NE(log.find(" " + dir + " && chmod -R g+rwX " + dir), std::string::npos) << log;
    EXPECT_NE(log.find("node 1 end: EndDoor N"), std::string::npos) << log;
    chmod(site.game.path().c_str(), 0755);
  }
}

// A system log for the test: a datagram socket at /dev/log, where syslog() writes, when the
// machine has none (a container); gone with the object.
class SystemLog {
 public:
  SystemLog() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, kPath);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      bound_ = true;
      chmod(kPath, 0666);
    }
  }
  ~SystemLog() {
    if (bound_) {
      unlink(kPath);
    }
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;
  bool ok() const { return bound_; }
  /// Every message that came within `seconds`, each on its own line.
  std::string Messages(int seconds) {
    std::string out;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, seconds * 1000) > 0) {
      char buf[2048];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
      out += "\n";
      seconds = 1;
    }
    return out;
  }

 private:
  static constexpr const char* kPath = "/dev/log";
  int fd_ = -1;
  bool bound_ = false;
};

// Nothing in the game directory can be written, lintel.log included: the system log gets the
// detail and the fix.
TEST(SysopMessages, WithNoLogToWriteTheRefusalGoesToTheSystemLog) {
  struct stat st {};
  if (!AsRoot() || stat("/dev/log", &st) == 0 ||
      RunCommand("setpriv --reuid=65534 --regid=65534 --clear-groups " + ShellQuote(kDoor) +
                 " --version")
              .status != 0) {
    GTEST_SKIP() << "takes root, no system log of the machine's own, and the door as nobody";
  }
  SystemLog syslog;
  ASSERT_TRUE(syslog.ok());
  Site site;
  std::vector<std::string> args = AsNobody();
  for (const std::string& a : {std::string("--stdio"), std::string("--dir"), site.game.path(),
                               std::string("--drop"), site.node + "/door.sys"}) {
    args.push_back(a);
  }
  BoardDoor door("/usr/bin/setpriv", site.board.path(), BoardIo::PtyLeader, args);
  EXPECT_TRUE(door.WaitFor([&] { return door.ScreenHas(kClosed); })) << door.received();
  EXPECT_EQ(door.WaitExit(), 0);
  EXPECT_FALSE(site.game.Exists("lintel.log"));
  const std::string messages = syslog.Messages(5);
  EXPECT_NE(messages.find("cfever30["), std::string::npos) << messages;
  EXPECT_NE(
      messages.find("game directory " + site.game.path() + " cannot be written by user nobody"),
      std::string::npos)
      << messages;
  EXPECT_NE(messages.find("fix: chgrp -R coinfever " + site.game.path()), std::string::npos)
      << messages;
}

// The node console cannot listen (a file sits where its run directory goes): under a board the
// caller's stderr hears nothing of it, and lintel.log has it once, not at every status report.
TEST(SysopMessages, NothingReachesTheCallersStderrDuringASession) {
  for (const BoardIo io : {BoardIo::PtyStderrPipe, BoardIo::PtyLeader}) {
    SCOPED_TRACE(io == BoardIo::PtyLeader ? "board pty" : "Synchronet stderr pipe");
    Site site;
    site.game.Write("run", "not a directory");
    BoardDoor door(
        kDoor, site.board.path(), io,
        {"--stdio", "--dir", site.game.path(), "--node", "1", "--drop", site.node + "/door.sys"});
    auto pressEnter = [&] { return door.ScreenHas("to Continue"); };
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnter(); }))
        << door.received();
    door.Type("\r");
    ASSERT_TRUE(
        door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnter(); }));
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor([&] { return door.screen().cursorRow() == 22; }));
    door.Type("1");  // a pull: the status bar is reported again
    door.Type("Q");
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Enter (Y/N) -->"); }));
    door.Type("n");
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_EQ(door.Stderr(), "");
    EXPECT_EQ(door.received().find("no node console"), std::string::npos);
    const std::string log = site.game.Read("lintel.log");
    EXPECT_EQ(Count(log, "no node console"), 1u) << log;
  }
}

TEST(SysopMessages, CheckChangesNothingAndChecksForAnotherUser) {
  Site site;
  const std::string before = Listing(site.game.path()) + Listing(site.board.path());
  const CommandResult r =
      RunCommand("cd " + ShellQuote(site.game.path()) + " && " + ShellQuote(kDoor) +
                 " --check --as nobody --stdio --drop " + ShellQuote(site.node + "/door.sys"));
  EXPECT_EQ(Listing(site.game.path()) + Listing(site.board.path()), before);
  const std::string dir = site.game.path();
  EXPECT_NE(r.output.find("a session would create " + dir + "/run/"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("a session would create " + dir + "/lintel.log"), std::string::npos);
  if (AsRoot()) {
    // Root can write everything; the board's user (nobody here) cannot.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("game directory: user root can write every game file"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("problem: game directory " + dir +
                            " cannot be written by user nobody (uid 65534"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  fix: chgrp -R coinfever " + dir + " && chmod -R g+rwX " + dir),
              std::string::npos)
        << r.output;
  }
  const CommandResult unknown =
      RunCommand("cd " + ShellQuote(dir) + " && " + ShellQuote(kDoor) +
                 " --check --as no-such-user-here --drop " + ShellQuote(site.node + "/door.sys"));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("problem: --as no-such-user-here: no user no-such-user-here"),
            std::string::npos)
      << unknown.output;
}

// Each unreadable file is named with its path, the line and what is wrong there.
TEST(SysopMessages, FailuresNameTheFileTheLineAndTheValue) {
  struct Case {
    const char* name;
    const char* file;  // written into the game directory
    std::string bytes;
    const char* args;
    std::string detail;  // "{dir}" is the game directory
  };
  std::vector<std::string> doorSys = testing_support::StdioDoorSys("Caller");
  doorSys[0] = "COM0:";
  const std::string fourLines = "COM0:\r\nfast\r\n8\r\n1\r\n";
  std::string badNode;
  for (std::size_t i = 0; i < doorSys.size(); ++i) {
    badNode += (i == 3 ? std::string("99999") : doorSys[i]) + "\r\n";
  }
  const Case cases[] = {
      {"a four-line DOOR.SYS", "DOOR.SYS", fourLines, "--drop DOOR.SYS",
       "error 62 (Input Past End): drop file {dir}/DOOR.SYS: line 5 is missing: DOOR.SYS needs "
       "52 lines"},
      {"a two-line configuration file", "node.cfg", "DOOR.SYS\r\nMy BBS\r\n", "node.cfg",
       "error 62 (Input Past End): configuration file {dir}/node.cfg: line 3 is missing: a "
       "configuration file needs 4 lines"},
      {"a node number out of range", "DOOR.SYS", badNode, "--drop DOOR.SYS",
       "error 6 (Overflow): drop file {dir}/DOOR.SYS: line 4: \"99999\" is out of range: a number "
       "from "
       "-32768 to 32767 expected"},
      {"a roster with a word for coins", "cfplayer.dat",
       "2\r\n\"ANN\",\"12-01-2026\",500\r\n\"BOB\",\"12-01-2026\",lots\r\n", "--drop DOOR.SYS",
       "error 13 (Type Mismatch): game file {dir}/cfplayer.dat: line 3: \"lots\" is not a "
       "number"},
      {"a roster whose last player is cut short", "cfplayer.dat", "1\r\n\"ANN\",\"12-01-2026\"",
       "--drop DOOR.SYS",
       "error 62 (Input Past End): game file {dir}/cfplayer.dat: line 3 is missing: each player "
       "needs a name, a date and coins"},
      {"three lines of stats", "stats.dat", "1\r\n2\r\n3\r\n", "--drop DOOR.SYS",
       "error 62 (Input Past End): game file {dir}/stats.dat: line 4 is missing: the file needs "
       "5 lines, one number each"},
      {"a stats count past 32 bits", "stats.dat", "1\r\n2\r\n99999999999\r\n4\r\n5\r\n",
       "--drop DOOR.SYS",
       "error 6 (Overflow): game file {dir}/stats.dat: line 3: \"99999999999\" is out of range: "
       "a whole number from -2147483648 to 2147483647 expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    testing_support::WriteLines(dir.path() + "/DOOR.SYS", doorSys);
    dir.Write(c.file, c.bytes);
    const CommandResult r = RunCommand("cd " + ShellQuote(dir.path()) + " && " + ShellQuote(kDoor) +
                                       " --console none " + c.args);
    EXPECT_EQ(r.status, 0);
    std::string detail = c.detail;
    detail.replace(detail.find("{dir}"), 5, dir.path());
    EXPECT_NE(dir.Read("lintel.log").find(detail), std::string::npos) << dir.Read("lintel.log");
    EXPECT_EQ(dir.Read("LINTEL.ERR").rfind("Lintel: ERROR # ", 0), 0u);  // its fixed line
  }

  // The companion's maintenance names extra.cfg and its line.
  TempDir dir;
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Due);
  dir.Write("extra.cfg", "thirty\r\n");
  const CommandResult r =
      RunCommand("cd " + ShellQuote(dir.path()) + " && " + ShellQuote(kExtra) + " maint");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("maintenance: Type Mismatch (error 13): " + dir.path() +
                          "/extra.cfg: line 1: \"thirty\" is not a tournament length: a number "
                          "of days from 1 to 99999 expected"),
            std::string::npos)
      << r.output;
}

// Synchronet sends each line of a native door's stderr pipe on to the caller with its line
// end cut to a NUL byte: a command-line error goes there without one.
TEST(SysopMessages, ACommandLineErrorOnSynchronetsStderrPipeHasNoLineEnd) {
  struct Case {
    const char* name;
    const char* environment;
    const char* err;  // the stderr redirection
    std::string want;
  };
  const std::string line = "cfever30: unknown option --bogus (see --help)";
  const Case cases[] = {
      {"Synchronet's pipe", "SBBSNODE=/sbbs/node1/", "2>&1 >/dev/null | cat", line},
      {"another pipe", "", "2>&1 >/dev/null | cat", line + "\n"},
      {"Synchronet, stderr a file", "SBBSNODE=/sbbs/node1/", "2>\"$T\"; cat \"$T\"", line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const CommandResult r =
        RunCommand("T=" + ShellQuote(dir.path() + "/err.txt") + "; env -u SBBSNODE " +
                   c.environment + " " + ShellQuote(kDoor) + " --bogus DOOR.SYS " + c.err);
    EXPECT_EQ(r.output, c.want);
  }
}

// The fix names what helps this user: the directory's group (the package's instead of root's)
// and joining it, or the owner's own bits.
TEST(SysopMessages, TheFixFitsTheUserAndTheDirectory) {
  if (!AsRoot()) {
    GTEST_SKIP() << "giving the directory to other users takes root";
  }
  using lintel::platform::UserIdentity;
  struct Case {
    const char* name;
    unsigned uid, gid, mode;  // the game directory's
    UserIdentity user;
    std::string fix;  // "{dir}" is the game directory; "" when nothing stands in the way
  };
  const UserIdentity nobody{"nobody", 65534, 65534, {65534}, false};
  const UserIdentity member{"member", 5001, 5001, {5001, 4343}, false};
  const UserIdentity owner{"owner", 4242, 4242, {4242}, false};
  const Case cases[] = {
      {"root's directory, a user in no group of it", 0, 0, 0755, nobody,
       "fix: chgrp -R coinfever {dir} && chmod -R g+rwX {dir}, and add nobody to group "
       "coinfever (usermod -aG coinfever nobody, then restart the board)"},
      {"a group's directory without group write, a member", 0, 4343, 0755, member,
       "fix: chgrp -R 4343 {dir} && chmod -R g+rwX {dir}"},
      {"a group's directory, a user outside it", 0, 4343, 02775, nobody,
       "fix: chgrp -R 4343 {dir} && chmod -R g+rwX {dir}, and add nobody to group 4343 "
       "(usermod -aG 4343 nobody, then restart the board)"},
      {"the user's own directory, read-only to it", 4242, 4242, 0555, owner,
       "fix: chmod -R u+rwX {dir}"},
      {"a group-writable directory, a member", 0, 4343, 02775, member, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* name : {"", "/stats.dat", "/cfplayer.dat"}) {
      if (*name != '\0') {
        dir.Write(name + 1, "1\r\n");
      }
      const std::string path = dir.path() + name;
      ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
      ASSERT_EQ(chmod(path.c_str(), *name == '\0' ? c.mode : (c.mode & 0775 & ~0111)), 0);
    }
    lintel::platform::Files files(dir.path());
    const std::vector<std::string> problems = coinfever::GameDirectoryProblems(files, c.user);
    std::string fix = c.fix;
    for (std::size_t at = fix.find("{dir}"); at != std::string::npos; at = fix.find("{dir}")) {
      fix.replace(at, 5, dir.path());
    }
    if (fix.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 2u);
      EXPECT_EQ(problems.back(), fix);
      EXPECT_EQ(
          problems.front().rfind("game directory " + dir.path() + " cannot be written by user " +
                                     c.user.name + " (uid " + std::to_string(c.user.uid),
                                 0),
          0u)
          << problems.front();
    }
  }
}

}  // namespace
