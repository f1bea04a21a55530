/*
 * Checks how a door starts up, from the raw command tail to a session ready for play. Two table
 * tests cover the separate steps of splitting the tail and choosing a drop-file format from a
 * path. The others prepare a FreshDoor, call Start and judge the text it returns: empty for
 * success, otherwise the way start-up ended. They then look for side effects on the screen, in
 * LINTEL.ERR, in the session and on the faked line. Files, command tail and fakes have to be in
 * place before Start, since start-up reads them during that call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using lintel::DropFormat;
using testing_support::FreshDoor;

// A slash opens a switch only in a short word of its own: "/3" gives IRQ 3, while
// "/bbs/coinfever/node1.cfg" stays a path. "/x" and a bare "/" leave the path too, but the IRQ
// stays 0. The switch may stand anywhere, so "my /4 node.cfg" becomes "my node.cfg" with one blank
// at the join, yet a double blank inside a directory name survives.
TEST(ParseCommandTail, IrqSwitchIsAWordOfItsOwn) {
  struct Case {
    const char* tail;
    const char* path;
    int irq;
  };
  const Case cases[] = {
      {"node1.cfg /3", "node1.cfg", 3},
      {"node1.cfg", "node1.cfg", 0},
      {"/3", "", 3},
      {"/bbs/coinfever/node1.cfg", "/bbs/coinfever/node1.cfg", 0},
      {"/3 /bbs/coinfever/node1.cfg", "/bbs/coinfever/node1.cfg", 3},
      {"  node1.cfg   /x ", "node1.cfg", 0},
      {"node1.cfg /", "node1.cfg", 0},
      {" /bbs/my  door/node1.cfg  /2", "/bbs/my  door/node1.cfg", 2},
      {"my /4 node.cfg", "my node.cfg", 4},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const lintel::CommandLine got = lintel::ParseCommandTail(c.tail);
    EXPECT_EQ(got.configPath, c.path);
    EXPECT_EQ(got.comIrq, c.irq);
  }
}

TEST(ChooseDropFormat, FirstMatchingRuleOnTheUpperCasedPath) {
  struct Case {
    const char* path;
    DropFormat format;
  };
  const Case cases[] = {
      {"/bbs/node1/pcboard.sys", DropFormat::PcboardSys},
      {"C:\\PCB\\USERS.SYS", DropFormat::UsersSys},
      {"/bbs/node1/door.sys", DropFormat::DoorSys},
      {"NODE2DOOR.SYS", DropFormat::DoorSys},
      {"/bbs/callinfo.bbs", DropFormat::CallinfoBbs},
      {"/bbs/wwiv/temp1/chain.txt", DropFormat::ChainTxt},
      {"/bbs/dorinfo1.def", DropFormat::DorinfoDef},
      {"C:\\BBS\\DORINFO.DEF", DropFormat::DorinfoDef},
      {"/bbs/sfdoors.dat", DropFormat::SfdoorsDat},
      {"/bbs/userinfo.dat", DropFormat::UserinfoDat},
      {"/bbs/node3/door32.sys", DropFormat::Door32Sys},
      {"/bbs/exitinfo.bbs", DropFormat::None},
      {"", DropFormat::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(lintel::ChooseDropFormat(c.path), c.format);
  }
}

// Cells of the "ERROR!" banner are full blocks from row 8 on.
bool BannerShown(FreshDoor& t) {
  // Rows 8 to 15 are searched and one block is enough, so this tells that a banner is there, not
  // that it is drawn correctly.
  for (int row = 8; row < 16; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (t.screen().at(row, col).ch == 219) {
        return true;
      }
    }
  }
  return false;
}

TEST(StartDoor, MissingConfigurationFileGoesToTheFrameworkHandler) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  // Read before Start so the last check can prove that a failed start leaves the drop file byte
  // for byte the same.
  const std::string dropBefore = t.dir.Read("door.sys");
  // The tail is set directly, naming a file that was not written, so opening the configuration is
  // the step that fails.
  t.fake->fakeProcess().commandTail = "missing.cfg";
  EXPECT_EQ(t.Start(), "error 53");
  EXPECT_TRUE(BannerShown(t));
  EXPECT_NE(t.ScreenText().find("File not found  Aborting......."), std::string::npos);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the rest of the log line is left open.
  EXPECT_EQ(t.dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  53  in Line 0  ON 12-23-2026", 0), 0u);
  EXPECT_EQ(t.s().DropFormat, DropFormat::None);
  EXPECT_EQ(t.dir.Read("door.sys"), dropBefore);
}

// A FIFO (whose open would wait for a writer for ever) or a device (which never ends) where the
// door expects a file: refused at once, named on the local screen, logged, the drop file kept.
TEST(StartDoor, AFifoOrADeviceInPlaceOfAFileIsRefusedNamingIt) {
  struct Place {
    const char* fixture;
    const char* drop;  // the configuration's drop-file path
    const char* file;  // replaced by the FIFO or the device
  };
  // Besides the configuration and the configured drop file, the rows cover companions read from
  // the same directory: DOOR.SYS beside USERINFO.DAT, and PCBOARD.DAT and USERS beside
  // PCBOARD.SYS.
  const Place places[] = {
      {"doorsys_mystic", "door.sys", "node.cfg"},   {"doorsys_mystic", "door.sys", "door.sys"},
      {"userinfo", "USERINFO.DAT", "USERINFO.DAT"}, {"userinfo", "USERINFO.DAT", "DOOR.SYS"},
      {"pcboard", "PCBOARD.SYS", "PCBOARD.SYS"},    {"pcboard", "PCBOARD.SYS", "PCBOARD.DAT"},
      {"pcboard", "PCBOARD.SYS", "USERS"},          {"userssys", "USERS.SYS", "USERS.SYS"},
  };
  for (const Place& p : places) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(p.file) + (fifo ? " as a FIFO" : " as /dev/zero"));
      FreshDoor t;
      t.CopyFixtures(p.fixture);
      t.Configure(p.drop);
      const std::string path = t.dir.path() + "/" + p.file;
      // Both mkfifo and symlink fail when the name exists, so the regular file goes first. This
      // has to follow Configure, which would otherwise write node.cfg after the swap.
      std::remove(path.c_str());
      ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0644) : ::symlink("/dev/zero", path.c_str()), 0);
      EXPECT_EQ(t.Start(), "error 75");
      EXPECT_NE(t.ScreenText().find(p.file + std::string(": not a regular file")),
                std::string::npos)
          << t.ScreenText();
      EXPECT_EQ(t.dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  75  in Line 0  ON ", 0), 0u);
    }
  }
}

// Four lines are required. No fixture is copied here, and the error is still 62 rather than 53, so
// the configuration runs out before any drop file is opened.
TEST(StartDoor, ConfigurationOfThreeLinesIsInputPastEnd) {
  FreshDoor t;
  t.dir.Write("node.cfg", "door.sys\r\nBBS\r\nSysop\r\n");
  t.fake->fakeProcess().commandTail = "node.cfg";
  EXPECT_EQ(t.Start(), "error 62");
  EXPECT_TRUE(BannerShown(t));
}

TEST(StartDoor, ConfigurationLinesAfterTheFourthAreIgnored) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  // Blanks around the first two lines are trimmed, while the comma and quotes in the second are
  // plain text and not field separators. USERS.SYS as fifth line would change the format if it
  // were read.
  t.dir.Write("node.cfg",
              " door.sys \r\n BBS, \"Inc\" \r\nSysop\r\nName\r\nUSERS.SYS\r\nextra\r\n");
  t.fake->fakeProcess().commandTail = "node.cfg";
  ASSERT_EQ(t.Start(), "");
  EXPECT_EQ(t.s().DropFormat, DropFormat::DoorSys);
  EXPECT_EQ(t.s().BbsName, "BBS, \"Inc\"");
  EXPECT_EQ(t.s().SysopLastName, "Name");
}

TEST(StartDoor, NoConfigurationPathShowsTheBannerAndEnds) {
  FreshDoor t;
  // A switch alone leaves the path empty, which is reported differently from a path that cannot be
  // opened: no error number and no LINTEL.ERR.
  t.fake->fakeProcess().commandTail = "/3";
  EXPECT_EQ(t.Start(), "no configuration file");
  EXPECT_TRUE(BannerShown(t));
  // Its top-left corner is row 8, column 20 (the top of the "E" is solid).
  EXPECT_EQ(t.screen().at(8, 20).ch, 219);
  // With column 19 free of blocks in every row, column 20 is proved to be the banner's left edge.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_NE(t.screen().at(row, 19).ch, 219) << row;
  }
  EXPECT_EQ(t.screen().at(7, 20).ch, ' ');
  // The message has 41 characters and so fills columns 20 to 60 exactly.
  EXPECT_EQ(t.screen().Text(20, 20, 60), "No Configuration file has been specified!");
  EXPECT_EQ(t.fake->fakeConsole().beeps(), 1);
  EXPECT_FALSE(t.dir.Exists("LINTEL.ERR"));
}

TEST(StartDoor, PathMatchingNoRuleShowsTheThreeLines) {
  FreshDoor t;
  // The configuration itself is complete; it is the drop-file path inside it that matches no
  // format.
  t.Configure("/bbs/exitinfo.bbs");
  EXPECT_EQ(t.Start(), "configuration error");
  const std::string screen = t.ScreenText();
  EXPECT_NE(screen.find("\nConfiguration error!  You must specify the path to one of the "
                        "following:\nUSER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\n"
                        "DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT.\n"),
            std::string::npos)
      << screen;
  EXPECT_FALSE(BannerShown(t));
  EXPECT_FALSE(t.dir.Exists("LINTEL.ERR"));
}

TEST(StartDoor, DosBelowThreeEndsThroughEndDoor) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  t.Configure("door.sys");
  // Everything else is valid, so the version alone must stop the start, and before the drop file
  // is read.
  t.fake->fakeProcess().version = {2, 11};
  EXPECT_EQ(t.Start(), "EndDoor N");
  EXPECT_NE(t.ScreenText().find("This program requires the use of DOS 3.x and above!!"),
            std::string::npos);
  EXPECT_EQ(t.s().DropFormat, DropFormat::None);  // no drop file was read
}

TEST(StartDoor, RemoteSessionOpensThePortAndArmsTheEvents) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  t.Configure("  door.sys  ", "/3");
  // Taken before Start because the first time check is due 30 seconds after this reading of the
  // monotonic clock.
  const double start = t.fake->fakeClock().Monotonic();
  ASSERT_EQ(t.Start(), "");
  const lintel::Session& s = t.s();
  EXPECT_EQ(s.DropFilePath, "door.sys");  // trimmed, its case kept
  EXPECT_EQ(s.BbsName, "The Test BBS");
  EXPECT_EQ(s.SysopFirstName, "Sysop");
  EXPECT_EQ(s.SysopLastName, "Name");
  EXPECT_EQ(s.ComIrq, 3);
  // 14:30 is minute 870 of the day; the next check holds the same moment in seconds, 52200.
  EXPECT_EQ(s.StartMinute, 14 * 60 + 30);
  EXPECT_FLOAT_EQ(s.LastKeyTime, 14 * 3600 + 30 * 60);
  EXPECT_EQ(s.ClearSequence, "\x1b[1;37;40m\x1b[2J");
  EXPECT_EQ(t.door.state.handler, lintel::ErrorHandler::Framework);
  EXPECT_TRUE(t.door.state.sysopKeysEnabled);
  EXPECT_TRUE(t.door.state.timeCheckArmed);
  EXPECT_DOUBLE_EQ(t.door.state.nextTimeCheck, start + 30);
  EXPECT_TRUE(t.door.state.carrierEventArmed);
  EXPECT_TRUE(t.door.state.carrierEventOn);
  EXPECT_TRUE(t.door.state.portOpen);
  // The port number comes from the drop file, the IRQ from the "/3" on the command tail.
  EXPECT_EQ(t.fake->fakeLine().lastPort(), 1);
  EXPECT_EQ(t.fake->fakeLine().lastIrq(), 3);
  // ClearScreen: the game turns AnsiMode on only after StartDoor, so the caller gets a form
  // feed.
  EXPECT_EQ(t.fake->fakeLine().sent(), "\f");
}

TEST(StartDoor, LocalSessionOpensNoPort) {
  FreshDoor t;
  t.CopyFixtures("doorsys_mystic");
  std::string bytes = t.dir.Read("door.sys");
  // LOCAL is as long as a port name such as "COM1:", so the line end and all later lines keep
  // their places.
  bytes.replace(0, 5, "LOCAL");
  t.dir.Write("door.sys", bytes);
  t.Configure("door.sys");
  ASSERT_EQ(t.Start(), "");
  EXPECT_EQ(t.s().LocalMode, 1);
  EXPECT_EQ(t.s().BaudText, "LOCAL");
  EXPECT_EQ(t.fake->fakeLine().openCount(), 0);
  // Without a port there is no carrier to watch, but the sysop keys work in local sessions as
  // well.
  EXPECT_FALSE(t.door.state.carrierEventOn);
  EXPECT_TRUE(t.door.state.sysopKeysEnabled);
}

TEST(StartDoor, UserinfoDatReadsTheDoorSysBesideItFirst) {
  FreshDoor t;
  t.CopyFixtures("userinfo");
  t.Configure("userinfo.dat");
  ASSERT_EQ(t.Start(), "");
  const lintel::Session& s = t.s();
  EXPECT_EQ(s.DropFormat, DropFormat::UserinfoDat);
  // Reading DOOR.SYS first must not leave its path behind: both fields name the configured file
  // afterwards.
  EXPECT_EQ(s.DropFilePath, "userinfo.dat");
  EXPECT_EQ(s.SavedDropPath, "userinfo.dat");
  EXPECT_EQ(s.UserName, "JOHN Q DOE");
  EXPECT_EQ(s.BaudText, "14400");
  EXPECT_EQ(s.pass.AnsiNgText, "Y");
  EXPECT_EQ(s.ErrorCorrected, -1);
  EXPECT_EQ(s.LoginTimeText, "14:30");
  // 14:30 as minutes, 14 * 60 + 30.
  EXPECT_EQ(s.LoginMinute, 870);
  EXPECT_EQ(s.MinutesAtEntry, 45);
  EXPECT_EQ(s.Alias, "JQD");
  // What USERINFO.DAT does not carry stays as DOOR.SYS gave it.
  EXPECT_EQ(s.City, "Springfield, OR");
  EXPECT_EQ(s.SecondsLeftText, "3600");
  EXPECT_EQ(s.ComPort, 1);
  // One more than a signed 16-bit number can hold, so the count must be kept in a wider type.
  EXPECT_EQ(s.pass.MaxDailyFiles, 32768);
}

}  // namespace
