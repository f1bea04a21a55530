// How the board started the door: the launch settings, the terminal-session rule and where
// the sysop is told about failures beyond the local screen.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

bool SameFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsStream(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode));
}

// Stderr may carry the caller: it is the stdin or stdout the caller is on (--stdio, or a
// board's pipe or socket), or the terminal of a session this process leads (a board's pty).
bool StderrMayBeCallers(bool stdioOption) {
  for (int fd : {0, 1}) {
    if (SameFile(2, fd) && (stdioOption || IsStream(fd))) {
      return true;
    }
  }
  if (isatty(2) && LeadsOwnTerminalSession()) {
    const pid_t session = tcgetsid(2);
    return session == getpid();
  }
  return false;
}

void WriteLine(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n <= 0) {
      return;  // nothing more can be done for a log line
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

LaunchSettings LaunchFrom(const LinuxOptions& options) {
  LaunchSettings l;
  l.dropFile = options.dropFile;
  l.bbsName = options.bbsName;
  l.sysop = options.sysop;
  l.node = options.node;
  l.check = options.check;
  l.telnet = options.telnet;
  l.checkAs = options.checkAs;
  if (options.stdioLine) {
    l.stream = LaunchSettings::Stream::Stdio;
  } else if (options.socketFd >= 0) {
    l.stream = LaunchSettings::Stream::Socket;
    l.socketFd = options.socketFd;
  } else if (!options.connect.empty()) {
    l.stream = LaunchSettings::Stream::Connect;
    l.connect = options.connect;
  }
  return l;
}

bool LeadsOwnTerminalSession() {
  const pid_t self = getpid();
  if (getsid(0) != self) {
    return false;
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool leads = tcgetsid(fd) == self;
  close(fd);
  return leads;
}

std::string LinuxLine::DeviceFor(int port) const {
  if (auto it = devices_.find(port); it != devices_.end()) {
    return it->second;
  }
  return port >= 1 && port <= 4 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

void TellUsageError(std::string_view program, std::string_view message) {
  struct stat st {};
  const bool boardPipe =
      std::getenv("SBBSNODE") != nullptr && fstat(2, &st) == 0 && S_ISFIFO(st.st_mode);
  WriteLine(2, std::string(program) + ": " + std::string(message) + (boardPipe ? "" : "\n"));
}

void LinuxProcess::TellSysop(std::string_view line, bool systemLog) {
  // Boards show a door's stderr to the caller (a pipe they forward, or the caller's own
  // pseudo-terminal): only a terminal that is not the caller's is sure to be the sysop's.
  if (logStderr_ || (isatty(2) == 1 && !StderrMayBeCallers(stdioOption_))) {
    WriteLine(2, std::string(program_invocation_short_name) + ": " + std::string(line) + "\n");
  }
  if (systemLog) {
    openlog(program_invocation_short_name, LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
    closelog();
  }
}

}  // namespace lintel::platform
