// The PCBoard writers: PCBOARD.SYS in both forms, the caller log and USERS.SYS.

#include <gtest/gtest.h>

#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"
#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

// Bytes that differ from every value a writer puts, so a byte left alone is seen as such.
std::string Pattern(std::size_t size, unsigned char seed) {
  // Each byte is the seed plus seven times its index, modulo 256: with seed 0x41 the bytes run
  // 0x41, 0x48, 0x4f. As 7 is odd, a value comes back only after 256 bytes, so data written at a
  // shifted offset shows up too.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(seed + i * 7);
  }
  return bytes;
}

// Gives the toggles and counters values whose stored bytes are easy to tell apart. The tests below
// expect 18 as 12 00, 300 as 2c 01 and the 1536 whole kilobytes as 00 06, low byte first.
void SetToggles(lintel::Session& s) {
  s.LocalDisplay = -1;
  s.PrinterFlag = 0;
  s.PageFlag = 0;
  s.AlarmFlag = -1;
  s.SysopFlag = "X";
  s.GraphicsText = "Y";
  s.PcbNodeChat = "U";
  s.MinutesUsed = 18;
  s.MinutesLeft = 300;
  s.PcbBytesAllowed = 1536.0 * 1024 + 1000;  // the part short of a kilobyte is dropped
}

TEST(PcboardSysWriter, NormalFormReplacesTheListedFieldsAndKeepsTheRest) {
  // A PCBOARD.SYS may be 128, 144 or 148 bytes long: only record 1 changes.
  for (std::size_t size : {128u, 144u, 148u}) {
    SCOPED_TRACE(size);
    TestDoor t;
    lintel::Session& s = t.door.session;
    const std::string original = Pattern(size, 0x41);
    t.dir.Write("PCBOARD.SYS", original);
    s.DropFilePath = t.dir.path() + "/PCBOARD.SYS";
    // The writer builds on the record held in the session, so it is filled as a reader would have
    // left it; the file's bytes from 128 on are not in it and must survive on disk.
    s.PcbSysRecord = original.substr(0, 128);
    SetToggles(s);
    EXPECT_EQ(t.Run([&] { lintel::WritePcboardSys(t.door); }), "");

    std::string expect = original;
    // Four numbers of two characters each, right-aligned, then the one-character sysop flag at
    // offset 8. Offsets here count from 0.
    expect.replace(0, 9, "-1 0 0-1X");
    expect[11] = 'Y';
    expect[12] = 'U';
    expect.replace(54, 2, std::string("\x12\x00", 2));
    expect.replace(63, 2, std::string("\x00\x06", 2));
    expect.replace(109, 2, std::string("\x2c\x01", 2));
    EXPECT_EQ(t.dir.Read("PCBOARD.SYS"), expect);
    EXPECT_FALSE(t.dir.Exists("CALLER1"));  // only the log-off form logs
  }
}

// An empty string has no first character to store, so a blank must take its place; otherwise the
// byte would not match what was read. The number 0 is still written, as " 0".
TEST(PcboardSysWriter, EmptyTogglesGoBackAsBlanks) {
  TestDoor t;
  lintel::Session& s = t.door.session;
  t.dir.Write("PCBOARD.SYS", Pattern(128, 0x30));
  s.DropFilePath = t.dir.path() + "/PCBOARD.SYS";
  s.PcbSysRecord = Pattern(128, 0x30);
  s.LocalDisplay = 0;
  s.SysopFlag = "";  // read from a blank byte
  s.GraphicsText = "";
  t.Run([&] { lintel::WritePcboardSys(t.door); });
  const std::string written = t.dir.Read("PCBOARD.SYS");
  EXPECT_EQ(written.substr(0, 2), " 0");
  EXPECT_EQ(written[8], ' ');
  EXPECT_EQ(written[11], ' ');
}

TEST(PcboardSysWriter, LogoffFormBlanksTheRecordAndAppendsToTheCallerLog) {
  struct Case {
    const char* name;
    std::int16_t node;
    const char* logName;
    std::string logBefore;
    std::size_t firstLine;  // 1-based line number of "Logged off from"
  };
  const Case cases[] = {
      {"6400 bytes receive lines 101 to 104", 2, "CALLER2", std::string(6400, 'x'), 101},
      {"node 0 logs under the base name", 0, "CALLER", "", 1},
      {"a cut-off last line is overwritten", 1, "CALLER1", std::string(100, 'y'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    lintel::Session& s = t.door.session;
    const std::string original = Pattern(148, 0x41);
    t.dir.Write("PCBOARD.SYS", original);
    if (!c.logBefore.empty()) {
      t.dir.Write(c.logName, c.logBefore);
    }
    s.DropFilePath = t.dir.path() + "/PCBOARD.SYS";
    s.PcbCallerLog = t.dir.path() + "/CALLER";
    s.PcbSysRecord = original.substr(0, 128);
    SetToggles(s);
    // Selects the log-off form; with 0 here the record would keep its other fields and no log
    // would be written.
    s.LogoffMode = -1;
    s.LocalMode = 1;  // logged whether local or remote
    s.NodeNumber = c.node;
    s.UserName = "JOHN DOE   ";
    EXPECT_EQ(t.Run([&] { lintel::WritePcboardSys(t.door); }), "");

    // Nine characters of toggles and 119 blanks make up the 128-byte record. The graphics and chat
    // letters at 11 and 12 are blanked as well, while the bytes after the record stay.
    EXPECT_EQ(t.dir.Read("PCBOARD.SYS"),
              "-1 0 0-1X" + std::string(119, ' ') + original.substr(128));

    // Built here independently of the writer's own helper. The text must not exceed 62 characters,
    // or the unsigned subtraction would wrap to a huge count.
    auto line = [](const std::string& text) {
      return text + std::string(62 - text.size(), ' ') + "\r\n";
    };
    // The entry is four lines, 256 bytes. The user name loses its trailing blanks before "Off
    // Normally" is added.
    const std::string entry =
        line("      Logged off from (Coinfever!)") + line("      Minutes Used: 18") +
        line("12-23-26 (12:00) (" + std::to_string(c.node) + ") JOHN DOE Off Normally") +
        std::string(62, '*') + "\r\n";
    // For firstLine 2 this keeps 64 of the 100 old bytes.
    const std::size_t keep = (c.firstLine - 1) * 64;
    EXPECT_EQ(t.dir.Read(c.logName), c.logBefore.substr(0, keep) + entry);
  }
}

// A fixed width is what lets the position of a new entry be worked out from the log's size alone.
TEST(CallerLog, LinesArePaddedOrCutTo62) {
  EXPECT_EQ(lintel::putsys::CallerLogLine("ab"), "ab" + std::string(60, ' ') + "\r\n");
  EXPECT_EQ(lintel::putsys::CallerLogLine(std::string(70, 'z')), std::string(62, 'z') + "\r\n");
}

// A door with both PCBoard files on disk and the matching records in its session. The members are
// initialised before the constructor body runs, so the patterns can be written there. A test that
// changes usersOriginal must write the file and set UsersSysRecord again, as both were filled from
// the earlier bytes.
struct UsersSysFiles {
  TestDoor t;
  std::string pcbOriginal = Pattern(144, 0x41);
  std::string usersOriginal = Pattern(300, 0x21);  // record 1 and what follows it

  UsersSysFiles() {
    lintel::Session& s = t.door.session;
    // Lower-case names as the BBS wrote them; the configured path is upper-case.
    t.dir.Write("pcboard.sys", pcbOriginal);
    t.dir.Write("users.sys", usersOriginal);
    s.DropFilePath = t.dir.path() + "/USERS.SYS";
    s.PcbCallerLog = t.dir.path() + "/CALLER";
    s.PcbSysRecord = pcbOriginal.substr(0, 128);
    // The record is 258 bytes; the other 42 of the 300 must come through untouched.
    s.UsersSysRecord = usersOriginal.substr(0, 258);
    SetToggles(s);
  }
};

TEST(UsersSysWriter, WritesPcboardSysBesideThenTheReplacedUserFields) {
  UsersSysFiles f;
  lintel::Session& s = f.t.door.session;
  // Counts past 16 bits at 250 and 254: the 4 bytes go back as read.
  f.usersOriginal.replace(250, 4, std::string("\x00\x80\x01\x00", 4));
  f.usersOriginal.replace(254, 4, std::string("\x05\x00\x01\x00", 4));
  f.t.dir.Write("users.sys", f.usersOriginal);
  s.UsersSysRecord = f.usersOriginal.substr(0, 258);
  // The four bytes at 254 hold 0x00010005, whose low half is 5. Because the session still says 5,
  // the count is taken as unchanged and the high half is kept; writing the 5 afresh would lose it.
  s.pass.MessagesLeft = 5;  // the low 16 bits, as read
  s.Protocol = "Z";
  s.SecurityLevel = 0x10000 + 0x0203;  // low 16 bits
  s.PageLength = 300;                  // one byte at most 255
  s.Uploads = 0x1234;
  s.Downloads = -2;
  s.pass.PcbUsedToday = 20;
  s.MinutesElapsed = 15;
  s.TimeAdjust = -5;
  EXPECT_EQ(f.t.Run([&] { lintel::WriteUsersSys(f.t.door); }), "");

  std::string pcb = f.pcbOriginal;
  pcb.replace(0, 9, "-1 0 0-1X");
  pcb[11] = 'Y';
  pcb[12] = 'U';
  pcb.replace(54, 2, std::string("\x12\x00", 2));
  pcb.replace(63, 2, std::string("\x00\x06", 2));
  pcb.replace(109, 2, std::string("\x2c\x01", 2));
  EXPECT_EQ(f.t.dir.Read("pcboard.sys"), pcb);
  EXPECT_FALSE(f.t.dir.Exists("PCBOARD.SYS"));

  std::string users = f.usersOriginal;
  users[39] = 1;
  users[141] = 'Z';
  // 0x10203 loses its upper part and is stored as 0x0203, low byte first.
  users.replace(145, 2, std::string("\x03\x02", 2));
  users[149] = static_cast<char>(255);
  users.replace(150, 2, std::string("\x34\x12", 2));
  users.replace(152, 2, std::string("\xfe\xff", 2));
  users.replace(220, 2, std::string("\x1e\x00", 2));  // 20 + 15 - 5
  EXPECT_EQ(f.t.dir.Read("users.sys"), users);
  EXPECT_FALSE(f.t.dir.Exists("USERS.SYS"));
}

// The pattern has 0x13 0x1a at 254, so -3 differs from the value read and all four bytes are
// rewritten, the upper two filled with the sign.
TEST(UsersSysWriter, ChangedMessageCountIsWrittenSignExtended) {
  UsersSysFiles f;
  f.t.door.session.pass.MessagesLeft = -3;
  f.t.Run([&] { lintel::WriteUsersSys(f.t.door); });
  EXPECT_EQ(f.t.dir.Read("users.sys").substr(254, 4), std::string("\xfd\xff\xff\xff", 4));
}

// The record is blanked in both modes, but the log is kept for remote callers, unlike a direct
// WritePcboardSys, which logs local ones as well.
TEST(UsersSysWriter, LogoffLogsTheCallerOnlyInARemoteSession) {
  for (std::int16_t localMode : {0, 1}) {
    SCOPED_TRACE(localMode);
    UsersSysFiles f;
    lintel::Session& s = f.t.door.session;
    s.LogoffMode = -1;
    s.LocalMode = localMode;
    s.NodeNumber = 1;
    f.t.Run([&] { lintel::WriteUsersSys(f.t.door); });
    EXPECT_EQ(f.t.dir.Read("pcboard.sys"),
              "-1 0 0-1X" + std::string(119, ' ') + f.pcbOriginal.substr(128));
    EXPECT_EQ(f.t.dir.Exists("CALLER1"), localMode == 0);
  }
}

}  // namespace
