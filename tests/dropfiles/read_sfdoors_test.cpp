/*
 * Checks what reaches the session from Spitfire's SFDOORS.DAT, whose fields sit on fixed lines.
 * One test takes the fixture whole; the others replace or drop lines, write the result for a fresh
 * door and run Start. The login time comes in as seconds after midnight and is kept both as a
 * number and as text, while a speed of 0 makes the session local.
 */
#include <gtest/gtest.h>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::ExpectFields;
using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;
using testing_support::V;

TEST(ReadSfdoorsDat, SpitfireFileFillsTheSession) {
  FreshDoor t;
  t.CopyFixtures("sfdoors");
  ASSERT_EQ(t.Read(lintel::ReadSfdoorsDat, "SFDOORS.DAT"), "");
  const lintel::Session& s = t.s();
  const lintel::PassThrough& p = s.pass;
  // The file's login at 34200 seconds would be minute 570, but LoginMinute holds 870, the door
  // clock's 14:30.
  ExpectFields({
      {"UserRecord", V(s.UserRecord), "5"},
      {"UserName", s.UserName, "John Doe"},
      {"Password", s.Password, "SECRET"},
      {"FirstName", s.FirstName, "John"},
      {"BaudText", s.BaudText, "9600"},
      {"ComPortText", s.ComPortText, "1"},
      {"ComPort", V(s.ComPort), "1"},
      {"MinutesAtEntry", V(s.MinutesAtEntry), "60"},
      {"SfLine8", V(p.SfLine8), "1234"},
      {"SfLine9", p.SfLine9, "C:\\SF\\"},
      {"SfAnsiText", p.SfAnsiText, "TRUE"},
      {"AnsiMode", V(s.AnsiMode), "-1"},
      {"AnsiColor", V(s.AnsiColor), "-1"},
      {"SecurityLevel", V(s.SecurityLevel), "100"},
      {"Uploads", V(s.Uploads), "7"},
      {"Downloads", V(s.Downloads), "12"},
      {"TimeAllowed", V(s.TimeAllowed), "90"},
      {"LoginSeconds", V(s.LoginSeconds), "34200"},
      {"LoginTimeText", s.LoginTimeText, "9:30"},
      {"LoginMinute stays the clock's", V(s.LoginMinute), "870"},
      {"SfLine16", V(p.SfLine16), "0"},
      {"SfLine17", p.SfLine17, "FALSE"},
      {"SfLine20", p.SfLine20, "0"},
      {"ErrorCorrected", V(s.ErrorCorrected), "-1"},
      {"SfLine22", p.SfLine22, "0"},
      {"NodeNumber", V(s.NodeNumber), "2"},
      {"SfLine25", V(p.SfLine25), "0"},
      {"KbDownloadedToday", V(p.KbDownloadedToday), "100"},
      {"KbUploadedTotal", V(p.KbUploadedTotal), "1234"},
      {"KbDownloadedTotal", V(p.KbDownloadedTotal), "5678"},
      {"HomePhone", s.HomePhone, "555-123-4567"},
      {"City", s.City, "Springfield, OR"},
      {"LocalDisplay", V(s.LocalDisplay), "-1"},
      {"LastDateOn", s.LastDateOn, "12-23-26"},
      {"TimesOn", V(s.TimesOn), "1"},
  });
}

TEST(ReadSfdoorsDat, LoginTimeAndSpeed) {
  struct Case {
    const char* seconds;
    const char* speed;
    std::string loginTime;
    std::string baudText;
  };
  // Hours and minutes are written without leading zeros: 32700 seconds is 9 hours and 5 minutes
  // and gives 9:5. Leftover seconds are dropped, so 86399 is 23:59. The blank in front of 2400 is
  // kept.
  const Case cases[] = {
      {"34200", "9600", "9:30", "9600"},
      {"32700", "9600", "9:5", "9600"},
      {"0", "0", "0:0", "LOCAL"},
      {"86399", " 2400", "23:59", " 2400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::vector<std::string> lines = FixtureLines("sfdoors/SFDOORS.DAT");
    lines[14] = c.seconds;
    lines[4] = c.speed;
    FreshDoor t;
    t.dir.Write("SFDOORS.DAT", JoinWith(lines, "\r\n"));
    t.Configure("SFDOORS.DAT");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().LoginTimeText, c.loginTime);
    EXPECT_EQ(t.s().BaudText, c.baudText);
    EXPECT_EQ(t.s().LocalMode, c.baudText == "LOCAL" ? 1 : 0);
  }
}

// The fixture has 32 lines, and without the last one the reader runs off the end. That comes back
// as error 62, not as the text a short DORINFO file gives.
TEST(ReadSfdoorsDat, ThirtyOneLinesIsInputPastEnd) {
  std::vector<std::string> lines = FixtureLines("sfdoors/SFDOORS.DAT");
  lines.pop_back();
  FreshDoor t;
  t.dir.Write("SFDOORS.DAT", JoinWith(lines, "\r\n"));
  t.Configure("SFDOORS.DAT");
  EXPECT_EQ(t.Start(), "error 62");
}

}  // namespace
