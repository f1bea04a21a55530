/*
 * Starts the door on DORINFOx.DEF files to check what comes from outside the text as well as from
 * it: the node number is taken from the file name, while the port and speed lines give the
 * connection. A file too small to read ends with a message instead. Each case writes the file,
 * configures its path and then starts a fresh door.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dropfiles/getsys.h"
#include "support/drop_fixtures.h"

namespace {

using testing_support::FixtureLines;
using testing_support::FreshDoor;
using testing_support::JoinWith;

// The same bytes are used under every name, so a different node can only come from the name.
TEST(ReadDorinfoDef, NodeNumberComesFromTheFileName) {
  const std::string bytes = testing_support::ReadFixture("dorinfo_wwiv/dorinfo1.def");
  struct Case {
    const char* dir;  // "" or a directory below the temporary one
    const char* name;
    int node;
  };
  // The digit before the extension is the node. A 0, a letter or no character there falls back to
  // node 1.
  const Case cases[] = {
      {"", "DORINFO0.DEF", 1},    {"", "dorinfo1.def", 1}, {"", "DORINFO3.DEF", 3},
      {"node", "DORINFO.DEF", 1},  // "/DORINFO.DEF": the 8th of the last 12 is "."
      {"", "DORINFOA.DEF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDoor t;
    std::string path = c.name;
    if (*c.dir != '\0') {
      // The directory must exist before the file is written into it.
      std::filesystem::create_directory(t.dir.path() + "/" + c.dir);
      path = std::string(c.dir) + "/" + c.name;
    }
    t.dir.Write(path, bytes);
    t.Configure(path);
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().DropFormat, lintel::DropFormat::DorinfoDef);
    EXPECT_EQ(t.s().NodeNumber, c.node);
  }
}

TEST(ReadDorinfoDef, PortLineAndSpeedLine) {
  struct Case {
    const char* port;
    const char* speed;
    int comPort;
    int localMode;
    std::string baudText;
    int callerIsSysop;
  };
  // COM0 makes the session local and the caller the sysop, yet the port reads 1. COM5 also reads
  // as port 1, but stays remote at its given speed.
  const Case cases[] = {
      {"COM0", "2400 BAUD,N,8,1", 1, 1, "LOCAL", 1},
      {"COM4", "9600 BAUD,N,8,1", 4, 0, "9600", 0},
      {"COM5", "9600 BAUD,N,8,1", 1, 0, "9600", 0},
      {"COM2", "2400", 2, 0, "2400", 0},  // the speed alone, as ENiGMA writes it
      {"COM2", "FAST", 2, 0, "", 0},      // no blank and no number: no speed, still remote
  };
  for (const Case& c : cases) {
    // Several rows share a port, so the trace names the speed too.
    SCOPED_TRACE(c.port + std::string(" ") + c.speed);
    std::vector<std::string> lines = FixtureLines("dorinfo_wwiv/dorinfo1.def");
    lines[3] = c.port;
    lines[4] = c.speed;
    lines.resize(12);
    FreshDoor t;
    t.dir.Write("DORINFO1.DEF", JoinWith(lines, "\r\n"));
    t.Configure("DORINFO1.DEF");
    ASSERT_EQ(t.Start(), "");
    EXPECT_EQ(t.s().ComPort, c.comPort);
    EXPECT_EQ(t.s().LocalMode, c.localMode);
    EXPECT_EQ(t.s().BaudText, c.baudText);
    EXPECT_EQ(t.s().CallerIsSysop, c.callerIsSysop);
    EXPECT_FALSE(t.s().pass.DorinfoHasExtra);
  }
}

TEST(ReadDorinfoDef, ShortFileEndsInLightRed) {
  FreshDoor t;
  // Eleven bytes with the CR LF pairs, too few for the reader to begin.
  t.dir.Write("DORINFO1.DEF", "BBS\r\nA\r\nB\r\n");
  t.Configure("DORINFO1.DEF");
  EXPECT_EQ(t.Start(), "error reading drop file");
  EXPECT_EQ(t.screen().Text(1, 1, 26), "Error reading DORINFO1.DEF");
  // Attribute 12 is light red on black.
  EXPECT_EQ(t.screen().at(1, 1).attr, 12);
}

}  // namespace
