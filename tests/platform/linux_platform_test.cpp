/*
 * Checks how the command line becomes LinuxOptions and then LaunchSettings, and how the Linux
 * platform treats signals, time, error numbers and child programs. The option tests touch no
 * device: Parse supplies the program name, and a refusal comes back as text in the error field
 * rather than as an exception or an exit. The signal tests raise real signals, one of them in
 * forked children whose wait status is the result. The process tests build a LinuxPlatform from
 * options, headless or on a pseudo-terminal, run real programs through it and read back exit
 * codes, files and screen output.
 */
#include "platform/linux/linux_platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "platform/descriptor.h"
#include "platform/linux/connect.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/poll_one.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"

namespace lintel::platform {
namespace {

// The program name takes the place of argv[0], so Parse({}) still hands over an argument count of
// 1, as a start without arguments does.
LinuxOptions Parse(std::vector<const char*> words) {
  words.insert(words.begin(), "cfever30");
  return ParseLinuxOptions(static_cast<int>(words.size()), words.data());
}

TEST(LinuxOptions, ParsesOptionsBeforeTheTail) {
  struct Case {
    const char* name;
    std::vector<const char*> words;
    std::string tail;
    bool stdio;
    int socket;
    std::string console;
    std::string dir;
  };
  // Each row also pins the defaults of the options it leaves out: no stdio, socket -1, console
  // "auto" and directory ".". A value may be the next word or follow "=", and the words of the
  // tail are joined by one space, so "a", "b" gives "a b".
  const Case cases[] = {
      {"tail only", {"node1.cfg", "/3"}, "node1.cfg /3", false, -1, "auto", "."},
      {"nothing", {}, "", false, -1, "auto", "."},
      {"stdio", {"--stdio", "door.cfg"}, "door.cfg", true, -1, "auto", "."},
      {"socket and console",
       {"--socket", "5", "--console=none", "a", "b"},
       "a b",
       false,
       5,
       "none",
       "."},
      {"dir",
       {"--dir", "/bbs/cf", "--console", "/dev/pts/3", "x"},
       "x",
       false,
       -1,
       "/dev/pts/3",
       "/bbs/cf"},
      {"options end at the first word", {"cfg", "--stdio"}, "cfg --stdio", false, -1, "auto", "."},
      {"double dash ends options", {"--", "--odd.cfg"}, "--odd.cfg", false, -1, "auto", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinuxOptions o = Parse(c.words);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.commandTail, c.tail);
    EXPECT_EQ(o.stdioLine, c.stdio);
    EXPECT_EQ(o.socketFd, c.socket);
    EXPECT_EQ(o.console, c.console);
    EXPECT_EQ(o.baseDir, c.dir);
  }

  // --com may be repeated, and each use adds one map entry. In the "=" form only the first "="
  // ends the option's name: --com=3=/dev/ttyACM1 leaves 3=/dev/ttyACM1, which is split again into
  // port 3 and its device.
  LinuxOptions com = Parse({"--com", "1=/dev/ttyUSB0", "--com=3=/dev/ttyACM1", "--help"});
  EXPECT_EQ(com.comDevices, (std::map<int, std::string>{{1, "/dev/ttyUSB0"}, {3, "/dev/ttyACM1"}}));
  EXPECT_TRUE(com.help);

  EXPECT_EQ(Parse({}).charset, Charset::Cp437);
  EXPECT_EQ(Parse({"--charset", "utf8"}).charset, Charset::Utf8);
  EXPECT_EQ(Parse({"--charset=auto"}).charset, Charset::Auto);
  EXPECT_EQ(Parse({}).telnet, LaunchSettings::Telnet::Auto);
  EXPECT_EQ(Parse({"--telnet", "on"}).telnet, LaunchSettings::Telnet::On);
  EXPECT_EQ(LaunchFrom(Parse({"--telnet=off"})).telnet, LaunchSettings::Telnet::Off);
  EXPECT_EQ(Parse({"--connect", "unix:/home/wwiv/e/1/scratch/wwivexec.sock"}).connect,
            "unix:/home/wwiv/e/1/scratch/wwivexec.sock");
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);

  // Start-up from the board's drop file and its stream.
  LinuxOptions drop =
      Parse({"--drop", "/sbbs/node3/door32.sys", "--bbs-name=Vertrauen", "--sysop", "Digital Man",
             "--node", "3", "--connect", "127.0.0.1:7001", "--check"});
  EXPECT_EQ(drop.error, "");
  EXPECT_EQ(drop.dropFile, "/sbbs/node3/door32.sys");
  EXPECT_EQ(drop.bbsName, "Vertrauen");
  EXPECT_EQ(drop.sysop, "Digital Man");
  EXPECT_EQ(drop.node, 3);
  EXPECT_EQ(drop.connect, "127.0.0.1:7001");
  EXPECT_TRUE(drop.check);
  // The console field reads "auto" by default and would read the same when the user asks for it,
  // so only consoleGiven tells a choice from a default.
  EXPECT_FALSE(drop.consoleGiven);
  EXPECT_TRUE(Parse({"--console", "auto"}).consoleGiven);
  const LaunchSettings launch = LaunchFrom(drop);
  // Giving --connect is enough to select the stream kind; the address goes on as the text the user
  // typed.
  EXPECT_EQ(launch.stream, LaunchSettings::Stream::Connect);
  EXPECT_EQ(launch.connect, "127.0.0.1:7001");
  EXPECT_EQ(launch.node, 3);
}

TEST(LinuxOptions, ErrorsAreClear) {
  // This needs a name of its own: the table row keeps only the pointer from c_str(), which must
  // stay valid until the loop has parsed it.
  const std::string longUnix = "unix:/" + std::string(107, 'x');  // 108 bytes: no room for NUL
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  // The texts are compared whole, and a bad value is quoted in its message. The limits are tried
  // from just outside where that matters: node 0, COM port 0, port 70000 (above 65535) and a path
  // one byte too long. Two stream sources clash whichever pair is given, with one message for all
  // three options.
  const Case cases[] = {
      {{"--bogus", "x"}, "unknown option --bogus (see --help)"},
      {{"--socket", "five"}, "--socket needs a descriptor number, not \"five\""},
      {{"--socket"}, "--socket needs a value (FD)"},
      {{"--drop"}, "--drop needs a value (PATH)"},
      {{"-x", "node.cfg"}, "unknown option -x (see --help)"},
      {{"--node", "0"}, "--node needs a node number from 1 to 32767, not \"0\""},
      {{"--connect", "localhost"},
       "--connect needs HOST:PORT (for example 127.0.0.1:7000) or unix:PATH, not \"localhost\""},
      {{"--connect", "h:70000"},
       "--connect needs HOST:PORT (for example 127.0.0.1:7000) or unix:PATH, not \"h:70000\""},
      {{"--connect", "unix:"},
       "--connect needs unix:PATH with a socket path of 1 to 107 bytes, not \"unix:\""},
      {{"--connect", longUnix.c_str()},
       "--connect needs unix:PATH with a socket path of 1 to 107 bytes, not \"unix:/" +
           std::string(107, 'x') + "\""},
      {{"--telnet", "yes"}, "--telnet needs on or off, not \"yes\""},
      {{"--connect", "board.example:7000"},
       "--connect needs an IPv4 or IPv6 address or localhost as HOST (no names are looked up), "
       "not \"board.example\""},
      {{"--socket", "3", "--connect", "127.0.0.1:1"},
       "--stdio, --socket and --connect cannot be used together"},
      {{"--com", "1"}, "--com needs PORT=DEVICE (for example 1=/dev/ttyUSB0), not \"1\""},
      {{"--com", "0=/dev/ttyS0"},
       "--com needs PORT=DEVICE (for example 1=/dev/ttyUSB0), not \"0=/dev/ttyS0\""},
      {{"--stdio=yes"}, "--stdio takes no value"},
      {{"--charset", "latin1"}, "--charset needs cp437, utf8 or auto, not \"latin1\""},
      {{"--stall-limit", "0"}, "--stall-limit needs a number of seconds, not \"0\""},
      {{"--stdio", "--socket", "4"}, "--stdio, --socket and --connect cannot be used together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Parse(c.words).error, c.error);
  }
}

// Each address of --connect as "family address port", in the order they are tried.
TEST(LinuxConnect, AddressesWithoutTheNameService) {
  // Turning the socket structures into text lets a failed comparison print readable addresses. The
  // family field decides which structure lies behind the storage, and ntohs is needed because the
  // port is held in network byte order.
  const auto show = [](std::string_view hostPort) {
    std::vector<std::string> out;
    for (const ConnectAddress& a : ConnectAddresses(hostPort)) {
      char text[INET6_ADDRSTRLEN] = {};
      if (a.address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(a.address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        out.push_back("4 " + std::string(text) + " " + std::to_string(ntohs(in.sin_port)));
      } else {
        const auto& in = reinterpret_cast<const sockaddr_in6&>(a.address);
        inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof text);
        out.push_back("6 " + std::string(text) + " " + std::to_string(ntohs(in.sin6_port)));
      }
    }
    return out;
  };
  using Addresses = std::vector<std::string>;
  // An empty list means the text was refused. The last colon starts the port, so fe80::2:23 is
  // address fe80::2 with port 23. "localhost" matches in any case and gives IPv4 first, then IPv6.
  // Brackets are for IPv6 only, 1.2.3 lacks its fourth part, and the port must be a number above 0
  // with nothing after it.
  const std::pair<const char*, Addresses> cases[] = {
      {"127.0.0.1:7000", {"4 127.0.0.1 7000"}},
      {"10.1.2.3:65535", {"4 10.1.2.3 65535"}},
      {"[::1]:23", {"6 ::1 23"}},
      {"fe80::2:23", {"6 fe80::2 23"}},
      {"LocalHost:2323", {"4 127.0.0.1 2323", "6 ::1 2323"}},
      {"board.example:7000", {}},
      {"1.2.3:7000", {}},
      {"[127.0.0.1]:7000", {}},
      {"127.0.0.1:0", {}},
      {"127.0.0.1:7x", {}},
      {":7000", {}},
  };
  for (const auto& [hostPort, want] : cases) {
    SCOPED_TRACE(hostPort);
    EXPECT_EQ(show(hostPort), want);
  }
}

TEST(LinuxOptions, HelpHasOneLinePerOption) {
  std::string help = LinuxOptionsHelp("cfever30");
  for (const char* option :
       {"--com N=DEVICE", "--stdio", "--socket FD", "--connect HOST:PORT", "--charset SET",
        "--console", "--dir", "--drop PATH", "--bbs-name NAME", "--sysop NAME", "--node N",
        "--check", "--as USER", "--log-stderr", "--version", "-h, --help"}) {
    SCOPED_TRACE(option);
    // The line break and two spaces in front require the option to begin a help line, so a mention
    // inside another option's text does not count.
    EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos);
  }
  // The drop-file forms are explained, not only listed.
  EXPECT_NE(help.find("DOOR32.SYS"), std::string::npos);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(help.rfind("Usage: cfever30 ", 0), 0u);
  for (const char* form : {"Usage: cfever30 [OPTION]... CONFIG [/IRQ]\n",
                           "\n       cfever30 [OPTION]... --drop DROPFILE\n",
                           "\n       cfever30 [OPTION]... DROPFILE\n",
                           "\n       cfever30 --check [--as USER] [OPTION]... CONFIG|DROPFILE\n",
                           "\n       cfever30 --help | --version\n"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }
  // Every line fits an 80-column terminal.
  for (std::size_t at = 0, end = 0; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    // The line break is not counted, so a line of 79 characters passes and one of 80 fails.
    EXPECT_LT(end - at, 80u) << help.substr(at, end - at);
  }
}

TEST(LinuxOptions, OptionsThatGoTogetherOrNot) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  // An empty text means the combination is accepted. /3 may stand beside --drop because it names
  // no file, while node.cfg or a second drop file would be a second source for the same session.
  const Case cases[] = {
      {{"--check", "--as", "bbs", "node.cfg"}, ""},
      {{"--as", "bbs", "node.cfg"}, "--as goes with --check (cfever30 --check --as USER ...)"},
      {{"--drop", "DOOR.SYS", "/3"}, ""},
      {{"--drop", "DOOR.SYS", "node.cfg"},
       "--drop DOOR.SYS and node.cfg both given: one session takes one of them (see --help)"},
      {{"--drop", "DOOR.SYS", "DOOR32.SYS"},
       "--drop DOOR.SYS and DOOR32.SYS both given: one session takes one of them (see --help)"},
      {{"--log-stderr", "node.cfg"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"cfever30"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const LinuxOptions o = ParseLinuxOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.error, c.error) << c.args.size();
  }
  const char* argv[] = {"cfever30", "--log-stderr", "--check", "--as", "sbbs", "x.cfg"};
  const LinuxOptions o = ParseLinuxOptions(6, argv);
  EXPECT_TRUE(o.logStderr);
  // The name given with --as reaches the launch settings as checkAs.
  EXPECT_EQ(LaunchFrom(o).checkAs, "sbbs");
}

// The door hands the BBS exit code 0 however it ends: a hang-up signal that comes once the
// platform is gone (the last moments of shutdown), or came and waits blocked, ends nothing.
TEST(LinuxSignals, ASignalDuringShutdownLeavesTheExitCodeZero) {
  for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    const pid_t pid = ::fork();
    // By default each of these signals ends a process, so a child takes the risk. If either raise
    // got through, the parent would see a death by signal instead of exit code 0. _exit skips the
    // test framework's own exit work, which belongs to the parent.
    if (pid == 0) {
      {
        const SignalState signals;
        ::raise(signo);  // blocked while the platform lives: pending at its end
      }
      ::raise(signo);
      ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// While the waits are reads the hang-up signals are let through; one that comes just before a
// poll (after its caller looked for one) must still end that poll at once.
TEST(LinuxSignals, AHangupLetThroughBeforeAPollEndsIt) {
  SignalState signals;
  signals.UnblockHangups();
  // raise returns only after the handler has run, so nothing is pending when the poll below
  // starts. SignalState itself must remember that the signal came; a bare ppoll would sleep
  // through the whole limit.
  ASSERT_EQ(raise(SIGTERM), 0);  // handled at once
  const auto start = std::chrono::steady_clock::now();
  const timespec limit{5, 0};
  // No descriptors are given, so only the time limit or a signal can end this. A forgotten signal
  // would show as 0 after five seconds, which the one-second bound below also catches.
  EXPECT_EQ(signals.Poll(nullptr, 0, &limit), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

// Once a wait has been a read, SIGALRM and SIGIO come at any time: a wait for room to write
// to the console or a watcher must not take one for a stall.
TEST(LinuxSignals, ASignalDoesNotEndAWaitForRoom) {
  SignalState signals;  // handles SIGALRM
  int pipeFds[2];
  // O_NONBLOCK lets the loop below fill the pipe and stop: the write that finds no room fails
  // instead of blocking the test.
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  while (write(pipeFds[1], "xxxxxxxxxxxxxxxx", 16) > 0) {
  }
  // The signal has to interrupt the thread that polls. One sent to the whole process could be
  // delivered to the reader thread and prove nothing.
  const pthread_t waiter = pthread_self();
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(waiter, SIGALRM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A big read frees plenty of room. Taking a few bytes might not do, since Linux can go on
    // reporting a pipe as full until a whole page of it is free.
    char buf[65536];
    EXPECT_GT(read(pipeFds[0], buf, sizeof buf), 0);  // room at last
  });
  pollfd p{pipeFds[1], POLLOUT, 0};
  // The signal arrives after about 50 ms and the room after about 100 ms. PollOne must wait on
  // past the first and return 1, the count of ready descriptors, for the second.
  EXPECT_EQ(PollOne(p, 5000), 1);
  EXPECT_NE(p.revents & POLLOUT, 0);
  reader.join();
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(ErrorCodes, FromErrno) {
  struct Case {
    int errnum;
    int code;
  };
  // Several errno values share a code: EACCES and EPERM both give 70, while EBUSY, ENXIO and
  // ENODEV all give 68. The errno therefore cannot be worked back from the code.
  const Case cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},
                        {ENOSPC, 61}, {EEXIST, 58},  {EISDIR, 75}, {EBUSY, 68},
                        {ENXIO, 68},  {ENODEV, 68},  {EIO, 57},    {EINVAL, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnum);
    EXPECT_EQ(ErrorCodeFromErrno(c.errnum), c.code);
  }
}

TEST(LinuxClock, CalendarAndMonotonicAgree) {
  LinuxClock clock;
  double before = clock.Monotonic();
  LocalTime t = clock.Now();
  EXPECT_GE(clock.Monotonic(), before);
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  // The seconds since midnight carry a fraction, but must belong to the same moment as the other
  // fields: at 01:02:03 whole is 3723, and the value must be at least 3723 and below 3724.
  double whole = t.hour * 3600 + t.minute * 60 + t.second;
  EXPECT_GE(t.secondsSinceMidnight, whole);
  EXPECT_LT(t.secondsSinceMidnight, whole + 1);
}

// The stream is a temporary, closed at the end of its statement. That matters because Linux
// refuses to execute a file that is still open for writing.
void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

TEST(LinuxProcess, RunsProgramsFromTheBaseDirectoryThenPath) {
  testing_support::TempDir dir;
  // The script writes to a relative path, so the place where ran.txt turns up shows which
  // directory it ran in.
  WriteScript(dir.path() + "/extra", "echo \"$1\" > ran.txt; exit 7");
  LinuxOptions o;
  o.console = "none";
  o.baseDir = dir.path();
  o.commandTail = "node1.cfg /3";
  LinuxPlatform p(o);
  Process& process = p.process();
  EXPECT_EQ(process.CommandTail(), "node1.cfg /3");
  EXPECT_GE(process.DosVersion().major, 3);

  Result<int> r = process.Run({"extra", "maint"});
  ASSERT_TRUE(r.ok()) << r.code();
  // A non-zero exit code is a successful result that holds the code; only a failure to start the
  // program is an error, as with the missing program below.
  EXPECT_EQ(*r, 7);
  EXPECT_EQ(dir.Read("ran.txt"), "maint\n");  // run in the base directory, argument intact

  // The base directory holds no "sh", so this one has to come from PATH.
  Result<int> fromPath = process.Run({"sh", "-c", "exit 3"});
  ASSERT_TRUE(fromPath.ok());
  EXPECT_EQ(*fromPath, 3);
  EXPECT_EQ(process.Run({"no-such-program-here"}).code(), err::kFileNotFound);
  EXPECT_EQ(process.Shell().code(), err::kDeviceUnavailable);  // headless: no shell
}

TEST(LinuxProcess, ChildOutputGoesToTheConsoleNeverToTheLine) {
  testing_support::PseudoTerminal console;
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  int callerIn[2];
  ASSERT_EQ(pipe(callerIn), 0);
  LinuxOptions o;
  o.console = console.slavePath();
  LinuxPlatform p(o);
  // The line takes over these two ends and closes them itself, so the test closes only the
  // opposite ends.
  ASSERT_TRUE(p.linuxLine().OpenStream(callerIn[0], caller[1], LinuxLine::Telnet::Off).ok());
  p.console().screen().Print("board");
  p.console().Present();
  // Reading up to the show-cursor sequence uses up the first frame. Otherwise the later search for
  // "board" could stop at this drawing instead of the repaint.
  console.ReadUntil("\x1b[?25h");

  // The read makes the child try its standard input. From /dev/null it gets end of file at once
  // and x stays empty; on the caller's pipe, open but silent, it would hang.
  Result<int> r = p.process().Run({"sh", "-c", "echo to-console; read x; echo \"in=$x\""});
  ASSERT_TRUE(r.ok());
  std::string shown = console.ReadUntil("board");  // the repaint after the program
  EXPECT_NE(shown.find("to-console"), std::string::npos);
  EXPECT_NE(shown.find("in=\r\n"), std::string::npos);      // stdin was /dev/null
  EXPECT_NE(shown.find("\x1b[?1049l"), std::string::npos);  // console given back around it
  EXPECT_NE(shown.find("board"), std::string::npos);        // and repainted after

  p.line().Close();  // closes the door's ends: the caller's pipe now holds all it ever got
  char buf[64];
  // A result of 0 is end of file, which needs both an empty pipe and a closed write end. Any child
  // output sent to the line would be read here instead.
  EXPECT_EQ(read(caller[0], buf, sizeof buf), 0);
  close(caller[0]);
  close(callerIn[1]);
}

}  // namespace
}  // namespace lintel::platform
