#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/node_console/pty_shell.h"

namespace lintel::platform {
namespace {

// Makes `group` the terminal's foreground process group; SIGTTOU is held off meanwhile, since
// a caller outside the foreground would be stopped by it.
void GiveTerminalTo(int tty, pid_t group) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t old;
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool IsProgram(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) {
    return name;
  }
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) {
    return {};
  }
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A --console terminal as the far side of the shell relay; the node's console socket, when it
// has one, keeps answering (`extra nodes`) meanwhile.
class DeviceTerminal : public RelayTerminal {
 public:
  DeviceTerminal(int fd, node_console::Server* server) : fd_(fd), server_(server) {}
  int fd() const override { return fd_; }
  bool Read(std::string& typed) override {
    char buf[1024];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        typed.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return n < 0 && errno == EAGAIN;
    }
  }
  bool Write(std::string_view bytes) override { return WriteAllWaiting(fd_, bytes, 2000); }
  nfds_t SideFds(pollfd* fds, nfds_t capacity) const override {
    nfds_t count = 0;
    if (server_ != nullptr) {
      server_->AddNewcomerPollFds(fds, count, capacity);
    }
    return count;
  }
  void ServiceSide() override {
    if (server_ != nullptr) {
      server_->ServiceNewcomers();
    }
  }
  double SideDue() const override { return server_ != nullptr ? server_->HelloDue() : -1; }

 private:
  int fd_;
  node_console::Server* server_;
};

void WriteErrno(int fd, int e) {
  ssize_t ignored = write(fd, &e, sizeof e);
  (void)ignored;
}

}  // namespace

LinuxProcess::LinuxProcess(const LinuxOptions& options, LinuxConsole& console, SignalState& signals)
    : tail_(options.commandTail),
      launch_(LaunchFrom(options)),
      stdioOption_(options.stdioLine),
      logStderr_(options.logStderr),
      baseDir_(options.baseDir),
      consoleMode_(options.console == "auto"   ? ConsoleMode::Auto
                   : options.console == "none" ? ConsoleMode::None
                                               : ConsoleMode::Device),
      console_(console),
      signals_(signals) {}

std::string LinuxProcess::FindProgram(const std::string& name) const {
  if (name.empty()) {
    return {};
  }
  if (name.find('/') != std::string::npos) {
    std::string path = name.front() == '/' ? name : Join(baseDir_, name);
    return IsProgram(path) ? path : std::string();
  }
  if (std::string here = Join(baseDir_, name); IsProgram(here)) {
    return here;
  }
  if (std::string dir = ExecutableDir(); !dir.empty()) {
    if (std::string beside = Join(dir, name); IsProgram(beside)) {
      return beside;
    }
#ifdef LINTEL_HELPER_DIR
    // The installed layout's private program directory, relative to the program's own.
    if (std::string helper = Join(Join(dir, LINTEL_HELPER_DIR), name); IsProgram(helper)) {
      return helper;
    }
#endif
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (std::string candidate = Join(dir.empty() ? "." : dir, name); IsProgram(candidate)) {
      return candidate;
    }
    if (colon == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(colon + 1);
  }
  return {};
}

Result<int> LinuxProcess::Run(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    return Error{err::kIllegalFunctionCall};
  }
  std::string path = FindProgram(argv[0]);
  if (path.empty()) {
    return Error{err::kFileNotFound};
  }
  // The child changes to the base directory before exec: a relative path must not move with it.
  if (path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      return Error{ErrorCodeFromErrno(errno)};
    }
    path = Join(cwd, path);
  }
  return Spawn(path, argv, ChildInput::Null);
}

Status LinuxProcess::ShellServing(node_console::Server* server) {
  if (console_.Headless() || !console_.Foreground()) {
    return Error{err::kDeviceUnavailable};
  }
  std::string shell = LoginShellPath();
  if (consoleMode_ == ConsoleMode::Device) {
    return DeviceShell(shell, server);
  }
  Result<int> r = Spawn(shell, {shell, "-i"}, ChildInput::Terminal);
  if (!r) {
    return Error{r.code()};
  }
  return {};
}

Status LinuxProcess::DeviceShell(const std::string& shell, node_console::Server* server) {
  // The terminal is another session's controlling terminal (the sysop's login), so the shell
  // gets a session and a pseudo-terminal of its own, relayed to it with every key passed raw.
  console_.Suspend();
  const int tty = console_.terminalFd();
  termios saved{};
  const bool haveModes = tcgetattr(tty, &saved) == 0;
  if (haveModes) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSADRAIN, &raw);
  }
  winsize size{};
  if (ioctl(tty, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  DeviceTerminal terminal(tty, server);
  const Status s = RunPtyShell(shell, baseDir_, size.ws_row, size.ws_col, terminal, signals_);
  if (haveModes) {
    tcsetattr(tty, TCSADRAIN, &saved);
  }
  console_.Resume();
  return s;
}

Result<int> LinuxProcess::Spawn(const std::string& path, const std::vector<std::string>& argv,
                                ChildInput input) {
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);

  int report[2];  // the child's exec failure, as its errno; closed unread when exec succeeds
  if (pipe(report) != 0) {
    return Error{ErrorCodeFromErrno(errno)};
  }
  fcntl(report[0], F_SETFD, FD_CLOEXEC);
  fcntl(report[1], F_SETFD, FD_CLOEXEC);

  console_.Present();  // the screen as it stands before the child has the terminal
  console_.Suspend();
  // A terminal another process group has would stop the child at its first write.
  const int tty = console_.Foreground() ? console_.terminalFd() : -1;
  // On our own controlling terminal the child gets the foreground, as a shell would give it.
  const bool foreground = tty >= 0 && tcgetpgrp(tty) == getpgrp();
  // The console's descriptor is non-blocking for the door; the child gets it blocking, as
  // programs expect their standard streams.
  const int ttyFlags = tty >= 0 ? fcntl(tty, F_GETFL) : -1;
  if (ttyFlags >= 0) {
    fcntl(tty, F_SETFL, ttyFlags & ~O_NONBLOCK);
  }

  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    signals_.RestoreInChild();
    int null = open("/dev/null", O_RDWR);
    int out = tty >= 0 ? tty : null;
    int in = input == ChildInput::Terminal && tty >= 0 ? tty : null;
    if (null < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
      WriteErrno(report[1], errno);
      _exit(127);
    }
    if (tty > 2) {
      close(tty);
    }
    if (null > 2) {
      close(null);
    }
    if (foreground) {
      setpgid(0, 0);
      GiveTerminalTo(1, getpid());
    }
    if (!baseDir_.empty() && chdir(baseDir_.c_str()) != 0) {
      WriteErrno(report[1], errno);
      _exit(127);
    }
    execv(path.c_str(), args.data());
    WriteErrno(report[1], errno);
    _exit(127);
  }
  close(report[1]);
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    if (ttyFlags >= 0) {
      fcntl(tty, F_SETFL, ttyFlags);
    }
    console_.Resume();
    return Error{ErrorCodeFromErrno(e)};
  }

  int childErrno = 0;
  ssize_t got;
  do {
    got = read(report[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (foreground) {
    GiveTerminalTo(tty, getpgrp());
  }
  if (ttyFlags >= 0) {
    fcntl(tty, F_SETFL, ttyFlags);
  }
  console_.Resume();

  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    return Error{ErrorCodeFromErrno(childErrno)};
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace lintel::platform
