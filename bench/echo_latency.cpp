// Time from a caller byte written into the line to its echo arriving back, over a socket pair,
// on the real Linux platform. Goal: a median of 1 ms or less. Usage: echo_latency [keys].

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "platform/linux/linux_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caller: types one key at a time and waits for the door to echo it. Keys are capital
// letters, which no positioning or colour sequence of the echo contains.
std::vector<double> TypeKeys(int fd, int keys) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(keys));
  for (int i = 0; i < keys; ++i) {
    const char key = static_cast<char>('A' + i % 26);
    const Clock::time_point sent = Clock::now();
    if (write(fd, &key, 1) != 1) {
      break;
    }
    bool echoed = false;
    while (!echoed) {
      char buf[256];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        return micros;
      }
      echoed = std::find(buf, buf + n, key) != buf + n;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  return micros;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  // A socket pair carries telnet only when told: the telnet layer is part of what is measured.
  const std::vector<const char*> args = {"echo_latency", "--console", "none", "--telnet", "on"};
  lintel::Door door(lintel::platform::MakeLinuxPlatform(
      lintel::platform::ParseLinuxOptions(static_cast<int>(args.size()), args.data())));
  lintel::Session& s = door.session;
  s.IdleLimit = 240;
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  s.LocalDisplay = -1;
  s.BaudText = "19200";
  s.MinutesAtEntry = 60;
  const lintel::platform::LocalTime now = door.Now();
  s.StartMinute = static_cast<std::int16_t>(now.hour * 60 + now.minute);
  s.LoginMinute = s.StartMinute;
  s.Stream = lintel::StreamKind::Socket;
  s.StreamFd = pair[0];
  door.ComOpen(0, 0, 8, 0, 0, 2);
  door.state.timeCheckArmed = true;
  door.state.nextTimeCheck = door.platform().clock().Monotonic() + 30;

  // The telnet greeting is read by the caller's first read along with the first echo.
  std::vector<double> micros;
  std::thread caller([&] { micros = TypeKeys(pair[1], keys); });
  try {
    for (int i = 0; i < keys; ++i) {
      door.GetKeyInput(1, 0, 10, 0);  // one key per call, as at the game's menu
    }
  } catch (const lintel::DoorExit& e) {
    std::printf("the door ended: %s\n", e.how.c_str());
    shutdown(pair[0], SHUT_RDWR);
  }
  caller.join();

  std::printf("echo latency over a socket pair, %zu keys (goal: median <= 1 ms)\n", micros.size());
  std::printf("median %8.1f us   p90 %8.1f us   p99 %8.1f us   max %8.1f us\n",
              Percentile(micros, 0.5), Percentile(micros, 0.9), Percentile(micros, 0.99),
              Percentile(micros, 1.0));
  return 0;
}
