#include "platform/linux/node_console/pty_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/passwd.h"

namespace lintel::platform {
namespace {

// A shell that takes no input for this long has its keys dropped.
constexpr int kMasterStallMs = 1000;

}  // namespace

std::string LoginShellPath() {
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') {
    return shell;
  }
  if (std::string shell = ReadPasswdEntry(getuid()).shell; !shell.empty()) {
    return shell;
  }
  return "/bin/sh";
}

Status RunPtyShell(const std::string& shell, const std::string& dir, int rows, int cols,
                   RelayTerminal& terminal, SignalState& signals) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    const int e = errno;
    if (master >= 0) {
      close(master);
    }
    return Error{ErrorCodeFromErrno(e)};
  }
  char slaveName[64];
  if (ptsname_r(master, slaveName, sizeof slaveName) != 0) {
    const int e = errno;
    close(master);
    return Error{ErrorCodeFromErrno(e)};
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows > 0 ? rows : 25);
  size.ws_col = static_cast<unsigned short>(cols > 0 ? cols : 80);
  ioctl(master, TIOCSWINSZ, &size);

  terminal.Write(kShellReturnLine);
  const pid_t pid = fork();
  if (pid == 0) {
    signals.RestoreInChild();
    setsid();
    const int slave = open(slaveName, O_RDWR);  // the session's controlling terminal
    if (slave < 0) {
      _exit(127);
    }
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) {
      close(slave);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    execl(shell.c_str(), shell.c_str(), "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    const int e = errno;
    close(master);
    return Error{ErrorCodeFromErrno(e)};
  }

  char buf[4096];
  bool hangUp = false;
  for (;;) {
    pollfd fds[2 + kMaxRelaySideFds] = {{master, POLLIN, 0}, {terminal.fd(), POLLIN, 0}};
    const nfds_t side = terminal.SideFds(fds + 2, kMaxRelaySideFds);
    const double due = terminal.SideDue();
    timespec limit{static_cast<time_t>(due), static_cast<long>((due - std::floor(due)) * 1e9)};
    const int ready = signals.Poll(fds, 2 + side, due >= 0 ? &limit : nullptr);
    if (signals.HangupRequested()) {
      hangUp = true;
      break;
    }
    if (ready < 0) {
      continue;
    }
    bool sideReady = ready == 0;  // the wait ran out: what was due is
    for (nfds_t i = 2; i < 2 + side; ++i) {
      sideReady = sideReady || fds[i].revents != 0;
    }
    if (sideReady) {
      terminal.ServiceSide();
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        if (!terminal.Write(std::string_view(buf, static_cast<std::size_t>(n)))) {
          hangUp = true;
          break;
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // EIO: every descriptor of the shell's terminal is closed
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      std::string typed;
      if (!terminal.Read(typed)) {
        hangUp = true;
        break;
      }
      int newRows = 0;
      int newCols = 0;
      if (terminal.TakeSize(newRows, newCols)) {
        winsize resized{};
        resized.ws_row = static_cast<unsigned short>(newRows);
        resized.ws_col = static_cast<unsigned short>(newCols);
        ioctl(master, TIOCSWINSZ, &resized);  // the shell's job is told by SIGWINCH
      }
      if (!WriteAllWaiting(master, typed, kMasterStallMs)) {
        break;
      }
    }
  }
  if (hangUp) {
    kill(-pid, SIGHUP);
    kill(-pid, SIGCONT);
  }
  close(master);  // the shell's session is hung up, if it was not gone already
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace lintel::platform
