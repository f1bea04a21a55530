/*
 * Checks the readers of PCBoard's binary records, PCBOARD.SYS and USERS.SYS, by overwriting bytes
 * at fixed offsets in good fixtures. The files depend on each other: PCBOARD.SYS names a record in
 * the user file and is read along with PCBOARD.DAT, so the tests first copy the whole fixture
 * directory and then damage one part. They cover single-byte flags, failures, and 16-bit counts
 * that must be read as unsigned.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FreshDoor;
using testing_support::ReadFixture;

// The fixture PCBOARD.SYS with one byte range replaced.
std::string PcbSysWith(std::size_t offset, const std::string& bytes) {
  std::string rec = ReadFixture("pcboard/PCBOARD.SYS");
  // The replaced range is as long as the new bytes, so the record keeps its size and later fields
  // their offsets.
  rec.replace(offset, bytes.size(), bytes);
  return rec;
}

TEST(ReadPcboardSys, SingleByteFieldsAsTheRecordHoldsThem) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::string bytes;
    int comPort;
    const char* sysopFlag;
    const char* graphicsText;
    const char* baudText;
  };
  // Offsets count from 0. The graphics flag must be a capital Y, so "y" reads as N and turns
  // colour off. A port that is not a digit gives 0, while the speed is put in upper case, turning
  // "Local" into "LOCAL".
  const Case cases[] = {
      {"port digit 2", 125, "2", 2, "", "Y", "9600"},
      {"port not a digit", 125, "X", 0, "", "Y", "9600"},
      {"sysop flag X", 8, "X", 1, "X", "Y", "9600"},
      {"graphics y in lower case", 11, "y", 1, "", "N", "9600"},
      {"speed upper-cased", 18, "Local", 1, "", "Y", "LOCAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.CopyFixtures("pcboard");
    // The edited record replaces the copied one, so the order of these two steps matters.
    t.dir.Write("PCBOARD.SYS", PcbSysWith(c.offset, c.bytes));
    ASSERT_EQ(t.Read(lintel::ReadPcboardSys, "PCBOARD.SYS"), "");
    EXPECT_EQ(t.s().ComPort, c.comPort);
    EXPECT_EQ(t.s().SysopFlag, c.sysopFlag);
    EXPECT_EQ(t.s().GraphicsText, c.graphicsText);
    // Colour follows the graphics flag: -1 for Y and 0 otherwise.
    EXPECT_EQ(t.s().AnsiColor, std::string(c.graphicsText) == "Y" ? -1 : 0);
    EXPECT_EQ(t.s().BaudText, c.baudText);
  }
}

TEST(ReadPcboardSys, FailuresEndTheDoor) {
  struct Case {
    const char* name;
    std::string pcbSys;
    std::string how;
    std::string screen;  // expected on the local screen, "" for nothing at all
  };
  // The length 2 is needed because a plain literal would end at its first zero byte, giving an
  // empty string and changing nothing.
  const std::string recordZero = PcbSysWith(23, std::string("\0\0", 2));
  // For the record past the end, the literal stops at its zero, so only offset 23 changes. The
  // high byte stays 0 from the fixture's record 2, which makes the number 9. Record numbers start
  // at 1, so 0 is a bad number while 9 runs out of file.
  const Case cases[] = {
      {"blank speed", PcbSysWith(18, "     "), "blank speed in PCBOARD.SYS", ""},
      {"127 bytes", ReadFixture("pcboard/PCBOARD.SYS").substr(0, 127), "error reading drop file",
       "Error reading PCBOARD.SYS"},
      {"user record 0", recordZero, "error 63", "Bad record number  Aborting......."},
      {"user record past the end", PcbSysWith(23, "\x09\x00"), "error 62",
       "Input Past End  Aborting......."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.CopyFixtures("pcboard");
    t.dir.Write("PCBOARD.SYS", c.pcbSys);
    t.Configure("PCBOARD.SYS");
    // Taken before the start to show whether the door paused.
    const double before = t.fake->fakeClock().Monotonic();
    EXPECT_EQ(t.Start(), c.how);
    if (c.screen.empty()) {
      // Twenty-five rows with nothing on them. With a blank speed the door leaves without a
      // message, a beep or any time passing.
      EXPECT_EQ(t.ScreenText(), std::string(25, '\n'));
      EXPECT_EQ(t.fake->fakeConsole().beeps(), 0);
      EXPECT_DOUBLE_EQ(t.fake->fakeClock().Monotonic(), before);
    } else {
      EXPECT_NE(t.ScreenText().find(c.screen), std::string::npos) << t.ScreenText();
    }
    // A failed start leaves the record byte for byte as it was.
    EXPECT_EQ(t.dir.Read("PCBOARD.SYS"), c.pcbSys);
  }
}

TEST(ReadPcboardSys, PcboardDatOfEightyNineLinesIsInputPastEnd) {
  FreshDoor t;
  t.CopyFixtures("pcboard");
  std::string dat = t.dir.Read("PCBOARD.DAT");
  std::size_t end = 0;
  // Each turn moves end just past the next CR LF, so after 89 turns it is the length of the first
  // 89 lines. The fixture must have at least that many line ends.
  for (int n = 0; n < 89; ++n) {
    end = dat.find("\r\n", end) + 2;
  }
  t.dir.Write("PCBOARD.DAT", dat.substr(0, end));
  EXPECT_EQ(t.Read(lintel::ReadPcboardSys, "PCBOARD.SYS"), "error 62");
}

TEST(ReadUsersSys, ShortPcboardSysNamesTheFixedFile) {
  FreshDoor t;
  t.CopyFixtures("userssys");
  // Only eight bytes, too short for a record.
  t.dir.Write("PCBOARD.SYS", "-1 0-1 0");
  EXPECT_EQ(t.Read(lintel::ReadUsersSys, "USERS.SYS"), "error reading drop file");
  // The message names PCBOARD.SYS although USERS.SYS was the file asked for, because the short
  // file is the one beside it.
  EXPECT_EQ(t.screen().Text(1, 1, 25), "Error reading PCBOARD.SYS");
}

}  // namespace

namespace {

// Writes a little-endian word into a fixture file copied into the door's directory.
void PatchWord(FreshDoor& t, const std::string& file, std::size_t offset, std::uint16_t value) {
  std::string bytes = t.dir.Read(file);
  // The low byte goes first: 40000 is 0x9C40, written as 40 and then 9C. The two bytes must
  // already be in the file, since nothing is appended.
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
  t.dir.Write(file, bytes);
}

// Read as signed 16-bit numbers, 40000, 65535 and 32768 would come out as -25536, -1 and -32768.
// The three blocks check the counts in both user records and the record number itself.
TEST(ReadPcboardFamily, CountsPast32767AreNotNegative) {
  {
    SCOPED_TRACE("PCBoard user file, record 2");
    FreshDoor t;
    t.CopyFixtures("pcboard");
    // User records are 400 bytes and count from 1, so record 2 begins at offset 400 and the second
    // number is the place within it.
    PatchWord(t, "USERS", 400 + 108, 40000);
    PatchWord(t, "USERS", 400 + 111, 65535);
    PatchWord(t, "USERS", 400 + 113, 32768);
    ASSERT_EQ(t.Read(lintel::ReadPcboardSys, "PCBOARD.SYS"), "");
    EXPECT_EQ(t.s().TimesOn, 40000);
    EXPECT_EQ(t.s().Uploads, 65535);
    EXPECT_EQ(t.s().Downloads, 32768);
  }
  {
    SCOPED_TRACE("USERS.SYS");
    FreshDoor t;
    t.CopyFixtures("userssys");
    // USERS.SYS holds the same three counts at other offsets.
    PatchWord(t, "USERS.SYS", 147, 40000);
    PatchWord(t, "USERS.SYS", 150, 65535);
    PatchWord(t, "USERS.SYS", 152, 32768);
    ASSERT_EQ(t.Read(lintel::ReadUsersSys, "USERS.SYS"), "");
    EXPECT_EQ(t.s().TimesOn, 40000);
    EXPECT_EQ(t.s().Uploads, 65535);
    EXPECT_EQ(t.s().Downloads, 32768);
  }
  {
    SCOPED_TRACE("PCBOARD.SYS naming user record 40000");
    FreshDoor t;
    t.CopyFixtures("pcboard");
    // The number now points far past the fixture's user file, so a matching record has to be put
    // there before reading.
    PatchWord(t, "PCBOARD.SYS", 23, 40000);
    // Record 2 of the fixture moved to record 40000 of a sparse user file.
    const std::string record = t.dir.Read("USERS").substr(400, 400);
    const std::string users = t.dir.path() + "/USERS";
    // Record 40000 ends at byte 16000000. The gap reads as zeros, so a reader that landed on a
    // wrong record would not find the city.
    std::filesystem::resize_file(users, 40000 * 400);
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file.
    std::fstream out(users, std::ios::binary | std::ios::in | std::ios::out);
    // Record 40000 starts after 39999 others, at byte 15999600.
    out.seekp(39999 * 400);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    // Closing writes out the buffered bytes before the reader opens the file.
    out.close();
    ASSERT_EQ(t.Read(lintel::ReadPcboardSys, "PCBOARD.SYS"), "");
    EXPECT_EQ(t.s().UserRecord, 40000);
    EXPECT_EQ(t.s().City, "SPRINGFIELD, OR");
  }
}

}  // namespace
