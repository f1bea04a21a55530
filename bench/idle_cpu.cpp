// CPU used by a door waiting at a prompt with no input, on the real Linux platform: once with
// the caller on a socket pair (telnet), once on a pseudo-terminal standing for a serial port.
// Goal: at most 1% of one core. Usage: idle_cpu [seconds], 20 by default.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/linux/linux_platform.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

std::unique_ptr<lintel::Door> MakeDoor(const std::vector<std::string>& options) {
  std::vector<const char*> argv = {"idle_cpu"};
  for (const std::string& o : options) {
    argv.push_back(o.c_str());
  }
  auto door = std::make_unique<lintel::Door>(lintel::platform::MakeLinuxPlatform(
      lintel::platform::ParseLinuxOptions(static_cast<int>(argv.size()), argv.data())));
  lintel::Session& s = door->session;
  s.IdleLimit = 240;
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  s.LocalDisplay = -1;
  s.BaudText = "19200";
  s.ComPort = 1;
  s.MinutesAtEntry = 60;
  const lintel::platform::LocalTime now = door->Now();
  s.StartMinute = static_cast<std::int16_t>(now.hour * 60 + now.minute);
  s.LoginMinute = s.StartMinute;
  return door;
}

void Measure(const char* name, lintel::Door& door, double seconds) {
  // Armed as start-up arms it, so the 30-second check is among the due events.
  door.state.timeCheckArmed = true;
  door.state.nextTimeCheck = door.platform().clock().Monotonic() + 30;
  door.state.carrierEventArmed = true;
  door.state.carrierEventOn = true;
  door.ShowText("Your choice? ", 14, 0, 0, 0, 5, 1, 0, 0, 0);

  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  door.GetKeyInput(1, static_cast<float>(seconds), 10, 0);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%-22s wall %6.2f s  cpu %8.4f s  = %6.3f %% of one core  (result \"%s\")\n", name,
              wall, cpu, 100.0 * cpu / wall, door.session.InputLine.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  std::printf("idle at a GetKeyInput prompt for %.0f s (goal <= 1 %% of one core)\n", seconds);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    std::perror("socketpair");
    return 1;
  }
  {
    auto door = MakeDoor({"--console", "none", "--telnet", "on"});
    door->session.Stream = lintel::StreamKind::Socket;
    door->session.StreamFd = pair[0];
    door->ComOpen(0, 0, 8, 0, 0, 2);
    Measure("socket pair (telnet)", *door, seconds);
  }
  close(pair[1]);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("posix_openpt");
    return 1;
  }
  {
    auto door = MakeDoor({"--com", std::string("1=") + ptsname(master), "--console", "none"});
    door->ComOpen(1, 0, 8, 0, 0, 2);
    Measure("pseudo-terminal (COM1)", *door, seconds);
  }
  close(master);
  return 0;
}
