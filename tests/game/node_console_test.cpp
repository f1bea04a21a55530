// The node console end to end: real cfever30 nodes with callers on a telnet socket or on
// pseudo-terminals, and the real `extra watch` attached to a node's socket as the sysop's
// console.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "companion/init.h"
#include "game/records.h"
#include "platform/files.h"
#include "platform/linux/node_console/client.h"
#include "platform/linux/node_console/protocol.h"
#include "platform/linux/passwd.h"
#include "support/board_launch.h"
#include "support/door_process.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"
#include "term/asciicast.h"

namespace {

namespace nc = lintel::platform::node_console;
using lintel::platform::Files;
using testing_support::BoardDoor;
using testing_support::BoardIo;
using testing_support::DoorProcess;
using testing_support::TempDir;
using testing_support::VtermScreen;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
const std::string kExtra = std::string(COINFEVER_BINARY_DIR) + "/extra";

// Keys as an xterm sends them.
const std::string kUp = "\x1b[A";
const std::string kF5 = "\x1b[15~";
const std::string kF8 = "\x1b[19~";
const std::string kF10 = "\x1b[21~";
const std::string kDetach(1, coinfever::companion::kDetachKey);
// A foreground job for the sysop's shell that says when it runs (the words are quoted apart in
// the typed line, so its echo does not count); after a Ctrl-C the shell drops the rest of the
// line, so "56z" never shows.
constexpr const char* kRunningJob = "sh -c 'echo job\" \"running; exec sleep 30'; echo $((7*8))z";

// A game directory ready to play, with a DOOR.SYS and configuration per node.
class GameDir {
 public:
  GameDir() : files_(dir_.path()) {
    lintel::platform::LocalTime installed;
    installed.year = 2026;
    EXPECT_TRUE(coinfever::companion::InitGameDir(
                    files_, std::string(COINFEVER_SOURCE_DIR) + "/data", 30, installed)
                    .ok());
    EXPECT_TRUE(coinfever::SaveMaintDate(files_, "12-31-2099").ok());  // no maintenance stop
  }
  const std::string& path() const { return dir_.path(); }
  TempDir& dir() { return dir_; }
  Files& files() { return files_; }

  /// Writes node `node`'s drop file, with `port` as its line 1, and configuration; returns the
  /// configuration's name.
  std::string Node(int node, const std::string& caller, const std::string& port = "COM0:STDIO") {
    const std::string name = "node" + std::to_string(node);
    std::filesystem::create_directory(path() + "/" + name);
    std::vector<std::string> lines = testing_support::StdioDoorSys(caller);
    lines[0] = port;
    lines[3] = std::to_string(node);
    testing_support::WriteLines(path() + "/" + name + "/DOOR.SYS", lines);
    testing_support::WriteLines(path() + "/" + name + ".cfg",
                                {name + "/door.sys", "Console BBS", "Test", "Sysop"});
    return name + ".cfg";
  }

  std::unique_ptr<DoorProcess> Start(int node, const std::string& caller,
                                     std::vector<std::string> extraArgs = {}) {
    std::vector<std::string> args{"--console", "none"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(Node(node, caller));
    return std::make_unique<DoorProcess>(kDoor, path(), args);
  }

  /// Node `node` with its caller on a telnet socket the door inherits, named in the drop file.
  std::unique_ptr<BoardDoor> StartOnSocket(int node, const std::string& caller) {
    const std::string port = "COM0:SOCKET" + std::to_string(testing_support::kBoardSocketFd);
    return std::make_unique<BoardDoor>(
        kDoor, path(), BoardIo::InheritedSocket,
        std::vector<std::string>{"--console", "none", Node(node, caller, port)});
  }

  std::unique_ptr<DoorProcess> Watch(int node) {
    return std::make_unique<DoorProcess>(kExtra, path(),
                                         std::vector<std::string>{"watch", std::to_string(node)},
                                         VtermScreen::Encoding::Utf8);
  }

 private:
  TempDir dir_;
  Files files_;
};

// A process whose output a test takes: a caller or a watcher.
struct Peer {
  Peer(DoorProcess* p) : drain([p] { p->Drain(); }), fd([p] { return p->fd(); }) {}
  Peer(BoardDoor* b) : drain([b] { b->Drain(); }), fd([b] { return b->fd(); }) {}
  std::function<void()> drain;
  std::function<int()> fd;
};

// Drains every process until `done` holds; false after `limitSeconds`.
bool WaitAll(const std::vector<Peer>& procs, const std::function<bool()>& done,
             int limitSeconds = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    for (const Peer& p : procs) {
      p.drain();
    }
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::vector<pollfd> fds;
    for (const Peer& p : procs) {
      fds.push_back({p.fd(), POLLIN, 0});
    }
    poll(fds.data(), fds.size(), 50);
  }
}

// What `extra nodes` says node `node` is doing ("" when it is not listed).
std::string Doing(const std::string& gameDir, int node) {
  std::ostringstream out, err;
  coinfever::companion::ListNodes(gameDir, out, err);
  std::istringstream lines(out.str());
  const std::string start = std::string(node < 10 ? "   " : "  ") + std::to_string(node) + "  ";
  // The columns: node, caller, minutes left, minutes in the door, what it does, its user.
  constexpr std::size_t kDoingAt = 48;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start) && line.size() > kDoingAt) {
      std::string doing = line.substr(kDoingAt, 14);
      return doing.substr(0, doing.find_last_not_of(' ') + 1);
    }
  }
  return "";
}

bool SocketUp(const std::string& gameDir, int node) {
  struct stat st {};
  return stat(nc::SocketPath(gameDir, node).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// One cell as it looks: a blank shows only its background (and reverse); bold on one of the
// eight dark colours is its bright colour, as the PC's palette has it; the terminal's default
// colours are the PC's grey on black.
std::string Look(VtermScreen::CellInfo c) {
  c.fg = c.fg < 0 ? 7 : c.fg;
  c.bg = c.bg < 0 ? 0 : c.bg;
  if (c.bold && c.fg >= 0 && c.fg < 8) {
    c.fg += 8;
  }
  c.bold = false;
  if (c.text.empty() || c.text == " ") {
    return " " + std::to_string(c.bg) + (c.reverse ? "r" : "");
  }
  return c.text + std::to_string(c.fg) + "/" + std::to_string(c.bg) + (c.blink ? "k" : "") +
         (c.reverse ? "r" : "");
}

// The caller's rows 1-23 (the session's screen) as the watcher shows them, cell for cell:
// glyph, colours and attributes.
template <typename Caller>
bool SameSessionRows(Caller& caller, DoorProcess& watcher) {
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (Look(caller.screen().Cell(row, col)) != Look(watcher.screen().Cell(row, col))) {
        return false;
      }
    }
  }
  return true;
}

template <typename Proc>
std::string Rows(Proc& p) {
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    out += std::to_string(row) + ": " + p.screen().Text(row) + "\n";
  }
  return out;
}

// The row from column `col` on, one character a cell.
std::string RowFrom(const VtermScreen& screen, int row, int col) {
  std::string out;
  for (int c = col; c <= 80; ++c) {
    const std::string glyph = screen.Cell(row, c).text;
    out += glyph.empty() ? " " : glyph;
  }
  return out;
}

template <typename Caller>
bool AtMenu(Caller& d, int pulls) {
  const VtermScreen& s = d.screen();
  return RowFrom(s, 9, 5).starts_with(" " + std::to_string(pulls) + " ") && s.cursorRow() == 22 &&
         s.cursorCol() == 34;
}

// From the door's start to the machine with 25 pulls.
template <typename Caller>
void PlayToMenu(Caller& caller) {
  auto toContinue = [&] {
    return caller.screen().Text(23).find("to Continue") != std::string::npos;
  };
  ASSERT_TRUE(caller.WaitFor([&] { return caller.ScreenHas("Step right up") && toContinue(); }))
      << caller.received();
  caller.Type("\r");
  ASSERT_TRUE(
      caller.WaitFor([&] { return caller.ScreenHas("This tournament ends in") && toContinue(); }));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor([&] { return AtMenu(caller, 25); }));
}

TEST(NodeConsole, WatcherSeesTheCallersScreenAndHasEverySysopKey) {
  GameDir game;
  auto caller = game.StartOnSocket(1, "WATCHED CALLER");
  PlayToMenu(*caller);
  ASSERT_TRUE(SocketUp(game.path(), 1));

  auto watcher = game.Watch(1);
  std::vector<Peer> both{caller.get(), watcher.get()};
  ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }))
      << Rows(*caller) << Rows(*watcher);
  EXPECT_TRUE(watcher->screen().altScreen());
  // Before the screen was taken, the watcher was told who runs the node.
  EXPECT_NE(
      watcher->received().find("Watching node 1, run by " + lintel::platform::UserName(getuid()) +
                               " (uid " + std::to_string(getuid()) + ", pid "),
      std::string::npos);
  // The status rows, as the local console draws them, below the caller's screen.
  EXPECT_TRUE(watcher->RowHas(24, "WATCHED CALLER")) << Rows(*watcher);
  EXPECT_TRUE(watcher->RowHas(25, "HOME=Help"));

  caller->Type("1");
  ASSERT_TRUE(
      WaitAll(both, [&] { return AtMenu(*caller, 24) && SameSessionRows(*caller, *watcher); }))
      << Rows(*caller) << Rows(*watcher);

  // Up gives the caller 5 minutes more: the status row's minutes left go up by 5.
  const int leftBefore = std::stoi(watcher->RowFrom(25, 71).substr(0, 3));
  watcher->Type(kUp);
  ASSERT_TRUE(WaitAll(both, [&] {
    const std::string left = watcher->RowFrom(25, 71).substr(0, 3);
    return left.find_first_not_of(' ') != std::string::npos && std::stoi(left) >= leftBefore + 4;
  })) << Rows(*watcher);

  // A second watcher is turned away, told who watches.
  {
    auto second = game.Watch(1);
    EXPECT_EQ(second->WaitExit(), 1);
    const std::string errText = game.dir().Read("stderr.txt");
    EXPECT_NE(errText.find("node 1 refused: node 1 is already watched by"), std::string::npos)
        << errText;
    EXPECT_NE(errText.find(lintel::platform::UserName(getuid())), std::string::npos) << errText;
  }

  // Chat: the caller types on the line, the watcher's ESC ends it.
  watcher->Type(kF10);
  ASSERT_TRUE(WaitAll(both, [&] { return caller->ScreenHas("Sysop CHAT active"); }))
      << Rows(*caller);
  EXPECT_EQ(Doing(game.path(), 1), "in chat");
  caller->Type("hello sysop");
  ASSERT_TRUE(WaitAll(both, [&] { return watcher->ScreenHas("hello sysop"); })) << Rows(*watcher);
  watcher->Type("\x1b");
  ASSERT_TRUE(WaitAll(both, [&] { return caller->ScreenHas("Sysop CHAT ended"); }))
      << Rows(*caller);

  // Detach: the caller's stream gets not a byte of it; a new watcher finds the same screen.
  ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }));
  const std::size_t sentBefore = caller->received().size();
  watcher->Type(kDetach);
  EXPECT_EQ(watcher->WaitExit(), 0);
  EXPECT_TRUE(watcher->ScreenHas("Detached from node 1."));
  WaitAll(
      {caller.get()}, [] { return false; }, 1);
  EXPECT_EQ(caller->received().size(), sentBefore);

  auto again = game.Watch(1);
  std::vector<Peer> both2{caller.get(), again.get()};
  ASSERT_TRUE(WaitAll(both2, [&] { return SameSessionRows(*caller, *again); }))
      << Rows(*caller) << Rows(*again) << game.dir().Read("stderr.txt");
  EXPECT_EQ(caller->received().size(), sentBefore);

  // F8 throws the caller out; the watcher is told the session ended.
  again->Type(kF8);
  ASSERT_TRUE(WaitAll(both2, [&] { return caller->ScreenHas("Thank you for using"); }));
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_EQ(again->WaitExit(), 0);
  EXPECT_TRUE(again->ScreenHas("Node 1's session has ended."));
  EXPECT_FALSE(SocketUp(game.path(), 1));

  // The 5 minutes are in the drop file handed back (line 19, minutes left of the 60 given).
  auto doorSys = game.files().ReadLines("node1/DOOR.SYS");
  ASSERT_TRUE(doorSys.ok());
  ASSERT_GE(doorSys->size(), 19u);
  EXPECT_GE(std::stoi((*doorSys)[18]), 63) << (*doorSys)[18];
}

TEST(NodeConsole, WatcherLeavingWithItsTerminalLeavesTheNodeAlone) {
  GameDir game;
  auto caller = game.Start(2, "STEADY CALLER");
  PlayToMenu(*caller);
  {
    auto watcher = game.Watch(2);
    std::vector<Peer> both{caller.get(), watcher.get()};
    ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }));
  }  // the watcher is killed with its terminal
  caller->Type("1");
  ASSERT_TRUE(caller->WaitFor([&] { return AtMenu(*caller, 24); })) << Rows(*caller);
  auto watcher = game.Watch(2);  // the node took the hang-up as a detach: room for another
  std::vector<Peer> both{caller.get(), watcher.get()};
  ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }));

  // The watcher's window shrinks: the status rows move to its last two rows, as on a local
  // console of that size.
  winsize small{};
  small.ws_row = 20;
  small.ws_col = 70;
  ASSERT_EQ(ioctl(watcher->fd(), TIOCSWINSZ, &small), 0);
  ASSERT_TRUE(WaitAll(both, [&] {
    return watcher->RowHas(19, "STEADY CALLER") && watcher->RowHas(20, "HOME=Help");
  })) << Rows(*watcher);
}

TEST(NodeConsole, F5FromTheWatcherGivesAShellWithJobControlOnItsTerminal) {
  GameDir game;
  setenv("SHELL", "/bin/sh", 1);  // the node's shell: the same on every machine
  auto caller = game.Start(5, "WAITING CALLER");
  PlayToMenu(*caller);
  auto watcher = game.Watch(5);
  std::vector<Peer> both{caller.get(), watcher.get()};
  ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }));

  watcher->Type(kF5);
  ASSERT_TRUE(WaitAll(both,
                      [&] {
                        return caller->ScreenHas("Sysop has exited to DOS") &&
                               watcher->ScreenHas("type exit to return to the door");
                      }))
      << Rows(*caller) << Rows(*watcher);
  EXPECT_FALSE(watcher->screen().altScreen());
  EXPECT_EQ(Doing(game.path(), 5), "in the shell");
  watcher->Type("echo $((6*7))x\r");
  ASSERT_TRUE(WaitAll(both, [&] { return watcher->ScreenHas("42x"); })) << Rows(*watcher);
  // Ctrl-C stops the shell's own foreground job, not the door or the watcher.
  watcher->Type(std::string(kRunningJob) + "\r");
  ASSERT_TRUE(WaitAll(both, [&] { return watcher->ScreenHas("job running"); })) << Rows(*watcher);
  watcher->Type("\x03");
  watcher->Type("echo $((5*5))y\r");
  ASSERT_TRUE(WaitAll(
      both, [&] { return watcher->ScreenHas("25y"); }, 10))
      << Rows(*watcher);
  EXPECT_FALSE(watcher->ScreenHas("56z"));

  watcher->Type("exit\r");
  ASSERT_TRUE(WaitAll(both, [&] { return caller->ScreenHas("I'm back"); })) << Rows(*caller);
  ASSERT_TRUE(WaitAll(both, [&] { return SameSessionRows(*caller, *watcher); }))
      << Rows(*caller) << Rows(*watcher);
  EXPECT_TRUE(watcher->screen().altScreen());
}

TEST(NodeConsole, F5OnAConsoleDeviceGivesTheShellASessionOfItsOwn) {
  GameDir game;
  setenv("SHELL", "/bin/sh", 1);
  testing_support::PseudoTerminal console;  // the sysop's terminal, named with --console
  std::string shown;
  auto drain = [&] { shown += console.ReadAvailable(); };
  DoorProcess caller(kDoor, game.path(),
                     {"--console", console.slavePath(), game.Node(6, "CONSOLE CALLER")});
  ASSERT_TRUE(caller.WaitFor([&] {
    drain();
    return caller.ScreenHas("Step right up") && caller.RowHas(23, "to Continue");
  }));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor([&] {
    drain();
    return caller.ScreenHas("This tournament ends in") && caller.RowHas(23, "to Continue");
  }));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor([&] {
    drain();
    return AtMenu(caller, 25);
  }));
  // A node with a local console offers its socket too.
  {
    auto watcher = game.Watch(6);
    std::vector<Peer> both{&caller, watcher.get()};
    ASSERT_TRUE(WaitAll(both,
                        [&] {
                          drain();
                          return SameSessionRows(caller, *watcher);
                        }))
        << Rows(caller) << Rows(*watcher);
    watcher->Type(kDetach);
    EXPECT_EQ(watcher->WaitExit(), 0);
  }

  console.Write(kF5);
  EXPECT_NE(console.ReadUntil("type exit to return to the door").find("type exit"),
            std::string::npos);
  ASSERT_TRUE(caller.WaitFor([&] { return caller.ScreenHas("Sysop has exited to DOS"); }));
  EXPECT_EQ(Doing(game.path(), 6), "in the shell");
  console.Write("echo $((6*7))x\r");
  EXPECT_NE(console.ReadUntil("42x").find("42x"), std::string::npos);
  // Ctrl-C reaches the shell's foreground job; the door, on another terminal's session, goes on.
  console.Write(std::string(kRunningJob) + "\r");
  console.ReadUntil("job running");
  console.Write("\x03");
  console.Write("echo $((5*5))y\r");
  EXPECT_EQ(console.ReadUntil("25y").find("56z"), std::string::npos);
  console.Write("exit\r");
  ASSERT_TRUE(caller.WaitFor([&] {
    drain();
    return caller.ScreenHas("I'm back");
  })) << Rows(caller);
}

TEST(NodeConsole, ReplayPlaysARecordingAndNamesWhatIsWrongWithABadOne) {
  TempDir dir;
  const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";
  dir.Write("good.cast", header + "[0.0, \"o\", \"\\u001b[2Jone \"]\n[0.01, \"i\", \"typed\"]\n" +
                             "[0.02, \"o\", \"\\u2592two\"]\n");
  dir.Write("bad.cast", header + "[0.0, \"o\", \"one\"]\n[0.1, \"o\"]\n");
  const struct {
    std::string file;
    int status;
    std::string shown;  // what reaches the terminal
    std::string error;  // part of the message
  } cases[] = {
      {"good.cast", 0, "\x1b[2Jone \u2592two", ""},
      {"bad.cast", 1, "", "bad.cast is not an asciicast v2 recording: line 3: an event must be"},
      {"none.cast", 1, "", "cannot open"},
      // Neither may hold the terminal: a FIFO waits for a writer, a device never ends.
      {"fifo.cast", 1, "", "fifo.cast: not a regular file (a FIFO)"},
      {"zero.cast", 1, "", "zero.cast: not a regular file (a device)"},
  };
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.cast").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/zero.cast").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::ostringstream err;
    EXPECT_EQ(coinfever::companion::ReplayRecording(dir.path() + "/" + c.file, 2.0, fds[1], err),
              c.status);
    close(fds[1]);
    std::string shown;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
      shown.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    EXPECT_EQ(shown, c.shown);  // input events are never played
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
  }
}

// Connects to `path` as user `uid` in a child process. The child exits 0 when the connection
// was made and then closed by the node without a byte, 1 when the node sent something, 2 when
// the connection was refused.
int ConnectAs(uid_t uid, const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(3);
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      _exit(2);
    }
    nc::Hello hello;
    const std::string m = nc::Encode(nc::Type::Hello, nc::EncodeHello(hello));
    (void)!send(fd, m.data(), m.size(), MSG_NOSIGNAL);  // the node may have closed already
    char c;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10000);
    _exit(read(fd, &c, 1) == 1 ? 1 : 0);  // end of stream or reset: not a byte
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NodeConsole, TheRunDirectoryIsOpenOnlyAsFarAsTheGameDirectoryIs) {
  const struct {
    mode_t gameDir;
    mode_t runDir;
    mode_t socket;
  } cases[] = {{0700, 0700, 0600}, {0755, 0700, 0600}, {0770, 01770, 0660}, {02775, 01770, 0660}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gameDir);
    GameDir game;
    ASSERT_EQ(chmod(game.path().c_str(), c.gameDir), 0);
    auto caller = game.Start(8, "MODE CALLER");
    ASSERT_TRUE(caller->WaitFor([&] { return SocketUp(game.path(), 8); }));
    struct stat st {};
    ASSERT_EQ(stat(nc::RunDir(game.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.runDir);
    ASSERT_EQ(stat(nc::SocketPath(game.path(), 8).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.socket);
  }
}

TEST(NodeConsole, OnlyTheDoorsUserAndRootGetAnAnswer) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to connect as another user";
  }
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  GameDir game;
  auto caller = game.Start(3, "PRIVATE CALLER");
  PlayToMenu(*caller);
  const std::string runDir = nc::RunDir(game.path());
  const std::string socket = nc::SocketPath(game.path(), 3);
  struct stat st {};
  ASSERT_EQ(stat(runDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // TempDir is not group-writable
  ASSERT_EQ(stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The directory keeps other users out; opened up, the credential check still does.
  EXPECT_EQ(ConnectAs(nobody->pw_uid, socket), 2);
  ASSERT_EQ(chmod(game.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(runDir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  caller->Drain();
  EXPECT_EQ(ConnectAs(nobody->pw_uid, socket), 0);
  // Root, and the door's own user, are answered.
  std::ostringstream out, err;
  EXPECT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 0);
  EXPECT_NE(out.str().find("PRIVATE CALLER"), std::string::npos) << out.str();
}

TEST(NodeConsole, NodesListsRunningNodesAndAStaleSocketIsTakenOver) {
  GameDir game;
  // Two sockets left by nodes that died: node 2's number is taken again, node 7's is not.
  ASSERT_EQ(mkdir(nc::RunDir(game.path()).c_str(), 0700), 0);
  for (int node : {2, 7}) {
    const std::string path = nc::SocketPath(game.path(), node);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  auto one = game.Start(1, "FIRST CALLER");
  auto two = game.Start(2, "SECOND \x01 CALLER");
  auto three = game.Start(3, "THIRD CALLER");
  PlayToMenu(*one);
  PlayToMenu(*two);
  ASSERT_TRUE(three->WaitFor([&] { return three->ScreenHas("Step right up"); }));

  std::ostringstream out, err;
  ASSERT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 5u) << out.str();
  EXPECT_TRUE(rows[0].starts_with("Node  Caller")) << rows[0];
  struct Expected {
    std::string start;
    std::string doing;
  };
  // The caller's control byte is shown as its CP437 glyph, never sent raw.
  const Expected expected[] = {{"   1  FIRST CALLER ", "at the machine"},
                               {"   2  SECOND \u263a CALLER ", "at the machine"},
                               {"   3  THIRD CALLER ", "at the machine"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string& row = rows[static_cast<std::size_t>(i) + 1];
    EXPECT_TRUE(row.starts_with(expected[i].start)) << row;
    EXPECT_TRUE(row.ends_with(expected[i].doing + "  " + lintel::platform::UserName(getuid())))
        << row;
    // 60 minutes given, none or one used so far.
    EXPECT_NE(row.find("   6"), std::string::npos) << row;
  }
  const std::string me = lintel::platform::UserName(getuid());
  EXPECT_EQ(rows[4], "node 7: stale socket of " + me +
                         ", no node running (the next node 7 run by " + me + " replaces it)");
}

// Runs a shell command; its standard output, and its exit status in `status`.
std::string Capture(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  status = pclose(p);
  return out;
}

// A whole session recorded for a caller whose terminal takes `charset`.
void RecordWholeSession(const std::string& charset, VtermScreen::Encoding encoding) {
  GameDir game;
  const std::string records = game.path() + "/records";
  std::filesystem::create_directory(records);
  auto caller = std::make_unique<DoorProcess>(
      kDoor, game.path(),
      std::vector<std::string>{"--console", "none", "--charset", charset, "--record", records,
                               game.Node(4, "REC/ORDED  CALLER")},
      encoding);
  PlayToMenu(*caller);
  caller->Type("1");
  ASSERT_TRUE(caller->WaitFor([&] { return AtMenu(*caller, 24); }));
  caller->Type("Q");
  ASSERT_TRUE(caller->WaitForText(7, "Enter (Y/N) -->"));
  caller->Type("N");
  EXPECT_EQ(caller->WaitExit(), 0);

  std::vector<std::filesystem::path> casts;
  for (const auto& e : std::filesystem::directory_iterator(records)) {
    casts.push_back(e.path());
  }
  ASSERT_EQ(casts.size(), 1u);
  const std::string name = casts[0].filename().string();
  // node, date and time, the caller's name with what a file name should not hold cleaned out
  EXPECT_TRUE(name.starts_with("node4-")) << name;
  EXPECT_TRUE(name.ends_with("-REC_ORDED_CALLER.cast")) << name;
  EXPECT_EQ(name.size(), std::string("node4-20261223-141500-REC_ORDED_CALLER.cast").size());

  const std::string text = game.dir().Read("records/" + name);
  const auto cast = lintel::platform::asciicast::Read(text);
  ASSERT_EQ(cast.error, "");
  EXPECT_EQ(cast.recording.width, 80);
  EXPECT_EQ(cast.recording.height, 25);
  std::string stream;
  for (const auto& e : cast.recording.events) {
    EXPECT_EQ(e.code, "o");  // what the caller typed is never recorded
    stream += e.data;
  }
  // Played on a UTF-8 terminal, the recording ends on the caller's last screen.
  VtermScreen replay(25, 80, VtermScreen::Encoding::Utf8);
  replay.Feed(stream);
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(replay.Text(row), caller->screen().Text(row));
  }

  // asciinema's own reader takes it too; its cat draws on a terminal of its own.
  int status = 0;
  std::string asciinema = Capture("command -v asciinema", status);
  if (status == 0 && !asciinema.empty()) {
    asciinema.pop_back();  // the line end
    DoorProcess player(asciinema, game.path(), {"cat", casts[0].string()},
                       VtermScreen::Encoding::Utf8);
    player.WaitFor([] { return false; }, 5);
    EXPECT_EQ(player.WaitExit(), 0) << game.dir().Read("stderr.txt");
    for (int row = 1; row <= 25; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(player.screen().Text(row), caller->screen().Text(row));
    }
  }
}

TEST(NodeConsole, RecordingHoldsTheWholeSessionAsTheCallerSawIt) {
  // A CP437 stream is recorded as UTF-8; a UTF-8 one as it went out.
  for (const auto& [charset, encoding] : {std::pair{"cp437", VtermScreen::Encoding::Cp437},
                                          std::pair{"utf8", VtermScreen::Encoding::Utf8}}) {
    SCOPED_TRACE(charset);
    RecordWholeSession(charset, encoding);
  }
}

// A connected client of `path` for the test's own use; -1 when the connect failed. Never
// waits: a full queue of connections fails it.
int RawConnect(const std::string& path, bool nonBlocking = false) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends to `path` without pause for as long as it runs, connecting again whenever the node
// closes the connection: `greeting` first, then `stream` over and over.
class Flood {
 public:
  Flood(const std::string& path, std::string greeting, std::string stream)
      : thread_([this, path, greeting = std::move(greeting), stream = std::move(stream)] {
          while (!stop_) {
            const int fd = RawConnect(path);
            if (fd < 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              continue;
            }
            bool open = send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) >= 0;
            while (open && !stop_) {
              const ssize_t n = send(fd, stream.data(), stream.size(), MSG_NOSIGNAL);
              open = n > 0;
              sent_ += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            close(fd);
          }
        }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  std::size_t sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

std::string Repeat(const std::string& message, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += message;
  }
  return out;
}

TEST(NodeConsole, APeerThatNeverStopsSendingHoldsNeitherTheCallerNorTheSignals) {
  nc::Hello watch;
  watch.mode = nc::Mode::Watch;
  const std::string hello = nc::Encode(nc::Type::Hello, nc::EncodeHello(watch));
  const struct {
    std::string what;
    std::string greeting;
    std::string message;  // sent over and over
  } cases[] = {
      {"keys", hello,
       nc::Encode(nc::Type::Key, nc::EncodeKey(lintel::platform::LocalKey::Char(0)))},
      {"resizes", hello, nc::Encode(nc::Type::Resize, nc::EncodeSize({30, 100}))},
      // A greeting as long as a message may be, whose bytes keep coming.
      {"one long greeting",
       nc::Encode(nc::Type::Hello, "").substr(0, 1) + std::string("\0\1\0\0", 4),
       std::string(512, 'w')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir game;
    auto caller = game.Start(7, "FLOODED CALLER");
    PlayToMenu(*caller);
    Flood flood(nc::SocketPath(game.path(), 7), c.greeting, Repeat(c.message, 64 * 1024));
    ASSERT_TRUE(WaitAll({caller.get()}, [&] { return flood.sent() > (8u << 20); }));
    // The caller's key is taken and answered while the flood goes on.
    caller->Type("1");
    ASSERT_TRUE(caller->WaitFor([&] { return AtMenu(*caller, 24); })) << Rows(*caller);
    const std::size_t sentAtPull = flood.sent();
    caller->Signal(SIGTERM);
    EXPECT_EQ(caller->WaitExit(), 0);
    EXPECT_GT(flood.sent(), sentAtPull);
  }

  // A paste of a few hundred keys at once is no flood: the watcher stays, and is answered.
  GameDir game;
  auto caller = game.Start(7, "PASTED CALLER");
  PlayToMenu(*caller);
  const int fd = RawConnect(nc::SocketPath(game.path(), 7));
  ASSERT_GE(fd, 0);
  const std::string paste =
      hello +
      Repeat(nc::Encode(nc::Type::Key, nc::EncodeKey(lintel::platform::LocalKey::Char(0))),
             600 * 5) +
      nc::Encode(nc::Type::Resize, nc::EncodeSize({30, 100}));
  ASSERT_EQ(send(fd, paste.data(), paste.size(), MSG_NOSIGNAL), static_cast<ssize_t>(paste.size()));
  nc::MessageReader reader;
  int frames = 0;  // whole screens: on attaching, and again for the new size after the keys
  bool resized = false;
  bool refused = false;
  WaitAll({caller.get()}, [&] {
    char buf[65536];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
      reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    while (std::optional<nc::Message> m = reader.Next()) {
      refused = refused || m->type == nc::Type::Refused;
      frames += m->type == nc::Type::Output && m->payload.find("\x1b[2J") != std::string::npos;
      resized = frames >= 2;
    }
    return resized || refused;
  });
  EXPECT_TRUE(resized);
  EXPECT_FALSE(refused);
  close(fd);
}

// True when the node closed `fd` within `limitSeconds`.
bool ClosedByNode(int fd, int limitSeconds) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, limitSeconds * 1000) <= 0) {
    return false;
  }
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

TEST(NodeConsole, ConnectionsThatNeverSayWhoTheyAreAreClosedAndTheNodeStillAnswers) {
  GameDir game;
  auto caller = game.Start(6, "PATIENT CALLER");
  PlayToMenu(*caller);
  const std::string path = nc::SocketPath(game.path(), 6);
  nc::Hello status;
  const std::string hello = nc::Encode(nc::Type::Hello, nc::EncodeHello(status));
  // More than the node takes in at once and its queue holds: silent ones and half greetings.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int fd = RawConnect(path, true);
    if (fd < 0) {
      break;  // the queue is full
    }
    if (i % 2 == 1) {
      ASSERT_EQ(send(fd, hello.data(), 3, MSG_NOSIGNAL), 3);
    }
    idle.push_back(fd);
  }
  ASSERT_GT(idle.size(), 4u);
  EXPECT_EQ(Doing(game.path(), 6), "at the machine");
  for (int fd : idle) {
    EXPECT_TRUE(ClosedByNode(fd, 10));
    close(fd);
  }
  // The caller never noticed.
  caller->Type("1");
  EXPECT_TRUE(caller->WaitFor([&] { return AtMenu(*caller, 24); })) << Rows(*caller);
}

TEST(NodeConsole, ANodeWhoseCallerTakesNoOutputStillAnswers) {
  GameDir game;
  auto caller = game.StartOnSocket(3, "STALLED CALLER");
  PlayToMenu(*caller);
  // The main screen asked for again and again, never read: the door waits for room to send.
  caller->Type(std::string(4000, 'R'));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Doing(game.path(), 3), "at the machine");
}

TEST(NodeConsole, NodesTellNoNodeASilentNodeAndABusySocketApart) {
  GameDir game;
  auto caller = game.Start(5, "STOPPED CALLER");
  PlayToMenu(*caller);
  const std::string path = nc::SocketPath(game.path(), 5);
  auto list = [&] {
    std::ostringstream out, err;
    EXPECT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 0) << err.str();
    return out.str();
  };
  const std::string me = lintel::platform::UserName(getuid());

  caller->Signal(SIGSTOP);  // a node that takes no connection and answers none
  std::string shown = list();
  EXPECT_TRUE(shown.starts_with("No node answered.\n")) << shown;
  EXPECT_NE(shown.find("node 5: a node that does not answer, run by " + me + " (uid "),
            std::string::npos)
      << shown;
  std::vector<int> queued;
  for (int fd; queued.size() < 100 && (fd = RawConnect(path, true)) >= 0;) {
    queued.push_back(fd);
  }
  shown = list();
  EXPECT_NE(shown.find("node 5: the socket is busy: its node takes no more connections now"),
            std::string::npos)
      << shown;
  caller->Signal(SIGCONT);
  for (int fd : queued) {
    close(fd);
  }
  EXPECT_EQ(Doing(game.path(), 5), "at the machine");

  caller->Type("Q");
  ASSERT_TRUE(caller->WaitForText(7, "Enter (Y/N) -->"));
  caller->Type("N");
  EXPECT_EQ(caller->WaitExit(), 0);
  // Its socket gone with it, no node is there at all.
  EXPECT_EQ(list(), "No node is running.\n");
}

// How often the node told its sysop `text`: on stderr before a session, or in lintel.log.
int TimesTold(GameDir& game, const std::string& text) {
  int times = 0;
  for (const char* file : {"stderr.txt", "lintel.log"}) {
    if (!game.dir().Exists(file)) {
      continue;
    }
    const std::string told = game.dir().Read(file);
    for (std::size_t at = told.find(text); at != std::string::npos; at = told.find(text, at + 1)) {
      ++times;
    }
  }
  return times;
}

// A second local user, in a group of its own, for as long as the test runs (root only).
class LocalUser {
 public:
  LocalUser() {
    const std::string id = std::to_string(getpid());
    name_ = "cfvu" + id;
    group_ = "cfvg" + id;
    ok_ = std::system(("groupadd " + group_ + " && useradd -M -N -g nogroup -G " + group_ +
                       " -s /usr/sbin/nologin " + name_)
                          .c_str()) == 0;
    const passwd* pw = getpwnam(name_.c_str());
    const group* gr = getgrnam(group_.c_str());
    if (ok_ && pw != nullptr && gr != nullptr) {
      uid_ = pw->pw_uid;
      primary_ = pw->pw_gid;
      gid_ = gr->gr_gid;
    } else {
      ok_ = false;
    }
  }
  ~LocalUser() {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    (void)!std::system(("userdel " + name_ + " 2>/dev/null; groupdel " + group_).c_str());
  }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  const std::string& groupName() const { return group_; }
  gid_t gid() const { return gid_; }

  /// Runs `job` as this user; its result, or -1.
  int Run(const std::function<int()>& job) {
    const pid_t pid = Fork(job);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// Starts `job` as this user and leaves it running until the test ends.
  void Start(const std::function<int()>& job) { children_.push_back(Fork(job)); }

 private:
  pid_t Fork(const std::function<int()>& job) {
    const pid_t pid = fork();
    if (pid == 0) {
      const gid_t groups[] = {gid_};
      if (setgroups(1, groups) != 0 || setgid(primary_) != 0 || setuid(uid_) != 0) {
        _exit(100);
      }
      _exit(job());
    }
    return pid;
  }

  std::string name_;
  std::string group_;
  bool ok_ = false;
  uid_t uid_ = 0;
  gid_t primary_ = 0;
  gid_t gid_ = 0;
  std::vector<pid_t> children_;
};

// Binds a socket at `path`; with `listening`, listens on it and answers nobody until killed.
int PlantSocket(const std::string& path, bool listening) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return errno;
  }
  if (!listening) {
    return 0;
  }
  listen(fd, 8);
  for (;;) {
    pause();
  }
}

TEST(NodeConsole, AMemberOfTheGroupCanNeitherReplaceANodesSocketNorPoseAsAnotherUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to add a second local user";
  }
  LocalUser member;
  ASSERT_TRUE(member.ok());
  GameDir game;
  // A game directory shared by the group, as a board's users share it.
  ASSERT_EQ(chown(game.path().c_str(), 0, member.gid()), 0);
  ASSERT_EQ(chmod(game.path().c_str(), 02770), 0);
  auto one = game.Start(1, "SHARED CALLER");
  PlayToMenu(*one);
  const std::string runDir = nc::RunDir(game.path());
  const std::string socket1 = nc::SocketPath(game.path(), 1);
  struct stat st {};
  ASSERT_EQ(stat(runDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01770u);
  EXPECT_EQ(st.st_gid, member.gid());
  ASSERT_EQ(stat(socket1.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, member.gid());  // the group's access is the game directory's group's

  // The sticky run directory: the member may neither move node 1's socket nor remove it.
  EXPECT_EQ(
      member.Run([&] { return rename(socket1.c_str(), (runDir + "/x").c_str()) ? errno : 0; }),
      EPERM);
  EXPECT_EQ(member.Run([&] { return unlink(socket1.c_str()) ? errno : 0; }), EPERM);
  EXPECT_EQ(Doing(game.path(), 1), "at the machine");
  // The member is told how node 1 is, and may not watch it.
  EXPECT_EQ(member.Run([&] {
    std::ostringstream out, err;
    coinfever::companion::ListNodes(game.path(), out, err);
    return out.str().find("   1  SHARED CALLER") != std::string::npos ? 0 : 1;
  }),
            0);
  EXPECT_EQ(member.Run([&] {
    const int fd = RawConnect(socket1);
    nc::Hello watch;
    watch.mode = nc::Mode::Watch;
    const std::string hello = nc::Encode(nc::Type::Hello, nc::EncodeHello(watch));
    if (fd < 0 || send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) {
      return 2;
    }
    nc::MessageReader reader;
    char buf[512];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
      reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    const std::optional<nc::Message> m = reader.Next();
    return m && m->type == nc::Type::Refused &&
                   m->payload == "node 1 runs as root; only that user and root may watch it"
               ? 0
               : 1;
  }),
            0);

  // A socket the member left where node 2 will listen: node 2 leaves it alone and says why.
  const std::string socket2 = nc::SocketPath(game.path(), 2);
  ASSERT_EQ(member.Run([&] { return PlantSocket(socket2, false); }), 0);
  auto two = game.Start(2, "SECOND CALLER");
  ASSERT_TRUE(two->WaitFor([&] { return two->ScreenHas("Step right up"); }));
  two->WaitFor([] { return false; }, 1);
  ASSERT_EQ(lstat(socket2.c_str(), &st), 0);
  EXPECT_NE(st.st_uid, 0u);  // still the member's
  EXPECT_EQ(TimesTold(game, socket2 + " is a socket of " + member.name() +
                                " that no node answers on; this node does not take it over: "
                                "remove it (rm " +
                                socket2 + ")"),
            1)
      << game.dir().Read("stderr.txt");

  // What answers where node 3 would be: the member, named. Where node 4 would be, a user of
  // neither the directory nor its group: refused, named.
  const std::string socket3 = nc::SocketPath(game.path(), 3);
  const std::string socket4 = nc::SocketPath(game.path(), 4);
  TempDir elsewhere;
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(elsewhere.path().c_str(), nobody->pw_uid, 0), 0);
  ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
  const std::string foreign = elsewhere.path() + "/impostor.sock";
  member.Start([&] { return PlantSocket(socket3, true); });
  const pid_t impostor = fork();
  if (impostor == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
      _exit(100);
    }
    _exit(PlantSocket(foreign, true));
  }
  struct Reap {
    pid_t pid;
    ~Reap() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reap{impostor};
  ASSERT_TRUE(WaitAll(
      {one.get()}, [&] { return SocketUp(game.path(), 3) && access(foreign.c_str(), F_OK) == 0; }));
  // However it got there (the kernel lets no member link another's socket): moved in by root.
  ASSERT_EQ(rename(foreign.c_str(), socket4.c_str()), 0);

  std::ostringstream out, err;
  ASSERT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 0) << err.str();
  const std::string shown = out.str();
  EXPECT_NE(shown.find("   1  SHARED CALLER"), std::string::npos) << shown;
  EXPECT_NE(shown.find("node 3: a node that does not answer, run by " + member.name() + " (uid "),
            std::string::npos)
      << shown;
  const std::string refused = socket4 + " is answered by nobody (uid " +
                              std::to_string(nobody->pw_uid) + ", pid " + std::to_string(impostor) +
                              "), who is neither the game directory's owner root nor a member "
                              "of its group " +
                              member.groupName() + ": not a node of this game";
  EXPECT_NE(shown.find("node 4: not asked: " + refused), std::string::npos) << shown;
  auto watcher = game.Watch(4);
  EXPECT_EQ(watcher->WaitExit(), 1);
  EXPECT_NE(game.dir().Read("stderr.txt").find("extra: node 4 not watched: " + refused),
            std::string::npos)
      << game.dir().Read("stderr.txt");
}

TEST(NodeConsole, WhatBlocksANodesSocketPathIsNamedWithItsRemedyOnce) {
  std::vector<int> listening;  // closed at the end
  const std::string me = lintel::platform::UserName(getuid());
  // What the node says (after "no node console: ") and `extra nodes` (after "node 4: ").
  auto notSocket = [](const std::string& what, const std::string& remove) {
    return std::pair{std::function<std::string(const std::string&)>([=](const std::string& path) {
                       return path + " is " + what + ", not a node's socket: remove it (" + remove +
                              path + "), and node 4's console opens at its next start";
                     }),
                     std::function<std::string(const std::string&)>([=](const std::string& path) {
                       return path + " is " + what +
                              ", not a node's socket: node 4's console cannot open " +
                              "until it is removed (" + remove + path + ")";
                     })};
  };
  const struct {
    std::string what;
    std::function<bool(const std::string&)> make;
    std::pair<std::function<std::string(const std::string&)>,
              std::function<std::string(const std::string&)>>
        said;
  } cases[] = {
      {"a regular file",
       [](const std::string& p) {
         const int fd = creat(p.c_str(), 0600);
         return fd >= 0 && close(fd) == 0;
       },
       notSocket("a regular file", "rm ")},
      {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
       notSocket("a directory", "rm -r ")},
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
       notSocket("a FIFO", "rm ")},
      {"a symbolic link", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
       notSocket("a symbolic link", "rm ")},
      {"a socket something listens on",
       [&](const std::string& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
         listening.push_back(fd);
         return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                listen(fd, 4) == 0;
       },
       {[&](const std::string& path) {
          return "another node 4 answers on " + path + " (a socket of " + me +
                 "): give each node a number of its own";
        },
        [&](const std::string&) {
          return "a node that does not answer, run by " + me + " (uid " + std::to_string(getuid()) +
                 ", pid " + std::to_string(getpid()) + ")";
        }}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir game;
    ASSERT_EQ(mkdir(nc::RunDir(game.path()).c_str(), 0700), 0);
    const std::string path = nc::SocketPath(game.path(), 4);
    ASSERT_TRUE(c.make(path));
    auto caller = game.Start(4, "BLOCKED CALLER");
    PlayToMenu(*caller);
    caller->Type("1");  // more status reports
    ASSERT_TRUE(caller->WaitFor([&] { return AtMenu(*caller, 24); }));
    EXPECT_EQ(TimesTold(game, "no node console: " + c.said.first(path)), 1)
        << game.dir().Read("stderr.txt");
    std::ostringstream out, err;
    ASSERT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 0);
    EXPECT_EQ(out.str(), "No node answered.\nnode 4: " + c.said.second(path) + "\n");
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);  // left as it was
  }
  for (int fd : listening) {
    close(fd);
  }

  // The run directory itself, a file: no node's console can open there.
  GameDir game;
  const std::string runDir = nc::RunDir(game.path());
  const int file = creat(runDir.c_str(), 0600);
  ASSERT_GE(file, 0);
  close(file);
  auto caller = game.Start(4, "BLOCKED CALLER");
  PlayToMenu(*caller);
  EXPECT_EQ(TimesTold(game, "no node console: " + runDir +
                                " is a regular file, not the run directory: remove it (rm " +
                                runDir + ")"),
            1)
      << game.dir().Read("stderr.txt");
  if (geteuid() == 0) {
    // A run directory of another user's: whose it is and the two ways out.
    GameDir other;
    const std::string otherRun = nc::RunDir(other.path());
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(mkdir(otherRun.c_str(), 0700), 0);
    ASSERT_EQ(chown(otherRun.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    auto node = other.Start(4, "BLOCKED CALLER");
    PlayToMenu(*node);
    EXPECT_EQ(
        TimesTold(other, "no node console: " + otherRun + " belongs to nobody, not to " + me +
                             ": as nobody or root, remove it (rm -r " + otherRun +
                             ") or give it to " + me + " (chown " + me + " " + otherRun + ")"),
        1)
        << other.dir().Read("stderr.txt");
  }
  std::ostringstream out, err;
  EXPECT_EQ(coinfever::companion::ListNodes(game.path(), out, err), 1);
  EXPECT_EQ(err.str(), "extra: " + runDir +
                           " is a regular file, not the run directory: no node's console can "
                           "open until it is removed (rm " +
                           runDir + ")\n");
}

}  // namespace
