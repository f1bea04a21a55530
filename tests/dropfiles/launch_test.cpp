// Start-up as today's boards launch the door: from the drop file itself, with the caller's
// stream named on the command line, and failures reported so that a sysop can act on them.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door.h"
#include "dropfiles/check.h"
#include "dropfiles/numbers.h"
#include "support/drop_fixtures.h"
#include "support/loopback.h"

namespace {

using lintel::DropFormat;
using lintel::StreamKind;
using lintel::platform::LaunchSettings;
using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// One row of the start-up table: the directory CopyFixtures takes, the file name appended to the
// test directory's path, and the format the session must report. The name's letter case matters on
// a case-sensitive file system, so DOOR.SYS and door.sys have separate rows.
struct Format {
  const char* fixtureDir;
  const char* dropFile;
  DropFormat format;
};
// One fixture per format, named as the board writes it.
const Format kFormats[] = {
    {"pcboard", "PCBOARD.SYS", DropFormat::PcboardSys},
    {"userssys", "USERS.SYS", DropFormat::UsersSys},
    {"doorsys_ra", "DOOR.SYS", DropFormat::DoorSys},
    {"doorsys_mystic", "door.sys", DropFormat::DoorSys},
    {"callinfo", "CALLINFO.BBS", DropFormat::CallinfoBbs},
    {"chain_wwiv", "chain.txt", DropFormat::ChainTxt},
    {"dorinfo_wwiv", "dorinfo1.def", DropFormat::DorinfoDef},
    {"sfdoors", "SFDOORS.DAT", DropFormat::SfdoorsDat},
    {"userinfo", "USERINFO.DAT", DropFormat::UserinfoDat},
    {"door32", "door32.sys", DropFormat::Door32Sys},
};

// Ten formats times two ways of naming the file give twenty starts, each on a FreshDoor of its own
// so that no settings carry over from the row before.
TEST(Launch, EveryFormatStartsFromTheDropFileWithoutAConfigurationFile) {
  for (const Format& f : kFormats) {
    for (const bool asConfigPath : {false, true}) {
      SCOPED_TRACE(std::string(f.dropFile) +
                   (asConfigPath ? " as the configuration path" : " --drop"));
      FreshDoor t;
      t.CopyFixtures(f.fixtureDir);
      const std::string path = t.dir.path() + "/" + f.dropFile;
      // The path goes in by one route or the other, not both: a start given a --drop file together
      // with a configuration file is refused, as the failure table below shows.
      if (asConfigPath) {
        t.fake->fakeProcess().commandTail = path;
      } else {
        t.fake->fakeProcess().launch.dropFile = path;
      }
      // Naming the stream keeps the row independent of what its fixture's port line says.
      t.fake->fakeProcess().launch.stream = LaunchSettings::Stream::Stdio;
      // A failed ASSERT leaves the whole test function, so the remaining rows do not run; the
      // SCOPED_TRACE text tells which row stopped it.
      ASSERT_EQ(t.Start(), "");
      EXPECT_EQ(t.s().DropFormat, f.format);
      EXPECT_EQ(t.s().DropFilePath, path);
      // These names are checked just for being filled in, since they differ by fixture and may
      // come from defaults. The next test pins exact values.
      EXPECT_FALSE(t.s().UserName.empty());
      EXPECT_FALSE(t.s().BbsName.empty());
      EXPECT_FALSE(t.s().SysopFirstName.empty());
    }
  }
}

TEST(Launch, NamesComeFromOptionsThenTheDropFileThenDefaults) {
  // An empty bbsOption or sysopOption stands for an option not given. An empty bbs is a marker:
  // the expected names are then read from the fixture itself, and first and last are ignored.
  struct Case {
    const char* name;
    const char* fixtureDir;
    const char* dropFile;
    std::string bbsOption, sysopOption;
    std::string bbs, first, last;
  };
  // The first row expects "Digital Man" to be split into first name Digital and last name Man. It
  // uses the same fixture as the second row, so the options have real names to override. The third
  // row falls back to "the BBS" and to Sysop with an empty last name.
  const Case cases[] = {
      {"options win", "dorinfo_wwiv", "dorinfo1.def", "Vertrauen", "Digital Man", "Vertrauen",
       "Digital", "Man"},
      {"DORINFO carries both", "dorinfo_wwiv", "dorinfo1.def", "", "", "", "", ""},
      {"DOOR32.SYS carries neither", "door32", "door32.sys", "", "", "the BBS", "Sysop", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.CopyFixtures(c.fixtureDir);
    LaunchSettings& launch = t.fake->fakeProcess().launch;
    launch.dropFile = c.dropFile;
    launch.bbsName = c.bbsOption;
    launch.sysop = c.sysopOption;
    launch.stream = LaunchSettings::Stream::Stdio;
    ASSERT_EQ(t.Start(), "");
    if (c.bbs.empty()) {  // what the drop file says
      const std::vector<std::string> lines =
          FixtureLines(std::string(c.fixtureDir) + "/" + c.dropFile);
      EXPECT_EQ(t.s().BbsName, lintel::Trim(lines[0]));
      EXPECT_EQ(t.s().SysopFirstName, lintel::Trim(lines[1]));
      EXPECT_EQ(t.s().SysopLastName, lintel::Trim(lines[2]));
    } else {
      EXPECT_EQ(t.s().BbsName, c.bbs);
      EXPECT_EQ(t.s().SysopFirstName, c.first);
      EXPECT_EQ(t.s().SysopLastName, c.last);
    }
  }
}

TEST(Launch, NodeOptionWinsOverTheDropFile) {
  // Both a file that gives node 0 and one that gives a real node, 3, must lose to the option's 7.
  for (const int fileNode : {0, 3}) {
    SCOPED_TRACE(fileNode);
    FreshDoor t;
    std::vector<std::string> lines = FixtureLines("door32/door32.sys");
    lines[10] = std::to_string(fileNode);
    // Lines end in a bare LF here and in CR LF in the tests below, so start-up has to accept both.
    t.dir.Write("door32.sys", JoinWith(lines, "\n"));
    t.fake->fakeProcess().launch.dropFile = "door32.sys";
    t.fake->fakeProcess().launch.node = 7;
    t.fake->fakeProcess().launch.stream = LaunchSettings::Stream::Stdio;
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().NodeNumber, 7);
  }
}

// DOOR32.SYS as ENiGMA writes it (telnet, handle -1), and drop files whose port line names no
// caller: a stream option makes the session remote on that stream.
TEST(Launch, StreamOptionWinsOverThePortLine) {
  struct Case {
    const char* name;
    const char* dropFile;
    std::vector<std::pair<int, std::string>> lineEdits;  // 0-based line, new text
    LaunchSettings::Stream stream;
    std::string openedAs;
  };
  const Case cases[] = {
      {"DOOR32.SYS handle -1, --stdio",
       "door32.sys",
       {{0, "2"}, {1, "-1"}},
       LaunchSettings::Stream::Stdio,
       "stdio"},
      {"DOOR32.SYS handle -1, --socket",
       "door32.sys",
       {{0, "2"}, {1, "-1"}},
       LaunchSettings::Stream::Socket,
       "socket"},
      {"DOOR32.SYS handle -1, --connect",
       "door32.sys",
       {{0, "2"}, {1, "-1"}},
       LaunchSettings::Stream::Connect,
       "connect 127.0.0.1:7000"},
      {"DOOR32.SYS local", "door32.sys", {{0, "0"}}, LaunchSettings::Stream::Stdio, "stdio"},
      {"DOOR32.SYS serial, no port",
       "door32.sys",
       {{0, "1"}, {1, "0"}},
       LaunchSettings::Stream::Stdio,
       "stdio"},
      {"DOOR.SYS garbled port", "door.sys", {{0, "CXM1:"}}, LaunchSettings::Stream::Stdio, "stdio"},
      {"DOOR.SYS COM1: (ENiGMA)",
       "door.sys",
       {{0, "COM1:"}},
       LaunchSettings::Stream::Stdio,
       "stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    // Any name other than door.sys gets the DOOR32.SYS fixture, so a row for a third format needs
    // a further choice here.
    const std::string fixture =
        std::string(c.dropFile) == "door.sys" ? "doorsys_mystic/door.sys" : "door32/door32.sys";
    std::vector<std::string> lines = FixtureLines(fixture);
    // Each index must exist in the chosen fixture, because the vector's operator[] does not check
    // it.
    for (const auto& [index, text] : c.lineEdits) {
      lines[static_cast<std::size_t>(index)] = text;
    }
    t.dir.Write(c.dropFile, JoinWith(lines, "\r\n"));
    LaunchSettings& launch = t.fake->fakeProcess().launch;
    launch.dropFile = c.dropFile;
    launch.stream = c.stream;
    // The descriptor and the address are both set for all rows, so it is launch.stream alone that
    // decides between them. A --stdio row that picked up the socket would show in openedAs.
    launch.socketFd = 5;
    launch.connect = "127.0.0.1:7000";
    ASSERT_EQ(t.Start(), "");
    // LocalMode must be 0 even in the row whose drop file says local, and carrier watching must be
    // on, since a caller is now at the other end.
    EXPECT_EQ(t.s().LocalMode, 0);
    EXPECT_EQ(t.fake->fakeLine().openedAs(), c.openedAs);
    EXPECT_TRUE(t.door.state.carrierEventOn);
    // The start is in the framework log, naming the line.
    const std::string log = t.dir.Read("lintel.log");
    EXPECT_NE(log.find("start: caller \"John Doe\""), std::string::npos) << log;
  }
}

TEST(Launch, Door32HandleMinusOneWithoutAStreamOptionNamesTheFix) {
  FreshDoor t;
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  lines[1] = "-1";
  t.dir.Write("door32.sys", JoinWith(lines, "\r\n"));
  t.fake->fakeProcess().launch.dropFile = "door32.sys";
  // With no stream option set, the handle of -1 is all there is to go by, and the start ends with
  // error 68 instead of falling back to a local session.
  EXPECT_EQ(t.Start(), "error 68");
  // This is an ASSERT because the next line indexes the first message, which must exist.
  ASSERT_EQ(t.fake->fakeProcess().toldSysop.size(), 1u);
  const std::string& told = t.fake->fakeProcess().toldSysop[0];
  EXPECT_NE(told.find("socket -1"), std::string::npos) << told;
  EXPECT_NE(told.find("--stdio"), std::string::npos) << told;
  EXPECT_NE(t.dir.Read("lintel.log").find("--stdio"), std::string::npos);
}

// Each start-up failure: its detail (what, path, the system's reason) reaches stderr and the
// framework log, LINTEL.ERR keeps its fixed line, and a node nobody watches is not held.
TEST(Launch, StartupFailuresNameWhatFailedThePathAndTheReason) {
  // tail and dropOption are the two ways to name a file, and how is the text Start returns. The
  // detail is cut into pieces because the test directory's path, which changes between runs, can
  // stand between them. errLine is true for the four error 53 rows and false for the four that end
  // without an error number.
  struct Case {
    const char* name;
    std::string tail;
    std::string dropOption;
    std::string how;
    std::vector<std::string> detail;  // pieces the detail line holds
    bool errLine;                     // LINTEL.ERR gets its line
  };
  // A name is sorted before the file is opened: door32.sys in the tail is reported as a missing
  // drop file, while missing.cfg is reported as a missing configuration file. The node.cfg row
  // gets one step further, as that file is there and the drop file it names is not.
  const Case cases[] = {
      {"configuration file missing",
       "missing.cfg",
       "",
       "error 53",
       {"error 53 (File not found): configuration file ",
        "/missing.cfg: No such file or directory"},
       true},
      {"drop file named in the configuration missing",
       "node.cfg",
       "",
       "error 53",
       {"drop file ", "/gone/DOOR.SYS: No such file or directory"},
       true},
      {"--drop missing",
       "",
       "DOOR.SYS",
       "error 53",
       {"drop file ", "/DOOR.SYS: No such file or directory"},
       true},
      {"drop file as the configuration path missing",
       "door32.sys",
       "",
       "error 53",
       {"drop file ", "/door32.sys: No such file or directory"},
       true},
      {"no configuration at all",
       "",
       "",
       "no configuration file",
       {"no configuration file and no drop file given"},
       false},
      {"line 1 names no drop file",
       "odd.cfg",
       "",
       "configuration error",
       {"configuration file odd.cfg: line 1 (notes.txt) names no drop file"},
       false},
      {"--drop names no drop file",
       "",
       "notes.txt",
       "configuration error",
       {"drop file notes.txt: the name is no drop file of a known format"},
       false},
      {"both --drop and a configuration file",
       "node.cfg",
       "DOOR.SYS",
       "drop file and configuration file",
       {"--drop DOOR.SYS and the configuration file"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    // Headless means nobody is at the console to read a banner. The watched case, with its pause,
    // is tested separately below.
    t.fake->fakeConsole().headless = true;
    // The directory "gone" is not created, so reading node.cfg succeeds and the failure falls on
    // the drop file it names.
    t.dir.Write("node.cfg", "gone/DOOR.SYS\r\nBBS\r\nJane\r\nSysop\r\n");
    t.dir.Write("odd.cfg", "notes.txt\r\nBBS\r\nJane\r\nSysop\r\n");
    t.fake->fakeProcess().commandTail = c.tail;
    t.fake->fakeProcess().launch.dropFile = c.dropOption;
    // The time comes from the fake clock, so the difference measures the pause the door asked for
    // and not how fast the machine is.
    const double before = t.fake->fakeClock().Monotonic();
    EXPECT_EQ(t.Start(), c.how);
    EXPECT_LT(t.fake->fakeClock().Monotonic() - before, 0.5) << "a banner held the node";
    ASSERT_EQ(t.fake->fakeProcess().toldSysop.size(), 1u);
    const std::string& told = t.fake->fakeProcess().toldSysop[0];
    const std::string log = t.dir.Read("lintel.log");
    for (const std::string& piece : c.detail) {
      EXPECT_NE(told.find(piece), std::string::npos) << told;
      EXPECT_NE(log.find(piece), std::string::npos) << log;
    }
    if (c.errLine) {
      // The prefix is exactly 16 characters, and 59 bytes are 57 of text plus CR LF. The size
      // check also catches added detail that lacks the word "configuration", as in the drop file
      // rows.
      const std::string err = t.dir.Read("LINTEL.ERR");
      EXPECT_EQ(err.substr(0, 16), "Lintel: ERROR # ");
      EXPECT_EQ(err.find("configuration"), std::string::npos) << "LINTEL.ERR keeps its line";
      EXPECT_EQ(err.size(), 59u) << err;  // one line, CR LF
    } else {
      EXPECT_FALSE(t.dir.Exists("LINTEL.ERR"));
    }
  }
}

// With neither log writable, the detail must still reach the sysop twice: the usual message first,
// then one marked "syslog: ". The failures tested above, with the logs writable, give one message.
TEST(Launch, UnwritableGameDirectoryStillReachesTheSystemLog) {
  FreshDoor t;
  t.fake->fakeProcess().commandTail = "missing.cfg";
  // Both logs are directories: neither can be appended to, as on a full disk.
  std::filesystem::create_directory(t.dir.path() + "/LINTEL.ERR");
  // A directory cannot be opened for writing even by root, whereas taking away write permission
  // would not stop a test run as root.
  std::filesystem::create_directory(t.dir.path() + "/lintel.log");
  EXPECT_EQ(t.Start(), "error 53");
  const std::vector<std::string>& told = t.fake->fakeProcess().toldSysop;
  ASSERT_EQ(told.size(), 2u);
  // rfind with position 0 tests for a prefix: it can match at the start of the string or not at
  // all.
  EXPECT_EQ(told[1].rfind("syslog: error 53 (File not found): configuration file", 0), 0u)
      << told[1];
}

TEST(Launch, WatchedConsoleKeepsTheBannerPause) {
  FreshDoor t;
  t.fake->fakeProcess().commandTail = "missing.cfg";
  const double before = t.fake->fakeClock().Monotonic();
  EXPECT_EQ(t.Start(), "error 53");
  // The headless setting is left as FreshDoor makes it, and the same missing file now holds the
  // banner for at least 7 seconds of fake time, against under 0.5 when headless.
  EXPECT_GE(t.fake->fakeClock().Monotonic() - before, 7.0);
}

TEST(Check, GoodSetUpListsTheLinesAndMasksThePassword) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  // Empty files are enough here, as the check passes with them in place; the next test leaves
  // cfplayer.dat out and gets a problem line for it.
  for (const char* name : {"sysop.cfg", "cfplayer.dat"}) {
    t.dir.Write(name, "");
  }
  t.fake->fakeProcess().launch.dropFile = "door.sys";
  t.fake->fakeProcess().launch.stream = LaunchSettings::Stream::Stdio;
  std::string report;
  EXPECT_TRUE(lintel::CheckStartDoor(t.door, {"sysop.cfg", "cfplayer.dat"}, report)) << report;
  const std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
  for (const std::string& want :
       {std::string("format: DOOR.SYS"), "line 1 port: \"" + lintel::Trim(lines[0]) + "\"",
        "line 10 caller's name: \"" + lintel::Trim(lines[9]) + "\"",
        std::string("line 14 password: (password, not shown)"),
        std::string("configuration file: none"),
        std::string("session: the caller on standard input and output"),
        std::string("ok: a session would start")}) {
    EXPECT_NE(report.find(want), std::string::npos) << want << "\n" << report;
  }
  EXPECT_EQ(report.find(lintel::Trim(lines[13])), std::string::npos) << "the password shows";
  // An empty openedAs means no stream was opened. Together with the two missing logs it shows that
  // the check leaves nothing behind that a real start would.
  EXPECT_EQ(t.fake->fakeLine().openedAs(), "") << "the check opened the line";
  EXPECT_FALSE(t.dir.Exists("lintel.log"));
  EXPECT_FALSE(t.dir.Exists("LINTEL.ERR"));
}

// Two independent problems are set up, a handle of -1 and a game file that was not created. Both
// must be in the report, so the check may not stop at the first.
TEST(Check, BrokenSetUpNamesEveryProblem) {
  FreshDoor t;
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  lines[1] = "-1";
  t.dir.Write("door32.sys", JoinWith(lines, "\r\n"));
  t.Configure("door32.sys");
  std::string report;
  EXPECT_FALSE(lintel::CheckStartDoor(t.door, {"cfplayer.dat"}, report));
  EXPECT_NE(report.find("configuration file: node.cfg\ndrop file: door32.sys\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("problem: error 68"), std::string::npos) << report;
  EXPECT_NE(report.find("--stdio"), std::string::npos) << report;
  EXPECT_NE(report.find("problem: game file cfplayer.dat is missing"), std::string::npos) << report;
  EXPECT_NE(report.find("not ok"), std::string::npos) << report;
  EXPECT_FALSE(t.dir.Exists("LINTEL.ERR"));
  // The same handle makes Start tell the sysop, but the check puts its findings in the report
  // string and sends no message.
  EXPECT_TRUE(t.fake->fakeProcess().toldSysop.empty());
}

// The check says whether the session would speak telnet on the caller's stream, and why.
TEST(Check, SessionLineSaysWhetherTelnetIsSpoken) {
  using Stream = LaunchSettings::Stream;
  using Telnet = LaunchSettings::Telnet;
  // Tells which descriptor the loop makes for the row: one end of a Unix socket pair, the door's
  // end of a loopback connection, or none, which leaves fd at -1.
  enum class Fd { SocketPair, CallersConnection, None };
  struct Case {
    Stream stream;
    Fd fd;
    Telnet telnet;
    std::string connect;
    // For rows with a descriptor this is just the end of the line, because the number is known
    // only at run time; for the others it is the full line without its newline.
    std::string want;
  };
  // Under Auto, telnet is expected on the loopback connection and raw bytes on the socket pair,
  // standard streams and Unix socket path. Under On, telnet is expected even where Auto would
  // choose raw bytes, and the line says the option decided it.
  const Case cases[] = {
      {Stream::Socket, Fd::SocketPair, Telnet::Auto, "", " (raw bytes, no telnet)"},
      {Stream::Socket, Fd::CallersConnection, Telnet::Auto, "", " (telnet)"},
      {Stream::Socket, Fd::SocketPair, Telnet::On, "", " (telnet, as --telnet says)"},
      {Stream::Stdio, Fd::None, Telnet::Auto, "",
       "session: the caller on standard input and output (raw bytes, no telnet)"},
      {Stream::Stdio, Fd::None, Telnet::On, "",
       "session: the caller on standard input and output (telnet, as --telnet says)"},
      {Stream::Connect, Fd::None, Telnet::Auto, "unix:/home/wwiv/e/1/scratch/wwivexec.sock",
       "session: a connection to unix:/home/wwiv/e/1/scratch/wwivexec.sock (raw bytes, no "
       "telnet); not tried by the check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The -1 values mark ends that were not opened, so the closing loop at the bottom passes over
    // them.
    int pair[2] = {-1, -1};
    // Declared outside the branch so that it is still in scope while the check looks at tcp.door.
    testing_support::LoopbackPair tcp;
    int fd = -1;
    if (c.fd == Fd::SocketPair) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      fd = pair[0];
    } else if (c.fd == Fd::CallersConnection) {
      testing_support::MakeLoopbackPair(tcp, testing_support::Listener::KeptOpen);
      fd = tcp.door;
    }
    FreshDoor t;
    t.CopyFixtures("doorsys_mystic");
    t.fake->fakeProcess().launch.dropFile = "door.sys";
    t.fake->fakeProcess().launch.stream = c.stream;
    t.fake->fakeProcess().launch.socketFd = fd;
    t.fake->fakeProcess().launch.connect = c.connect;
    t.fake->fakeProcess().launch.telnet = c.telnet;
    std::string report;
    // The result is ignored on purpose: just the session line matters here, whether or not the
    // set-up as a whole passes.
    lintel::CheckStartDoor(t.door, {}, report);
    // With descriptor 9 and " (telnet)" this gives "session: the caller on socket 9 (telnet)" and
    // a newline. The newline pins the end of the line, so a longer ending such as "; not tried by
    // the check" would not match.
    const std::string want =
        fd >= 0 ? "session: the caller on socket " + std::to_string(fd) + c.want + "\n"
                : c.want + "\n";
    EXPECT_NE(report.find(want), std::string::npos) << report;
    // Both ends are closed by hand on each pass, or the socket pair rows would each leave two
    // descriptors open. The check before it is an EXPECT, so a mismatch still gets here.
    for (int end : pair) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }
}

}  // namespace
