/*
 * Checks how a CHAIN.TXT file becomes a session, first with a complete WWIV fixture and then with
 * altered copies of its lines. The altered copies pin down which file lengths are accepted, how
 * the first name is split off, when a speed line means a local logon, and where converting seconds
 * to minutes overflows. Each altered file is written with LF line ends and read through a full
 * start, whose returned text is empty on success and names the error otherwise.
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

TEST(ReadChainTxt, WwivFileWithLfEndsFillsTheSession) {
  FreshDoor t;
  t.CopyFixtures("chain_wwiv");
  ASSERT_EQ(t.Read(lintel::ReadChainTxt, "CHAIN.TXT"), "");  // the platform finds chain.txt
  const lintel::Session& s = t.s();
  const lintel::PassThrough& p = s.pass;
  // Seconds are cut down to whole minutes, not rounded: 7559.4 / 60 is 125.99 and gives 125, and
  // 40000 / 60 is 666.67 and gives 666. LoginSeconds divides evenly, 50400 / 60 = 840.
  ExpectFields({
      {"UserRecord", V(s.UserRecord), "5"},
      {"Alias", s.Alias, "Johnny"},
      {"UserName", s.UserName, "John Doe"},
      {"FirstName", s.FirstName, "John"},
      {"ChainLine4", p.ChainLine4, ""},
      {"ChainLine5", p.ChainLine5, "21"},
      {"ChainLine6", p.ChainLine6, "M"},
      {"ChainLine7", p.ChainLine7, "0"},
      {"LastDateOn", s.LastDateOn, "03/14/94"},
      {"ChainLine9", p.ChainLine9, "80"},
      {"PageLength", V(s.PageLength), "25"},
      {"SecurityLevel", V(s.SecurityLevel), "100"},
      {"CallerIsSysop", V(s.CallerIsSysop), "0"},
      {"AnsiColor", V(s.AnsiColor), "-1"},
      {"MinutesAtEntry from 7559.4 seconds", V(s.MinutesAtEntry), "125"},
      {"ChainLine17", p.ChainLine17, "/bbs/wwiv/gfiles/"},
      {"ChainLine18", p.ChainLine18, "/bbs/wwiv/data/"},
      {"ChainLine19", p.ChainLine19, "/bbs/wwiv/temp1/"},
      {"ChainLine20 as read", p.ChainLine20, "38400"},
      {"BaudText", s.BaudText, "38400"},
      {"ComPortText", s.ComPortText, "1"},
      {"ComPort", V(s.ComPort), "1"},
      {"DropBbsName", p.DropBbsName, "WWIV Test BBS"},
      {"ChainLine23", p.ChainLine23, "0"},
      {"LoginSeconds", V(s.LoginSeconds), "50400"},
      {"LoginMinute from LoginSeconds", V(s.LoginMinute), "840"},
      {"MinutesUsed from 40000 seconds", V(s.MinutesUsed), "666"},
      {"KbUploadedTotal", V(p.KbUploadedTotal), "1234"},
      {"Uploads", V(s.Uploads), "7"},
      {"KbDownloadedTotal", V(p.KbDownloadedTotal), "5678"},
      {"Downloads", V(s.Downloads), "12"},
      {"DataBitsText", s.DataBitsText, "8N1"},
      {"LocalDisplay", V(s.LocalDisplay), "-1"},
      {"NodeNumber", V(s.NodeNumber), "1"},
      {"LocalMode", V(s.LocalMode), "0"},
  });
}

TEST(ReadChainTxt, LengthsAndLocalLogon) {
  const std::vector<std::string> all = FixtureLines("chain_wwiv/chain.txt");
  struct Case {
    const char* name;
    std::size_t lines;
    const char* userName;
    const char* speed;
    std::string how;
    std::string firstName;
    std::string baudText;
  };
  // The lines after the 21st are optional as a block: 21 lines are accepted, but 25 lines stop
  // partway through the block and give error 62. A name of one word leaves FirstName empty even
  // with spaces around it, so the spaces are trimmed before the split. "KB" in place of a speed
  // means a local logon.
  const Case cases[] = {
      {"21 lines", 21, "John Doe", "14400", "", "John", "14400"},
      {"25 lines", 25, "John Doe", "14400", "error 62", "", ""},
      {"20 lines", 20, "John Doe", "14400", "error 62", "", ""},
      {"one-word name", 30, "  Johnny  ", "14400", "", "", "14400"},
      {"KB speed line", 30, "John Doe", "KB", "", "John", "LOCAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(all.begin(), all.begin() + static_cast<long>(c.lines));
    lines[2] = c.userName;
    if (c.lines >= 20) {
      lines[19] = c.speed;
    }
    FreshDoor t;
    t.dir.Write("chain.txt", JoinWith(lines, "\n"));
    t.Configure("chain.txt");
    ASSERT_EQ(t.Start(), c.how);
    // After a failed start only the returned text is checked, since the session may be partly
    // filled.
    if (c.how.empty()) {
      EXPECT_EQ(t.s().FirstName, c.firstName);
      EXPECT_EQ(t.s().BaudText, c.baudText);
      EXPECT_EQ(t.s().LocalMode, c.baudText == "LOCAL" ? 1 : 0);
    }
  }
}

TEST(ReadChainTxt, MinutesOverflowButSecondsDoNot) {
  std::vector<std::string> lines = FixtureLines("chain_wwiv/chain.txt");
  // 1966080 / 60 = 32768, one more than a 16-bit integer can hold.
  lines[15] = "1966080";  // 32768 minutes: held wide
  FreshDoor ok;
  ok.dir.Write("chain.txt", JoinWith(lines, "\n"));
  ok.Configure("chain.txt");
  ASSERT_EQ(ok.Start(), "");
  EXPECT_EQ(ok.s().MinutesAtEntry, 32768);

  // 128849018880 / 60 = 2147483648, one more than a 32-bit integer can hold. The seconds are far
  // beyond that range themselves, yet the error belongs to the minutes.
  lines[15] = "128849018880";  // 2^31 minutes
  FreshDoor over;
  over.dir.Write("chain.txt", JoinWith(lines, "\n"));
  over.Configure("chain.txt");
  EXPECT_EQ(over.Start(), "error 6");
}

}  // namespace
