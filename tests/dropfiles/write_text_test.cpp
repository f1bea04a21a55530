// The text drop-file writers, byte for byte, from sessions built by hand.

#include <gtest/gtest.h>

#include "dropfiles/putsys.h"
#include "support/drop_files.h"
#include "support/test_door.h"

namespace {

using lintel::Session;
using testing_support::CrLfLines;
using testing_support::TestDoor;

// One caller with a distinct value in every field the writers read. Counts past 32767 and
// fractional kilobytes show that wide values go back as held.
void FillCaller(Session& s) {
  // The cases below start from this caller and change what they need, so a line that a case does
  // not set up can be traced back to a value here. Fields reached through p sit in the session's
  // pass member; the writers mix them freely with the session's own fields.
  lintel::PassThrough& p = s.pass;
  s.ComPortText = "COM2:";
  p.DoorSysBaud = "14400";
  s.DataBits = 8;
  s.DataBitsText = "8";
  s.NodeNumber = 3;
  s.DteSpeed = "38400";
  s.LocalDisplay = -1;
  s.PrinterFlag = 0;
  s.PageFlag = -1;
  s.AlarmFlag = -1;
  s.UserName = "JOHN DOE";
  s.FirstName = "JOHN";
  s.LastName = "DOE";
  s.City = "SPRINGFIELD, IL";
  s.HomePhone = "555-123-4567";
  s.DataPhone = "555-765-4321";
  s.Password = "SECRET";
  s.SecurityLevel = 110;
  s.TimesOn = 40000;
  s.LastDateOn = "03-14-88";
  s.SecondsLeftText = "3600";
  s.MinutesLeft = 42;
  s.MinutesUsed = 18;
  s.GraphicsText = "GR";
  s.PageLength = 24;
  s.ExpertText = "N";
  p.Conferences = "1,2";
  p.ConferenceExited = "  3";
  p.ExpirationDate = "12-31-99";
  s.UserRecord = 17;
  s.Protocol = "Z";
  s.Uploads = 33000;
  s.Downloads = 5;
  // A fraction that binary floating point holds exactly, so it prints as "12.5" with no rounding
  // digits.
  p.KbDownloadedToday = 12.5;
  p.KbDailyLimit = 2048;
  p.BirthDate = "01-02-70";
  p.MainDir = "C:\\BBS";
  p.GenDir = "C:\\BBS\\GEN";
  p.DoorSysSysopName = "SYSOP JOE";
  s.Alias = "JD";
  p.EventTime = "02:00";
  s.ErrorCorrected = -1;
  p.AnsiNgText = "GR";
  p.RecordLockingText = "Y";
  p.BbsDefaultColor = 7;
  p.TimeCredits = 0;
  p.LastScanDate = "03-10-88";
  s.LoginTimeText = "11:30";
  // The same moment as the 11:30 above, in seconds since midnight: 11.5 * 3600.
  s.LoginSeconds = 41400;
  p.LastCallTime = "10:15";
  p.MaxDailyFiles = 32768;
  p.FilesToday = 2;
  p.KbUploadedTotal = 70000;
  p.KbDownloadedTotal = 1234.75;
  s.Comment = "likes slots";
  p.DoorsOpened = 9;
  p.MessagesLeft = 4;
  s.ComPort = 2;
  s.LocalMode = 0;
  s.BaudText = "14400";
  s.TimeAllowed = 60;
}

// One writer run: the session is filled, adjusted by setup, and the written file is compared with
// lines.
struct Case {
  const char* name;
  const char* file;
  void (*write)(lintel::Door&);
  // Runs after FillCaller and may replace the whole session to test default values. A plain
  // function pointer, so the lambdas in the table cannot capture anything.
  void (*setup)(Session&);
  // Without line ends; the test adds CR LF to each when it builds the expected bytes.
  std::vector<std::string> lines;
};

// The position in each list is the line number in the file, so an inserted or dropped entry shifts
// the meaning of those after it. Flags held as 0 or -1 come out as N or Y, 0 or 1, or FALSE or
// TRUE, depending on the format.
const Case kCases[] = {
    {"DOOR.SYS: line 9 always N, line 24 without leading blanks, numbers trimmed",
     "DOOR.SYS",
     lintel::WriteDoorSys,
     [](Session&) {},
     {"COM2:",
      "14400",
      "8",
      "3",
      "38400",
      "Y",
      "N",
      "Y",
      "N",
      "JOHN DOE",
      "SPRINGFIELD, IL",
      "555-123-4567",
      "555-765-4321",
      "SECRET",
      "110",
      "40000",
      "03-14-88",
      "3600",
      "42",
      "GR",
      "24",
      "N",
      "1,2",
      "3",
      "12-31-99",
      "17",
      "Z",
      "33000",
      "5",
      "12.5",
      "2048",
      "01-02-70",
      "C:\\BBS",
      "C:\\BBS\\GEN",
      "SYSOP JOE",
      "JD",
      "02:00",
      "Y",
      "GR",
      "Y",
      "7",
      "0",
      "03-10-88",
      "11:30",
      "10:15",
      "32768",
      "2",
      "70000",
      "1234.75",
      "likes slots",
      "9",
      "4"}},
    {"DOOR.SYS of a local session keeps lines 1 and 2 as read",
     "DOOR.SYS",
     lintel::WriteDoorSys,
     [](Session& s) {
       s.ComPortText = "COM0:";
       s.LocalMode = 1;
       s.BaudText = "LOCAL";
       s.pass.DoorSysBaud = "0";
       s.ErrorCorrected = 0;
       s.LocalDisplay = 0;
       s.AlarmFlag = 0;
     },
     {"COM0:",
      "0",
      "8",
      "3",
      "38400",
      "N",
      "N",
      "Y",
      "N",
      "JOHN DOE",
      "SPRINGFIELD, IL",
      "555-123-4567",
      "555-765-4321",
      "SECRET",
      "110",
      "40000",
      "03-14-88",
      "3600",
      "42",
      "GR",
      "24",
      "N",
      "1,2",
      "3",
      "12-31-99",
      "17",
      "Z",
      "33000",
      "5",
      "12.5",
      "2048",
      "01-02-70",
      "C:\\BBS",
      "C:\\BBS\\GEN",
      "SYSOP JOE",
      "JD",
      "02:00",
      "N",
      "GR",
      "Y",
      "7",
      "0",
      "03-10-88",
      "11:30",
      "10:15",
      "32768",
      "2",
      "70000",
      "1234.75",
      "likes slots",
      "9",
      "4"}},
    {"CALLINFO.BBS of 36 lines, speed 9600 as code 3",
     "CALLINFO.BBS",
     lintel::WriteCallinfoBbs,
     [](Session& s) {
       s.BaudText = "9600";
       s.GraphicsText = "COLOR";
       s.ComPortText = "COM2";
       s.Password = "SECRET  ";
       s.pass.CallinfoLine10 = "0";
       s.pass.CallinfoLine11 = "11:30  03-14-88";
       // Expected as ".5": a fraction below one is written without a zero before the point.
       s.pass.CallinfoLine16 = 0.5;
       s.pass.CallinfoLine18 = "03/14/88";
       s.pass.CallinfoLine24 = "C";
       s.pass.CallinfoLine27 = "1";
       s.pass.CallinfoLine28 = "9600";
       s.pass.CallinfoLine32 = "8";
       s.pass.ErrorControlText = "MNP/V42";
       s.pass.CallinfoLine34 = "";
       s.pass.CallinfoLine36 = "END";
     },
     {"JOHN DOE",
      "3",
      "SPRINGFIELD, IL",
      "110",
      "42",
      "COLOR",
      "SECRET  ",
      "17",
      "18",
      "0",
      "11:30  03-14-88",
      "1,2",
      "2",
      "2048",
      "12.5",
      ".5",
      "555-123-4567",
      "03/14/88",
      "N",
      "Z",
      "03-10-88",
      "40000",
      "24",
      "C",
      "33000",
      "5",
      "1",
      "9600",
      "COM2",
      "01-02-70",
      "38400",
      "8",
      "MNP/V42",
      "",
      "3",
      "END"}},
    {"CALLINFO.BBS read with 30 lines goes back with the six optional ones",
     "CALLINFO.BBS",
     lintel::WriteCallinfoBbs,
     [](Session& s) {
       s = Session{};
       s.UserName = "ANN";
       s.BaudText = "LOCAL";
       s.NodeNumber = 1;
     },
     {"ANN", "5", "", "0", "0", "", "",  "0", "0", "", "", "", "0", "0", "0", "0", "",  "",
      "",    "",  "", "0", "0", "", "0", "0", "",  "", "", "", "",  "",  "",  "",  "1", ""}},
    {"CHAIN.TXT: numbers with blank, seconds past 32767, speed line as read",
     "CHAIN.TXT",
     lintel::WriteChainTxt,
     [](Session& s) {
       s.MinutesLeft = 600;
       s.pass.ChainLine4 = "M";
       // Text goes back as it is, blank included. Numbers such as " 24" get their leading blank
       // from the writer, which leaves the sign's place empty for values that are not negative.
       s.pass.ChainLine5 = " 30";
       s.pass.ChainLine7 = "C:\\BBS";
       s.pass.ChainLine9 = "1";
       s.pass.ChainLine17 = "C:\\BBS\\GFILES\\";
       s.pass.ChainLine18 = "C:\\BBS\\DATA\\";
       s.pass.ChainLine19 = "SYSOP.LOG";
       s.pass.ChainLine20 = "14400";
       s.pass.DropBbsName = "NIGHT OWL";
       s.pass.ChainLine23 = "C:\\BBS\\DOORS";
       s.AnsiColor = -1;
     },
     {" 17",
      "JD",
      "JOHN DOE",
      "M",
      " 30",
      "",
      "C:\\BBS",
      "03-14-88",
      "1",
      " 24",
      " 110",
      " 0",
      " 0",
      "1",
      "1",
      " 36000",
      "C:\\BBS\\GFILES\\",
      "C:\\BBS\\DATA\\",
      "SYSOP.LOG",
      "14400",
      " 2",
      "NIGHT OWL",
      "C:\\BBS\\DOORS",
      " 41400",
      " 1080",
      " 70000",
      " 33000",
      " 1234.75",
      " 5",
      "8"}},
    {"CHAIN.TXT of a local session without colour",
     "CHAIN.TXT",
     lintel::WriteChainTxt,
     [](Session& s) {
       s = Session{};
       s.LocalMode = 1;
       s.pass.ChainLine20 = "KB";
       s.CallerIsSysop = 1;
     },
     {" 0", "", "", "", "",   "",   "", "", "",   " 0", " 0", " 0", " 1", "0",  "0",
      " 0", "", "", "", "KB", " 0", "", "", " 0", " 0", " 0", " 0", " 0", " 0", ""}},
    {"DORINFO1.DEF of a remote session, minutes with blank, no line 13",
     "DORINFO1.DEF",
     lintel::WriteDorinfoDef,
     [](Session& s) {
       s.ComPortText = "COM2";
       // Written as " 25", while the -1 of the next case has its minus sign where the blank stands
       // here.
       s.MinutesLeft = 25;
       s.GraphicsText = "1";
       // The blanks on both sides are trimmed on the way out.
       s.pass.DropBbsName = "  NIGHT OWL  ";
       s.pass.DorinfoSysopFirst = "JOE";
       s.pass.DorinfoSysopLast = "SYSOP";
       s.pass.DorinfoBaudLine = "2400 BAUD,N,8,1";
       s.pass.RecordLockingText = "0";
     },
     {"NIGHT OWL", "JOE", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "SPRINGFIELD, IL",
      "1", " 110", " 25"}},
    {"DORINFO1.DEF of a local session says COM0 and keeps line 13",
     "DORINFO1.DEF",
     lintel::WriteDorinfoDef,
     [](Session& s) {
       s.ComPortText = "COM1";
       s.LocalMode = 1;
       s.MinutesLeft = -1;
       s.GraphicsText = "0";
       s.pass.DropBbsName = "NIGHT OWL";
       s.pass.DorinfoBaudLine = "0 BAUD,N,8,1";
       // When this is not empty the file gets a thirteenth line. The case above leaves it empty
       // and ends after twelve, with no blank line in its place.
       s.pass.DorinfoExtra = "-1";
     },
     {"NIGHT OWL", "", "", "COM0", "0 BAUD,N,8,1", "Y", "JOHN", "DOE", "SPRINGFIELD, IL", "0",
      " 110", "-1", "-1"}},
    {"SFDOORS.DAT: LOCAL as 0, TRUE for an error-correcting link",
     "SFDOORS.DAT",
     lintel::WriteSfdoorsDat,
     [](Session& s) {
       s.BaudText = "LOCAL";
       s.ComPortText = "0";
       s.LoginSeconds = 34200;
       s.pass.SfLine8 = 1;
       s.pass.SfLine9 = "Y";
       s.pass.SfAnsiText = "TRUE";
       s.pass.SfLine16 = 0;
       s.pass.SfLine17 = "FALSE";
       s.pass.SfLine18 = "FALSE";
       s.pass.SfLine19 = "0";
       s.pass.SfLine20 = "C:\\SF\\";
       s.pass.SfLine22 = "FALSE";
       s.pass.SfLine23 = "0";
       s.pass.SfLine25 = 100;
       s.pass.SfLine26 = 40000;
     },
     {"17",
      "JOHN DOE",
      "SECRET",
      "JOHN",
      "0",
      "0",
      "42",
      "1",
      "Y",
      "TRUE",
      "110",
      "33000",
      "5",
      "60",
      "34200",
      "0",
      "FALSE",
      "FALSE",
      "0",
      "C:\\SF\\",
      "TRUE",
      "FALSE",
      "0",
      "3",
      "100",
      "40000",
      "0",
      "12.5",
      "70000",
      "1234.75",
      "555-123-4567",
      "SPRINGFIELD, IL"}},
    {"SFDOORS.DAT of a remote session writes the speed and FALSE",
     "SFDOORS.DAT",
     lintel::WriteSfdoorsDat,
     [](Session& s) {
       s = Session{};
       s.BaudText = "2400";
     },
     {"0", "", "", "", "2400",  "", "0", "0", "",  "",  "0", "0", "0", "0", "0", "0",
      "",  "", "", "", "FALSE", "", "",  "0", "0", "0", "0", "0", "0", "0", "",  ""}},
};

TEST(TextWriters, WriteEveryLineExactly) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    FillCaller(t.door.session);
    c.setup(t.door.session);
    // Set after setup, because some setups assign a fresh Session and would wipe the path. No old
    // file exists, so the writer has to create it.
    t.door.session.DropFilePath = t.dir.path() + "/" + c.file;
    EXPECT_EQ(t.Run([&] { c.write(t.door); }), "");
    // Compares the whole file, so an extra line, a missing final CR LF or a stray byte fails too.
    EXPECT_EQ(t.dir.Read(c.file), CrLfLines(c.lines));
  }
}

TEST(CallinfoWriter, SpeedCodeComesFromBaudText) {
  struct SpeedCase {
    const char* baud;
    const char* line2;
  };
  const SpeedCase cases[] = {{"2400", "0"},  {"300", "1"},   {"1200", "2"}, {"9600", "3"},
                             {"19200", "4"}, {"LOCAL", "5"}, {"7", "7"},    {"14400", "14400"}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.baud);
    TestDoor t;
    t.door.session.BaudText = c.baud;
    t.door.session.DropFilePath = t.dir.path() + "/CALLINFO.BBS";
    t.Run([&] { lintel::WriteCallinfoBbs(t.door); });
    const auto lines = testing_support::SplitCrLf(t.dir.Read("CALLINFO.BBS"));
    // Stops the test if the count is wrong, since the next check reads the second element.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[1], c.line2);
  }
}

TEST(TextWriters, ReplaceTheFileKeepingItsNameCase) {
  // WWIV writes lower-case names; the file comes back under the name the BBS gave it.
  TestDoor t;
  FillCaller(t.door.session);
  t.dir.Write("door.sys", "old contents\r\n");
  // The path differs from the file on disk in case alone. A writer that opened it literally on a
  // case-sensitive file system would leave two files, which the DOOR.SYS check below would catch.
  t.door.session.DropFilePath = t.dir.path() + "/DOOR.SYS";
  EXPECT_EQ(t.Run([&] { lintel::WriteDoorSys(t.door); }), "");
  EXPECT_FALSE(t.dir.Exists("DOOR.SYS"));
  // 52 lines, as in the DOOR.SYS cases above, so none of the old contents remain.
  EXPECT_EQ(testing_support::SplitCrLf(t.dir.Read("door.sys")).size(), 52u);
}

}  // namespace
