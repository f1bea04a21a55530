#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/poll_one.h"

namespace lintel::platform {
namespace {

// Alternate screen, auto-wrap off (a glyph in the last column must not scroll the terminal).
constexpr std::string_view kTakeSequence = "\x1b[?1049h\x1b[?7l";
// Colours off, cursor shown, auto-wrap on, main screen back.
constexpr std::string_view kRestoreSequence = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// A terminal that takes no output for this long (the sysop's window is frozen) loses the rest
// of the frame instead of stalling the caller's session; the next frame repaints it whole.
constexpr int kWriteStallMs = 2000;
// How long the warning about a window smaller than 80x25 stays before the first screen.
constexpr time_t kSmallWarningSeconds = 2;

// The terminal device behind `fd`. Asked of the terminal itself, because /dev/tty shows fstat
// its own device number, not that of the controlling terminal it stands for.
std::optional<dev_t> TerminalDevice(int fd) {
  unsigned int dev = 0;
  if (fd >= 0 && ioctl(fd, TIOCGDEV, &dev) == 0) {
    return static_cast<dev_t>(dev);
  }
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
    return st.st_rdev;
  }
  return std::nullopt;
}

// The terminal's size; the PC screen's when the terminal does not say.
ConsoleRenderer::Size TerminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return {};
  }
  return {ws.ws_row, ws.ws_col};
}

bool SameTerminal(int a, int b) {
  std::optional<dev_t> da = TerminalDevice(a);
  std::optional<dev_t> db = TerminalDevice(b);
  return da && db && *da == *db;
}

void WriteBlocking(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (PollOne(p, kWriteStallMs) <= 0) {
        return;
      }
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

// The guardian: waits for the door's end of the pipe to close. A 'D' first means the door gave
// the terminal back itself; a close without it means the door died, so the guardian restores.
[[noreturn]] void GuardianMain(int tty, int pipeIn, const termios& saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // SIGTTOU too: once the door is gone its shell may own the terminal again, and a stopped
  // guardian would never restore it.
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGTTOU}) {
    sigaction(s, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Hold nothing of the door's: a caller's socket kept open here would never hang up.
  // In three ranges around the two it keeps; a kernel without close_range gets a loop.
  const unsigned low = static_cast<unsigned>(std::min(tty, pipeIn));
  const unsigned high = static_cast<unsigned>(std::max(tty, pipeIn));
  bool closed = (low == 0 || close_range(0, low - 1, 0) == 0) &&
                (high == low + 1 || close_range(low + 1, high - 1, 0) == 0) &&
                close_range(high + 1, ~0U, 0) == 0;
  if (!closed) {
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) {
      maxFd = 65536;
    }
    for (int fd = 0; fd < maxFd; ++fd) {
      if (fd != tty && fd != pipeIn) {
        close(fd);
      }
    }
  }
  char note = 0;
  ssize_t n;
  do {
    n = read(pipeIn, &note, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && note == 'D') {
    _exit(0);
  }
  tcsetattr(tty, TCSADRAIN, &saved);
  int flags = fcntl(tty, F_GETFL);
  if (flags >= 0) {
    fcntl(tty, F_SETFL, flags & ~O_NONBLOCK);
  }
  std::string_view restore = kRestoreSequence;
  while (!restore.empty()) {
    ssize_t w = write(tty, restore.data(), restore.size());
    if (w <= 0 && errno != EINTR) {
      break;
    }
    if (w > 0) {
      restore.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  _exit(0);
}

}  // namespace

LinuxConsole::LinuxConsole(ConsoleMode mode, const std::string& device) : mode_(mode) {
  if (mode == ConsoleMode::None) {
    return;
  }
  const char* path = mode == ConsoleMode::Auto ? "/dev/tty" : device.c_str();
  fd_ = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0 && (!isatty(fd_) || !Foreground())) {
    close(fd_);
    fd_ = -1;
  }
}

bool LinuxConsole::Foreground() const {
  // Only the controlling terminal has a foreground group; taking it from the background would
  // stop the door (SIGTTOU) and reading it would too (SIGTTIN).
  const pid_t group = tcgetpgrp(fd_);
  return group < 0 || group == getpgrp();
}

LinuxConsole::~LinuxConsole() {
  Release();
  if (fd_ >= 0) {
    close(fd_);
  }
}

void LinuxConsole::Present() {
  if (fd_ < 0 || suspended_) {
    return;
  }
  if (!active_ && !Take()) {
    return;
  }
  std::string frame = renderer_.Update(screen_, Size());
  if (!frame.empty()) {
    WriteAll(frame);
  }
}

ConsoleRenderer::Size LinuxConsole::Size() {
  if (!sizeKnown_) {
    size_ = TerminalSize(fd_);
    sizeKnown_ = toldOfResize_;
  }
  return size_;
}

void LinuxConsole::Beep() {
  if (fd_ < 0 || suspended_) {
    return;
  }
  if (active_ || Take()) {
    WriteAll("\a");
  }
}

bool LinuxConsole::Take() {
  if (!Foreground()) {
    return false;  // put in the background since it started: the terminal is someone else's
  }
  if (tcgetattr(fd_, &saved_) != 0) {
    Lost();
    return false;
  }
  StartGuardian();
  RawMode();
  active_ = true;
  toldOfResize_ = tcgetpgrp(fd_) == getpgrp();
  sizeKnown_ = false;
  WriteAll(kTakeSequence);
  // Before the first screen, and long enough to be read: the sysop learns why the status rows
  // are short or gone before the caller's screen takes the window.
  if (const ConsoleRenderer::Size size = TerminalSize(fd_); ConsoleRenderer::TooSmall(size)) {
    WriteAll("\x1b[H\x1b[2JConsole " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
             " is smaller than 80x25:\r\nthe caller's rows are kept whole, the status rows give "
             "way.");
    timespec pause{kSmallWarningSeconds, 0};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  renderer_.Invalidate();
  return active_;
}

void LinuxConsole::RawMode() {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG off: Ctrl-C is a key for the caller's session, not the end of the door.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // with O_NONBLOCK: no byte reads as EAGAIN, a hang-up as 0
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSADRAIN, &raw);
}

void LinuxConsole::Release() {
  if (!active_) {
    return;
  }
  if (!suspended_) {
    WriteBlocking(fd_, kRestoreSequence);
    tcsetattr(fd_, TCSADRAIN, &saved_);
  }
  active_ = false;
  suspended_ = false;
  StopGuardian();
}

void LinuxConsole::Suspend() {
  if (!active_ || suspended_) {
    return;
  }
  WriteBlocking(fd_, kRestoreSequence);
  tcsetattr(fd_, TCSADRAIN, &saved_);
  suspended_ = true;
}

void LinuxConsole::Resume() {
  if (!active_ || !suspended_) {
    return;
  }
  suspended_ = false;
  RawMode();
  WriteAll(kTakeSequence);
  renderer_.Invalidate();
  sizeKnown_ = false;  // the child may have had the window's SIGWINCH
  Present();
}

void LinuxConsole::LineOpened(LineKind kind, int inFd, int outFd) {
  if (fd_ < 0) {
    return;
  }
  bool callersTerminal = SameTerminal(fd_, inFd) || SameTerminal(fd_, outFd);
  if (callersTerminal || (kind == LineKind::Stdio && mode_ == ConsoleMode::Auto)) {
    Release();
    close(fd_);
    fd_ = -1;
  }
}

void LinuxConsole::Lost() {
  active_ = false;
  suspended_ = false;
  StopGuardian();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

void LinuxConsole::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (PollOne(p, kWriteStallMs) > 0 && (p.revents & POLLOUT) != 0) {
        continue;
      }
      if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
        renderer_.Invalidate();
        return;
      }
    }
    Lost();  // the terminal is gone (EIO after a hang-up)
    return;
  }
}

void LinuxConsole::StartGuardian() {
  int fds[2];
  if (pipe(fds) != 0) {
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    GuardianMain(fd_, fds[0], saved_);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return;
  }
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  guardian_ = pid;
  guardianPipe_ = fds[1];
}

void LinuxConsole::StopGuardian() {
  if (guardianPipe_ >= 0) {
    ssize_t n;
    do {
      n = write(guardianPipe_, "D", 1);
    } while (n < 0 && errno == EINTR);
    close(guardianPipe_);
    guardianPipe_ = -1;
  }
  if (guardian_ > 0) {
    while (waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
    }
    guardian_ = -1;
  }
}

std::optional<LocalKey> LinuxKeyboard::Poll() {
  Pump();
  return decoder_.Next();
}

void LinuxKeyboard::Pump() {
  int fd = console_.inputFd();
  if (fd >= 0 && (readable_ || clock_.Monotonic() - lookedAt_ >= kLookSeconds)) {
    char buf[256];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
        lastByteAt_ = clock_.Monotonic();
        continue;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        console_.Lost();  // hung up: the sysop's terminal is gone
      }
      break;
    }
    readable_ = false;
    lookedAt_ = clock_.Monotonic();
  }
  if (decoder_.Pending() && EscapeDue() <= 0) {
    decoder_.Timeout();
  }
}

double LinuxKeyboard::EscapeDue() {
  if (!decoder_.Pending()) {
    return -1;
  }
  double left = lastByteAt_ + KeyDecoder::kEscapeWaitSeconds - clock_.Monotonic();
  return left > 0 ? left : 0;
}

}  // namespace lintel::platform
