/*
 * Starts the door on a DOOR32.SYS whose first two lines, the comm type and the handle, are
 * replaced. Together these decide whether the session is local, serial or on a socket, so the
 * tests check both the session and how the fake line was opened. Unusable pairs must end the start
 * with a device error before a line is opened.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// The Mystic DOOR32.SYS with its comm type and handle replaced.
std::string Door32(const std::string& type, const std::string& handle) {
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  lines[0] = type;
  lines[1] = handle;
  return JoinWith(lines, "\n");
}

class ReadDoor32Sys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ReadDoor32Sys, CommTypeDecidesTheConnection) {
  struct Case {
    const char* name;
    std::string type;
    std::string handle;
    std::string how;
    int comPort;
    std::string baudText;
    std::string openedAs;
  };
  // Type 1 takes the handle as a port number, so 2 means port 2 and 0 is refused. Under type 2 it
  // is a descriptor: -1 is none, and 0 is the test's standard input, which the case counts on not
  // being a socket.
  const Case cases[] = {
      {"local", "0", "0", "", 0, "LOCAL", ""},
      {"serial: the handle is the port", "1", "2", "", 2, "38400", "port"},
      {"telnet handle -1", "2", "-1", "error 68", 0, "", ""},
      {"telnet handle not a socket", "2", "0", "error 68", 0, "", ""},
      {"serial handle 0", "1", "0", "error 68", 0, "", ""},
      {"unknown comm type", "3", "5", "error 68", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    t.dir.Write("DOOR32.SYS", Door32(c.type, c.handle));
    t.Configure("DOOR32.SYS");
    ASSERT_EQ(t.Start(), c.how);
    // Checked for failures too, where the empty text shows that no line was opened.
    EXPECT_EQ(t.fake->fakeLine().openedAs(), c.openedAs);
    if (c.how.empty()) {
      EXPECT_EQ(t.s().ComPort, c.comPort);
      EXPECT_EQ(t.s().BaudText, c.baudText);
    } else {
      EXPECT_NE(t.ScreenText().find("Device unavailable  Aborting......."), std::string::npos);
    }
  }
}

TEST_F(ReadDoor32Sys, TenLinesIsInputPastEnd) {
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  // The format has eleven lines, so this file lacks just the last one.
  lines.resize(10);
  FreshDoor t;
  t.dir.Write("door32.sys", JoinWith(lines, "\n"));
  t.Configure("door32.sys");
  EXPECT_EQ(t.Start(), "error 62");
}

}  // namespace
