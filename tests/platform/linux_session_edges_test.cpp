// The Linux platform's hand-back of what it borrowed (descriptor flags, the terminal, the
// foreground) and the programs it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/linux/linux_parts.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"

namespace lintel::platform {
namespace {

using testing_support::PseudoTerminal;

bool NonBlocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

LinuxOptions Headless() {
  LinuxOptions o;
  o.console = "none";
  return o;
}

double ReceiveTimeout(int fd) {
  timeval t{};
  socklen_t len = sizeof t;
  getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, &len);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// What the BBS hands over is often one open file it shares and goes on using after the door:
// stdin and stdout on one socket, or the socket alone. However the line ends, that file gets
// back the flags and the receive timeout it came with. A socket's file flags are not changed
// even while the door runs, so a door that is killed leaves them as they were; pipes are made
// non-blocking and given back blocking.
TEST(LinuxLineEdges, HandsBackInheritedDescriptorsAsTheyCame) {
  enum class On { Stdio, Socket, StdioPipes };
  enum class End { Close, DropDtr };
  struct Case {
    const char* name;
    On on;
    End end;
  };
  const Case cases[] = {{"stdio closed", On::Stdio, End::Close},
                        {"stdio hung up", On::Stdio, End::DropDtr},
                        {"socket closed", On::Socket, End::Close},
                        {"socket hung up", On::Socket, End::DropDtr},
                        {"stdio on pipes closed", On::StdioPipes, End::Close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2];
    if (c.on == On::StdioPipes) {
      ASSERT_EQ(pipe(sv), 0);
    } else {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      const timeval own{5, 0};
      ASSERT_EQ(setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &own, sizeof own), 0);
    }
    ASSERT_FALSE(NonBlocking(sv[0]));
    const int savedIn = dup(0);
    const int savedOut = dup(1);
    bool opened = false;
    bool nonBlockingDuring = false;
    {
      LinuxPlatform p(Headless());
      if (c.on == On::Socket) {
        opened = p.line().OpenSocket(sv[0]).ok();
      } else {
        dup2(sv[0], 0);
        dup2(c.on == On::StdioPipes ? sv[1] : sv[0], 1);
        opened = p.line().OpenStdio().ok();
      }
      if (c.on != On::StdioPipes) {
        // A wait for a byte that is still to come: on a socket, a read that takes the socket's
        // own timeout away.
        std::thread caller([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          EXPECT_EQ(write(sv[1], "k", 1), 1);
        });
        p.Wait(5, WakeOn::KeysAndLine);
        caller.join();
        EXPECT_TRUE(p.line().DataWaiting());
      }
      nonBlockingDuring = NonBlocking(sv[0]);
      if (c.end == End::DropDtr) {
        p.line().SetDtr(false);
      }
      p.line().Close();
    }
    const bool nonBlockingAfter = NonBlocking(sv[0]) || NonBlocking(sv[1]);
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    close(savedIn);
    close(savedOut);
    EXPECT_TRUE(opened);
    EXPECT_EQ(nonBlockingDuring, c.on == On::StdioPipes);
    EXPECT_FALSE(nonBlockingAfter);
    if (c.on != On::StdioPipes) {
      EXPECT_EQ(ReceiveTimeout(sv[0]), 5.0);
    }
    close(sv[0]);
    close(sv[1]);
  }
}

// Makes the pseudo-terminal's slave the controlling terminal of a new session (in a child).
int TakeAsControllingTerminal(const PseudoTerminal& pty) {
  setsid();
  int slave = open(pty.slavePath().c_str(), O_RDWR);
  if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
    _exit(10);
  }
  return slave;
}

// Runs `door` in a child that leads a new session on the pseudo-terminal, with a platform
// whose console is that terminal; the child exits with what `door` returns.
pid_t RunDoorOnItsTerminal(const PseudoTerminal& pty, LinuxOptions o,
                           const std::function<int(LinuxPlatform&)>& door) {
  const pid_t pid = fork();
  if (pid == 0) {
    TakeAsControllingTerminal(pty);
    o.consoleGiven = true;
    LinuxPlatform p(o);
    _exit(door(p));
  }
  return pid;
}

// Started in the background of a terminal (a BBS or a shell with "&"), the door must neither
// stop on SIGTTOU nor draw on a terminal another process has.
TEST(LinuxConsoleEdges, StartedInTheBackgroundIsHeadlessAndNeverStops) {
  PseudoTerminal pty;
  pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    TakeAsControllingTerminal(pty);
    pid_t door = fork();
    if (door == 0) {
      setpgid(0, 0);  // not the terminal's foreground group
      LinuxConsole console(ConsoleMode::Auto, "");
      const bool headless = console.Headless();
      console.screen().Print("sysop");
      console.Present();
      _exit(headless ? 0 : 1);
    }
    int status = 0;
    waitpid(door, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      kill(door, SIGKILL);
      waitpid(door, &status, 0);
      _exit(2);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
  }
  int status = 0;
  waitpid(leader, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: drew in the background, 2: stopped by SIGTTOU";
}

// The caller's line is the door's controlling terminal (a BBS relaying a pseudo-terminal, or
// a serial line the door was started on): the sysop's screen, drawn on /dev/tty, must give way.
// (--console auto keeps the console on a terminal whose session the door leads.)
TEST(LinuxConsoleEdges, ControllingTerminalThatIsTheCallersLineGoesHeadless) {
  PseudoTerminal pty;
  LinuxOptions o;
  o.comDevices[1] = pty.slavePath();
  const pid_t door = RunDoorOnItsTerminal(pty, o, [](LinuxPlatform& p) {
    const bool before = p.console().Headless();
    const bool opened = p.line().Open(1, 0, false).ok();
    const bool after = p.console().Headless();
    p.console().screen().Print("sysop only");
    p.console().Present();
    p.line().Send("caller");
    return before ? 1 : !opened ? 2 : !after ? 3 : 0;
  });
  ASSERT_GE(door, 0);
  EXPECT_EQ(pty.ReadUntil("caller"), "caller");
  int status = 0;
  waitpid(door, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: headless from the start, 2: no line, 3: not headless";
}

// The door is killed while its shell takes the terminal back: the guardian, now in a background
// group, must still restore the terminal.
TEST(LinuxConsoleEdges, GuardianRestoresFromTheBackground) {
  PseudoTerminal pty;
  int go[2];
  int taken[2];
  int done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(taken), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    const int tty = TakeAsControllingTerminal(pty);
    char b = 0;
    pid_t door = fork();
    if (door == 0) {
      setpgid(0, 0);
      if (read(go[0], &b, 1) != 1) {
        _exit(11);
      }
      auto* console = new LinuxConsole(ConsoleMode::Auto, "");
      console->Present();
      if (write(taken[1], "T", 1) != 1) {
        _exit(12);
      }
      for (;;) {
        pause();
      }
    }
    setpgid(door, door);
    if (tcsetpgrp(tty, door) != 0) {
      _exit(13);
    }
    if (write(go[1], "G", 1) != 1 || read(taken[0], &b, 1) != 1) {
      _exit(14);
    }
    // As a shell does when its job dies: take the foreground back, then reap the job.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(tty, getpgrp());
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
    if (read(done[0], &b, 1) != 1) {  // stays the session leader until the test has looked
      _exit(15);
    }
    _exit(0);
  }
  close(go[0]);
  close(taken[1]);
  close(done[0]);
  std::string seen = pty.ReadUntil("\x1b[?1049l");
  int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  termios after{};
  tcgetattr(slave, &after);
  close(slave);
  EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  ssize_t ignored = write(done[1], "D", 1);
  (void)ignored;
  int status = 0;
  waitpid(shell, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(go[1]);
  close(taken[0]);
  close(done[1]);
}

// The sysop resizes the window the door runs in: the screen is drawn again for the new size
// during the wait, with no key pressed and nothing new to show.
TEST(LinuxConsoleEdges, AResizedWindowIsDrawnAgainAtOnce) {
  PseudoTerminal pty;
  const pid_t door = RunDoorOnItsTerminal(pty, {}, [](LinuxPlatform& p) {
    p.console().screen().Print("sysop");
    p.console().Present();
    p.Wait(3, WakeOn::Keys);
    return 0;
  });
  ASSERT_GE(door, 0);
  pty.ReadUntil("\x1b[?25h");  // the first frame: the door is in its wait from here
  winsize narrow{};
  narrow.ws_row = 25;
  narrow.ws_col = 60;
  ASSERT_EQ(ioctl(pty.masterFd(), TIOCSWINSZ, &narrow), 0);
  const std::string frame = pty.ReadUntil("\x1b[?25h");
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos) << "not drawn whole";
  EXPECT_NE(frame.find("sysop"), std::string::npos);
  // Cut at the new width: nothing is drawn past column 60.
  EXPECT_EQ(frame.find(";61H"), std::string::npos);
  int status = 0;
  waitpid(door, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// "--dir data": the program is found as data/extra, and the child, which changes to data/
// first, must still start that one.
TEST(LinuxProcessEdges, RunsFromARelativeBaseDirectory) {
  testing_support::TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/data").c_str(), 0755), 0);
  { std::ofstream(dir.path() + "/data/extra") << "#!/bin/sh\necho \"$1\" > ran.txt\n"; }
  chmod((dir.path() + "/data/extra").c_str(), 0755);
  pid_t child = fork();  // the working directory is the process's: change it in a child only
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) {
      _exit(10);
    }
    LinuxOptions o = Headless();
    o.baseDir = "data";
    LinuxPlatform p(o);
    Result<int> r = p.process().Run({"extra", "bull"});
    _exit(r.ok() ? *r : 20);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("data/ran.txt"), "bull\n");
}

TEST(LinuxProcessEdges, ChildGetsItsTerminalBlocking) {
  PseudoTerminal console;
  LinuxOptions o;
  o.console = console.slavePath();
  LinuxPlatform p(o);
  p.console().screen().Print("board");
  p.console().Present();
  console.ReadUntil("\x1b[?25h");

  // The child's standard output, as the kernel shows its flags (octal).
  Result<int> r = p.process().Run({"sh", "-c", "grep '^flags' /proc/self/fdinfo/1"});
  ASSERT_TRUE(r.ok());
  std::string shown = console.ReadUntil("board");
  std::size_t at = shown.find("flags:");
  ASSERT_NE(at, std::string::npos) << shown;
  const long flags = std::strtol(shown.c_str() + at + 6, nullptr, 8);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  // The door's own descriptor is non-blocking again afterwards.
  EXPECT_TRUE(NonBlocking(p.linuxConsole().terminalFd()));
}

}  // namespace
}  // namespace lintel::platform
