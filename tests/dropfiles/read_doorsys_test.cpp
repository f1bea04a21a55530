#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/drop_fixtures.h"

namespace {

using lintel::StreamKind;
using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// The Mystic DOOR.SYS with line 1 replaced.
std::string DoorSysWithPort(const std::string& portLine) {
  std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
  lines[0] = portLine;
  return JoinWith(lines, "\n");
}

TEST(ReadDoorSys, PortLineDecidesSerialLocalOrStream) {
  int fds[2];
  // A real connected pair is needed, because the start refuses a descriptor that is not a usable
  // socket.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // The descriptor number is known only at run time, so this line is built here; descriptor 7
  // would give "COM0:SOCKET7".
  const std::string socketLine = "COM0:SOCKET" + std::to_string(fds[0]);
  struct Case {
    std::string port;
    int comPort;
    int localMode;
    std::string baudText;
    StreamKind stream;
    std::string openedAs;
  };
  // The colon matters here: "COM2:" is serial port 2 while "COM2" is local. Stream sessions have
  // port 0 like local ones, but keep the speed and are not in local mode.
  const Case cases[] = {
      {"COM2:", 2, 0, "38400", StreamKind::None, "port"},
      {"COM2", 0, 1, "LOCAL", StreamKind::None, ""},
      {"COM0:", 0, 1, "LOCAL", StreamKind::None, ""},
      {"COM0:STDIO", 0, 0, "38400", StreamKind::Stdio, "stdio"},
      {socketLine, 0, 0, "38400", StreamKind::Socket, "socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FreshDoor t;
    t.dir.Write("door.sys", DoorSysWithPort(c.port));
    t.Configure("door.sys");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().ComPort, c.comPort);
    EXPECT_EQ(t.s().LocalMode, c.localMode);
    EXPECT_EQ(t.s().BaudText, c.baudText);
    // The speed as read is kept apart from BaudText, so it survives even where the session shows
    // LOCAL.
    EXPECT_EQ(t.s().pass.DoorSysBaud, "38400");
    EXPECT_EQ(t.s().ComPortText, c.port);
    EXPECT_EQ(t.s().Stream, c.stream);
    EXPECT_EQ(t.fake->fakeLine().openedAs(), c.openedAs);
    // Only the socket case has a descriptor to compare.
    if (c.stream == StreamKind::Socket) {
      EXPECT_EQ(t.s().StreamFd, fds[0]);
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// Each row gives the bytes of the file, the ending and the text on the local screen.
TEST(ReadDoorSys, FailuresEndTheDoorAsTheTableSays) {
  std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
  std::vector<std::string> overflow = lines;
  overflow[18] = "2147483648";  // minutes, past 32 bits
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    std::string how;
    std::string screen;
  };
  // The last row is exactly 11 bytes, just too short to be read as a drop file, so it ends with
  // its own message instead of running out of lines.
  const Case cases[] = {
      {"40 lines", JoinWith({lines.begin(), lines.begin() + 40}, "\n"), "error 62",
       "Input Past End  Aborting......."},
      {"minutes overflow", JoinWith(overflow, "\n"), "error 6", "Overflow  Aborting......."},
      {"missing", "", "error 53", "File not found  Aborting......."},
      {"11 bytes", "COM1:\n0\n8\n1", "error reading drop file", "Error reading door.sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    // Nothing is written for the missing file, so Start really finds none.
    if (!c.bytes.empty()) {
      t.dir.Write("door.sys", c.bytes);
    }
    t.Configure("door.sys");
    EXPECT_EQ(t.Start(), c.how);
    EXPECT_NE(t.ScreenText().find(c.screen), std::string::npos) << t.ScreenText();
    // The drop-file handler shows no banner.
    EXPECT_EQ(t.screen().at(9, 16).ch, ' ');
    EXPECT_EQ(t.fake->fakeLine().openCount(), 0);
    // A failed start must not rewrite the file. For the missing one, the empty result shows that
    // none was left behind with content.
    EXPECT_EQ(t.dir.Read("door.sys"), c.bytes);
  }
}

TEST(ReadDoorSys, ErrorLogLineCarriesTheCode) {
  FreshDoor t;
  // The braces make forty copies of "x", not a list of two strings, because 40 does not convert to
  // a string.
  t.dir.Write("door.sys", JoinWith({40, "x"}, "\r\n"));
  t.Configure("door.sys");
  ASSERT_EQ(t.Start(), "error 62");
  // rfind with position 0 matches only at the start, so this is a prefix check. The expected text
  // stops after the hour, leaving the minutes open.
  EXPECT_EQ(
      t.dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  62  in Line 0  ON 12-23-2026 AT 14:", 0), 0u)
      << t.dir.Read("LINTEL.ERR");
}

// A socket line with no number, or with text in its place, is reported as -1, just like an
// explicit -1.
TEST(ReadDoorSys, SocketThatIsNotUsableIsAStartUpError) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);  // a descriptor number that is surely closed now
  struct Case {
    std::string port;
    std::string socketShown;
  };
  // The first row names a descriptor that was a socket until it was closed, so a well-formed
  // number alone is not enough.
  const Case cases[] = {
      {"COM0:SOCKET" + std::to_string(fds[0]), std::to_string(fds[0])},
      {"COM0:SOCKET-1", "-1"},
      {"COM0:SOCKET", "-1"},
      {"COM0:SOCKET%H", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    FreshDoor t;
    t.dir.Write("door.sys", DoorSysWithPort(c.port));
    t.Configure("door.sys");
    EXPECT_EQ(t.Start(), "error 68");
    // The blank after the number keeps a longer number from matching.
    EXPECT_NE(t.ScreenText().find("No caller on socket " + c.socketShown + " "), std::string::npos);
    EXPECT_NE(t.ScreenText().find("Device unavailable  Aborting......."), std::string::npos);
    EXPECT_EQ(t.fake->fakeLine().openCount(), 0);
  }
}

}  // namespace
