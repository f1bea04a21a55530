// The real cfever30's command line: its conventions, --check, and the start-up failures a
// sysop reads on stderr.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "coinfever/version.h"
#include "support/board_launch.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"

namespace {

using testing_support::CommandResult;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Door changes directory before it runs this, so a relative path would be looked up under the
// test's own directory.
const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

// Runs the door in `dir` with `args`; stdout in the result, stderr in dir/err.txt.
CommandResult Door(const TempDir& dir, const std::string& args) {
  // The cd comes first, so relative names in args and err.txt itself belong to dir, and each run
  // overwrites the err.txt of the one before. args goes to the shell unquoted: that splits "--drop
  // door.sys" into two words, and a value with a blank in it would need its own quotes.
  return RunCommand("cd " + ShellQuote(dir.path()) + " && " + ShellQuote(kDoor) + " " + args +
                    " 2>err.txt");
}

// Counts line ends, not pieces of text: "a\nb" gives 1, because the unfinished last line adds
// nothing.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each row is one run in a new directory that holds neither a configuration nor a drop file. The
// failing rows still expect a usage message and status 2, so the options have to be judged before
// the files they name are looked for.
TEST(DoorCommandLine, ConventionsAndOneLineErrors) {
  struct Case {
    const char* args;
    int status;
    std::string out;  // the start of stdout, or of stderr when the status is not 0
  };
  const Case cases[] = {
      {"--version", 0, "cfever30 (Coinfever) "},
      {"-h", 0, "Usage: cfever30 "},
      {"--help", 0, "Usage: cfever30 "},
      {"--bogus node.cfg", 2, "cfever30: unknown option --bogus (see --help)\n"},
      {"--drop", 2, "cfever30: --drop needs a value (PATH)\n"},
      {"--stdio --socket 4 node.cfg", 2,
       "cfever30: --stdio, --socket and --connect cannot be used together\n"},
      {"--drop DOOR.SYS ok.cfg", 2,
       "cfever30: --drop DOOR.SYS and ok.cfg both given: one session takes one of them (see "
       "--help)\n"},
      {"--as bbs node.cfg", 2,
       "cfever30: --as goes with --check (cfever30 --check --as USER ...)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    const CommandResult r = Door(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    const std::string err = dir.Read("err.txt");
    if (c.status == 0) {
      // With a start position of 0, rfind can match at the very beginning or not at all, so this
      // is a starts-with test; a match further on does not count.
      EXPECT_EQ(r.output.rfind(c.out, 0), 0u) << r.output;
      EXPECT_EQ(err, "");
    } else {
      // Failures are compared whole, not by their start: a second line on stderr, or a missing
      // line end, fails the row.
      EXPECT_EQ(err, c.out);
      EXPECT_EQ(r.output, "");
    }
  }
  TempDir dir;
  EXPECT_NE(Door(dir, "--help").output.find("DOOR32.SYS"), std::string::npos);
  // The program's version, the game's own (its screens), and the licence.
  const std::string version = Door(dir, "--version").output;
  // The blank before and the line end after pin the version as the last word of its line, so a
  // longer version that merely contains this one does not pass.
  EXPECT_NE(version.find(std::string(" ") + coinfever::kVersion + "\n"), std::string::npos)
      << version;
  EXPECT_NE(version.find("screens show v2.0"), std::string::npos) << version;
  EXPECT_NE(version.find("MIT licence"), std::string::npos) << version;
}

// Runs --check twice over one directory: first with everything in place, then with two things
// broken. The pseudo terminal plays the modem, so whatever is written to its slave side can be
// read back here.
TEST(DoorCommandLine, CheckDiagnosesWithoutOpeningTheSerialDevice) {
  TempDir dir;
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  testing_support::PseudoTerminal modem;
  std::vector<std::string> doorSys = testing_support::StdioDoorSys("Check Caller");
  // The first line of the drop file names the port. COM1: makes the door look up port 1, which
  // --com maps to the device given on the command line.
  doorSys[0] = "COM1:";
  testing_support::WriteLines(dir.path() + "/door.sys", doorSys);

  const CommandResult good =
      Door(dir, "--check --console none --com 1=" + modem.slavePath() + " --drop door.sys");
  EXPECT_EQ(good.status, 0) << good.output;
  // The plain texts are wrapped in std::string because the braced list needs one element type; a
  // bare literal next to the concatenated "session: " entry would not compile.
  for (const std::string& want :
       {std::string("format: DOOR.SYS"), std::string("line 10 caller's name: \"Check Caller\""),
        std::string("line 14 password: (password, not shown)"),
        "session: serial port 1 (" + modem.slavePath() + ")", std::string("ok: ")}) {
    EXPECT_NE(good.output.find(want), std::string::npos) << want << "\n" << good.output;
  }
  EXPECT_EQ(good.output.find("SECRET"), std::string::npos);
  EXPECT_EQ(modem.ReadAvailable(), "") << "the check sent something on the line";

  // Now the game file and the serial device are both missing. Both problems must appear in the one
  // report, so the check may not stop at the first.
  std::filesystem::remove(dir.path() + "/cfplayer.dat");
  const CommandResult broken =
      Door(dir, "--check --console none --com 1=/dev/nonexistent-serial --drop door.sys");
  EXPECT_EQ(broken.status, 2);
  for (const char* want :
       {"problem: serial device /dev/nonexistent-serial: No such file or directory",
        "problem: game file cfplayer.dat is missing", "not ok: "}) {
    EXPECT_NE(broken.output.find(want), std::string::npos) << want << "\n" << broken.output;
  }
  // A failed check reports on stdout and must leave no error log behind in the game directory.
  EXPECT_FALSE(dir.Exists("LINTEL.ERR"));
  EXPECT_FALSE(dir.Exists("lintel.log"));
}

// What stderr says with --log-stderr, with LINTEL.ERR holding its fixed line and lintel.log the
// detail; when neither log can be written, stderr still has it. Without the option, stderr
// that is no terminal (a board's pipe, a file) gets nothing.
TEST(DoorCommandLine, StartupFailuresReachStderrWhenAsked) {
  struct Case {
    const char* name;
    std::string args;
    // {dir} stands for the test's directory, whose name is not known until the loop has made it.
    std::string detail;
    bool logsWritable;
    // Put straight in front of the log names, so a value has to end in a slash.
    std::string gameDir = "";  // where the logs go, under the test's directory
  };
  const Case cases[] = {
      {"missing configuration file", "missing.cfg",
       "configuration file {dir}/missing.cfg: No such file or directory", true},
      {"missing drop file", "--drop nowhere/DOOR.SYS",
       "drop file {dir}/nowhere/DOOR.SYS: No such file or directory", true},
      {"serial device", "--com 1=/dev/nonexistent-serial --drop door.sys",
       "serial device /dev/nonexistent-serial: No such file or directory", true},
      {"game directory never set up", "--drop local/door.sys",
       "game file {dir}/maint.dat: No such file or directory", true},
      {"logs cannot be written", "missing.cfg",
       "configuration file {dir}/missing.cfg: No such file or directory", false},
      {"a relative game directory", "--dir node1 missing.cfg",
       "configuration file {dir}/node1/missing.cfg: No such file or directory", true, "node1/"},
      {"a relative game directory's drop file", "--dir node1 --drop nowhere/DOOR.SYS",
       "drop file {dir}/node1/nowhere/DOOR.SYS: No such file or directory", true, "node1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> doorSys = testing_support::StdioDoorSys("Caller");
    doorSys[0] = "COM1:";
    testing_support::WriteLines(dir.path() + "/door.sys", doorSys);
    std::filesystem::create_directory(dir.path() + "/node1");
    // The same lines serve again with another port. With no serial device to open, start-up gets
    // as far as the missing maint.dat, which is what that row is about.
    doorSys[0] = "COM0:";  // a local session
    std::filesystem::create_directory(dir.path() + "/local");
    testing_support::WriteLines(dir.path() + "/local/door.sys", doorSys);
    // Directories under the logs' names make opening them for writing fail, even for root, whom
    // read-only permissions would not stop.
    if (!c.logsWritable) {
      std::filesystem::create_directory(dir.path() + "/LINTEL.ERR");
      std::filesystem::create_directory(dir.path() + "/lintel.log");
    }
    std::string detail = c.detail;
    // 5 is the length of {dir}. The serial device row has no such mark and is left as it is.
    if (const std::size_t at = detail.find("{dir}"); at != std::string::npos) {
      detail.replace(at, 5, dir.path());
    }
    EXPECT_EQ(Door(dir, "--console none " + c.args).status, 0);
    EXPECT_EQ(dir.Read("err.txt"), "");
    // Clears what the first run logged, so that the one line counted in LINTEL.ERR below comes
    // from the second run. The directories of the unwritable case have to stay.
    if (c.logsWritable) {
      std::filesystem::remove(dir.path() + "/" + c.gameDir + "lintel.log");
      std::filesystem::remove(dir.path() + "/" + c.gameDir + "LINTEL.ERR");
    }
    const CommandResult r = Door(dir, "--console none --log-stderr " + c.args);
    EXPECT_EQ(r.status, 0);
    const std::string err = dir.Read("err.txt");
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_EQ(err.rfind("cfever30: error ", 0), 0u) << err;
    EXPECT_NE(err.find(detail), std::string::npos) << err;
    if (c.logsWritable) {
      EXPECT_NE(dir.Read(c.gameDir + "lintel.log").find(detail), std::string::npos);
      EXPECT_EQ(Lines(dir.Read(c.gameDir + "LINTEL.ERR")), 1u);
      // The fixed line must not give away the directory; the path belongs in lintel.log.
      EXPECT_EQ(dir.Read(c.gameDir + "LINTEL.ERR").find(dir.path()), std::string::npos);
    }
  }
}

// The board closing the connection of --connect is carrier loss: the door ends and the drop
// file goes back. So on a TCP port (ENiGMA's io: socket, WWIV's Listen Socket Port) and on a
// UNIX-domain socket (WWIV's Listen UNIX Socket).
TEST(DoorCommandLine, ClosedConnectionIsCarrierLoss) {
  const std::pair<testing_support::BoardIo, const char*> cases[] = {
      {testing_support::BoardIo::ConnectBack, "127.0.0.1:{port}"},
      {testing_support::BoardIo::ConnectUnix, "unix:{unix}"},
  };
  for (const auto& [io, target] : cases) {
    SCOPED_TRACE(target);
    TempDir game;
    testing_support::InitRealGameDir(game.path(), testing_support::Maintenance::Done);
    testing_support::WriteLines(game.path() + "/DOOR.SYS", testing_support::StdioDoorSys("Gone"));
    testing_support::BoardDoor door(kDoor, game.path(), io,
                                    {"--connect", target, "--drop", "DOOR.SYS"});
    // The hang-up has to hit a session in progress, not the start-up, so the test waits for text
    // from the game's screen first.
    ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up"); }))
        << game.Read("stderr.txt");
    door.HangUp();
    EXPECT_EQ(door.WaitExit(), 0);
    EXPECT_NE(game.Read("lintel.log").find("end: EndDoor N"), std::string::npos)
        << game.Read("lintel.log");
    // Looks for an N line directly before the caller's name, both with CR LF ends, as DOOR.SYS has
    // them.
    EXPECT_NE(game.Read("DOOR.SYS").find("\r\nN\r\nGone\r\n"), std::string::npos)
        << "the drop file was not written back";
    // Byte 255 starts every telnet command, so a single one in the raw stream would show that the
    // door negotiated telnet on a plain socket.
    EXPECT_EQ(door.raw().find('\xff'), std::string::npos) << "telnet on the board's socket";
  }
}

}  // namespace
