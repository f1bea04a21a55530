/*
 * Starts the door on CHAIN.TXT files made from the WWIV fixture, this time with LF line ends, and
 * checks lengths, names, speed and the size limit of the time left. Each case writes the file,
 * configures the door and starts it, then looks at the session only if the start succeeded.
 */
#include <gtest/gtest.h>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// A file may have 21 lines or the full 30; 20 and 25 both run out. A name of one word leaves the
// first name empty.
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
    // Index 19 exists only with at least 20 lines.
    if (c.lines >= 20) {
      lines[19] = c.speed;
    }
    FreshDoor t;
    t.dir.Write("chain.txt", JoinWith(lines, "\n"));
    t.Configure("chain.txt");
    ASSERT_EQ(t.Start(), c.how);
    // After a failed start the session values are not part of the contract, so those rows leave
    // them blank.
    if (c.how.empty()) {
      EXPECT_EQ(t.s().FirstName, c.firstName);
      EXPECT_EQ(t.s().BaudText, c.baudText);
      EXPECT_EQ(t.s().LocalMode, c.baudText == "LOCAL" ? 1 : 0);
    }
  }
}

TEST(ReadChainTxt, MinutesOverflowButSecondsDoNot) {
  std::vector<std::string> lines = FixtureLines("chain_wwiv/chain.txt");
  // 1966080 / 60 = 32768, one more than a signed 16-bit number holds.
  lines[15] = "1966080";  // 32768 minutes: held wide
  FreshDoor ok;
  ok.dir.Write("chain.txt", JoinWith(lines, "\n"));
  ok.Configure("chain.txt");
  ASSERT_EQ(ok.Start(), "");
  EXPECT_EQ(ok.s().MinutesAtEntry, 32768);

  // 128849018880 / 60 = 2147483648, one past the largest signed 32-bit number, so the conversion
  // to minutes overflows.
  lines[15] = "128849018880";  // 2^31 minutes
  FreshDoor over;
  over.dir.Write("chain.txt", JoinWith(lines, "\n"));
  over.Configure("chain.txt");
  EXPECT_EQ(over.Start(), "error 6");
}

}  // namespace
