// The door under test in the side-by-side benchmark: a session on the real Linux platform, set
// up the way a board's drop file would, that echoes at a one-key prompt and shows FILE on '!'.
// Usage: door_probe [PLATFORM OPTIONS] on|off|line|node [FILE]
//   on, off: the local display on or off; line: off, and the keys typed into 60-key lines, so
//   that most echoes are one write with no line end after them; node: off, as node 1, whose
//   node console listens in the current directory.

#include <cstdio>
#include <string>

#include "door/door.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  const lintel::platform::LinuxOptions options = lintel::platform::ParseLinuxOptions(argc, argv);
  if (options.help || !options.error.empty() || options.socketFd < 0) {
    std::fputs("usage: door_probe --socket FD [--console WHERE] on|off|line|node [FILE]\n", stderr);
    return options.help ? 0 : 2;
  }
  // No string streams: they would bring the locale machinery into the program's memory.
  const std::string& tail = options.commandTail;
  const std::size_t blank = tail.find(' ');
  const std::string local = tail.substr(0, blank);
  const std::string file = blank == std::string::npos ? "" : tail.substr(blank + 1);

  lintel::Door door(lintel::platform::MakeLinuxPlatform(options));
  return lintel::RunDoor(door, [&](lintel::Door& d) {
    lintel::Session& s = d.session;
    s.IdleLimit = 3600;
    s.AnsiMode = -1;
    s.AnsiColor = -1;
    s.LocalDisplay = local == "on" ? -1 : 0;
    if (local == "node") {
      s.NodeNumber = 1;
      d.ReportNode(lintel::platform::NodeReport::Phase::Playing);
    }
    const int keysPerPrompt = local == "line" ? 60 : 1;
    s.BaudText = "38400";
    s.MinutesAtEntry = 600;
    const lintel::platform::LocalTime now = d.Now();
    s.StartMinute = static_cast<std::int16_t>(now.hour * 60 + now.minute);
    s.LoginMinute = s.StartMinute;
    s.Stream = lintel::StreamKind::Socket;
    s.StreamFd = options.socketFd;
    d.ComOpen(0, 0, 8, 0, 0, 2);
    d.state.carrierEventArmed = true;
    d.state.carrierEventOn = true;
    d.state.timeCheckArmed = true;
    d.state.nextTimeCheck = d.platform().clock().Monotonic() + 30;
    for (;;) {
      s.CurRow = 10;
      s.CurCol = 1;
      d.GetKeyInput(keysPerPrompt, 0, 10, 0);
      if (s.InputLine == "!" && !file.empty()) {
        d.ShowFile(file, 0);
      }
    }
  });
}
