// Start-up on the real Linux line: the caller handed over as a stream (DOOR.SYS "COM0:STDIO"
// and "COM0:SOCKETn") or as a DOOR32.SYS telnet socket, with a caller at the other end.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "door/door.h"
#include "platform/linux/linux_platform.h"
#include "support/drop_fixtures.h"
#include "support/loopback.h"

namespace {

using testing_support::FixtureLines;
using testing_support::JoinWith;
using testing_support::TempDir;

const std::string kIac = "\xff";
// What a telnet client sends first: agreement to our echo and go-ahead offers, a window-size
// offer and its sub-negotiation.
const std::string kClientNegotiation = kIac + "\xfd\x01" + kIac + "\xfd\x03" + kIac + "\xfb\x1f" +
                                       kIac + "\xfa\x1f" + std::string("\x00\x50\x00\x19", 4) +
                                       kIac + "\xf0";

// Reads from `fd` until `marker` has arrived; blocks, giving up only after a long safety limit.
std::string ReadUntil(int fd, const std::string& marker) {
  std::string got;
  for (int rounds = 0; rounds < 100 && got.find(marker) == std::string::npos; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) {
      break;
    }
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A door on the real platform in `dir`, as the game starts one.
std::unique_ptr<lintel::Door> RealDoor(const TempDir& dir) {
  lintel::platform::LinuxOptions options;
  options.console = "none";
  options.baseDir = dir.path();
  options.commandTail = "node.cfg";
  auto door = std::make_unique<lintel::Door>(lintel::platform::MakeLinuxPlatform(options));
  door->session.DoorName = "Coinfever!";
  door->session.DoorVersion = " v2.0";
  door->session.ProgramId = "CFEVER20";
  door->session.IdleLimit = 240;
  return door;
}

void Configure(const TempDir& dir, const std::string& dropName, const std::string& dropBytes) {
  dir.Write(dropName, dropBytes);
  dir.Write("node.cfg", dropName + "\r\nThe Test BBS\r\nSysop\r\nName\r\n");
}

// The next byte from the caller, waiting for it without spinning.
int NextCallerByte(lintel::Door& door) {
  for (int rounds = 0; rounds < 20 && door.ComDataWaiting() == 0; ++rounds) {
    door.platform().Wait(5, lintel::platform::WakeOn::KeysAndLine);
  }
  return door.ComDataWaiting() != 0 ? door.ComReadByte() : -1;
}

std::string DoorSysWithPort(const std::string& portLine) {
  std::vector<std::string> lines = FixtureLines("doorsys_mystic/door.sys");
  lines[0] = portLine;
  return JoinWith(lines, "\n");
}

std::string Door32WithHandle(int fd) {
  std::vector<std::string> lines = FixtureLines("door32/door32.sys");
  lines[1] = std::to_string(fd);
  return JoinWith(lines, "\n");
}

TEST(StreamStart, SocketSessionsSpeakTelnetWithTheCaller) {
  struct Case {
    const char* name;
    const char* dropName;
    bool door32;
  };
  const Case cases[] = {{"DOOR.SYS COM0:SOCKETn", "door.sys", false},
                        {"DOOR32.SYS telnet", "door32.sys", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller's own connection to the board's port, as WWIV and Magicka hand it over.
    testing_support::LoopbackPair pair;
    testing_support::MakeLoopbackPair(pair, testing_support::Listener::KeptOpen);
    const int doorEnd = pair.door;
    const int caller = pair.far;
    TempDir dir;
    Configure(dir, c.dropName,
              c.door32 ? Door32WithHandle(doorEnd)
                       : DoorSysWithPort("COM0:SOCKET" + std::to_string(doorEnd)));
    std::unique_ptr<lintel::Door> door = RealDoor(dir);
    door->StartDoor();
    EXPECT_EQ(door->session.LocalMode, 0);
    EXPECT_EQ(door->session.Stream, lintel::StreamKind::Socket);
    EXPECT_TRUE(door->state.carrierEventOn);

    // The caller sees the telnet offers, then the cleared screen (a form feed before ANSI).
    EXPECT_EQ(ReadUntil(caller, "\f"), kIac + "\xfb\x01" + kIac + "\xfb\x03" + "\f");
    WriteAll(caller, kClientNegotiation + "A");
    EXPECT_EQ(NextCallerByte(*door), 'A');
    EXPECT_EQ(door->ComDataWaiting(), 0);

    door->ComSendString("Hi \xff!");
    const std::string got = ReadUntil(caller, "!");
    EXPECT_NE(got.find("Hi \xff\xff!"), std::string::npos);
    door->ComClose();
    door.reset();
  }
}

TEST(StreamStart, StdioSessionTalksOnStandardInputAndOutput) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TempDir dir;
  Configure(dir, "DOOR.SYS", DoorSysWithPort("COM0:STDIO"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The door's process as the BBS starts it: the caller on fds 0 and 1.
    ::dup2(fds[0], 0);
    ::dup2(fds[0], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    int status = 1;
    try {
      std::unique_ptr<lintel::Door> door = RealDoor(dir);
      door->StartDoor();
      if (door->session.Stream == lintel::StreamKind::Stdio && door->session.LocalMode == 0) {
        door->ComSendString("ready>");
        const int key = NextCallerByte(*door);
        door->ComSendString(std::string("got ") + static_cast<char>(key) + "!");
        status = 0;
      }
      door->ComClose();
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  ::close(fds[0]);
  const int caller = fds[1];
  EXPECT_EQ(ReadUntil(caller, ">"), "\fready>");
  WriteAll(caller, "Z");
  EXPECT_EQ(ReadUntil(caller, "!"), "got Z!");
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(caller);
}

}  // namespace
