// A caller who stops reading: the real cfever30 on a socket whose caller types and never reads
// what the door sends, so every send waits for room. The session still ends: at its time
// limit, or at the stall limit while time is left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

namespace {

using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
constexpr int kDoorFd = 3;

// Runs the door on a socket (fd 3 in the child) and plays a caller who makes one pull, then
// asks for the main screen again and again without reading a byte. The door's exit status, or
// -1 when it was still there after `limitSeconds`.
int RunStalled(const TempDir& dir, const std::string& stallLimit, int limitSeconds) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    return -2;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], kDoorFd);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(126);
    }
    ::execl(kDoor.c_str(), kDoor.c_str(), "--console", "none", "--stall-limit", stallLimit.c_str(),
            "node1.cfg", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  const int caller = fds[1];
  ::fcntl(caller, F_SETFL, O_NONBLOCK);
  // The two introductions, a pull, then the main screen asked for without end.
  std::string keys = "\r\r1";
  keys.append(4000, 'R');
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = -1;
  while (std::chrono::steady_clock::now() < until) {
    if (!keys.empty()) {
      const ssize_t n = ::write(caller, keys.data(), keys.size());
      if (n > 0) {
        keys.erase(0, static_cast<std::size_t>(n));
      }
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ::close(caller);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(caller);
  return -1;
}

void Install(const TempDir& dir, const std::string& minutesLeft) {
  testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
  std::vector<std::string> doorSys = testing_support::StdioDoorSys("STALLED CALLER");
  doorSys[0] = "COM0:SOCKET" + std::to_string(kDoorFd);
  doorSys[18] = minutesLeft;
  testing_support::WriteLines(dir.path() + "/DOOR.SYS", doorSys);
  testing_support::WriteLines(dir.path() + "/node1.cfg", {"door.sys", "BBS", "Test", "Sysop"});
}

// A caller who takes no output: the time limit and the stall limit each end the session, and
// the log says which. At the time limit, the first time check (30 seconds in) finds the minute
// gone while the stall limit is far away.
TEST(StalledCaller, EndsAtTheFirstLimitItReaches) {
  struct Case {
    const char* name;
    const char* minutesLeft;
    const char* stallLimit;
    int budgetSeconds;
    const char* logged;
  };
  const Case cases[] = {
      {"time limit", "1", "600", 90, "STALLED CALLER ran out of time at "},
      {"stall limit with time left", "60", "3", 30, "STALLED CALLER lost carrier at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Install(dir, c.minutesLeft);
    EXPECT_EQ(RunStalled(dir, c.stallLimit, c.budgetSeconds), 0);
    EXPECT_NE(dir.Read("cfever.log").find(c.logged), std::string::npos) << dir.Read("cfever.log");
  }
}

}  // namespace
