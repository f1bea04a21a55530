/*
 * Runs a program on a new pseudo-terminal and acts as its caller, and writes the drop file such a
 * program reads. Drain moves output from the terminal's master side into received_ and the screen,
 * and returns the terminal's own replies through Type. The waiting methods call Drain and then
 * sleep in poll until more arrives, so no thread is needed. WaitExit takes the remaining output
 * first and then reaps the child; from then on the stored status keeps signals away from its
 * process number.
 */
#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace testing_support {

std::vector<std::string> StdioDoorSys(const std::string& userName) {
  return {"COM0:STDIO",
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "N",
          "N",
          "Y",  // caller alarm: the writer always hands it back as "N"
          userName,
          "Testville",
          "555-0100",
          "555-0101",
          "SECRET",
          "100",
          "3",
          "12/20/26",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "1",
          "1",
          "12/31/99",
          "7",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "01/01/70",
          ".",
          ".",
          "Test Sysop",
          userName,
          "00:00",
          "Y",
          "Y",
          "Y",
          "7",
          "0",
          "12/20/26",
          "10:00",
          "10:00",
          "99",
          "0",
          "0",
          "0",
          "A test caller",
          "0",
          "0"};
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  // Binary mode writes the CR LF pairs unchanged, and opening the file discards earlier contents.
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) {
    out << line << "\r\n";
  }
}

DoorProcess::DoorProcess(const std::string& program, const std::string& dir,
                         const std::vector<std::string>& args, VtermScreen::Encoding encoding)
    : screen_(25, 80, encoding) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
  const std::string slaveName = ptsname(master_);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    setsid();
    // Opened after setsid and without O_NOCTTY, so it becomes the door's controlling terminal.
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0 || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    dup2(slave, 0);
    dup2(slave, 1);
    // If this cannot be opened, stderr stays that of the test process.
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) {
      dup2(err, 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed; 127 is the shell's code for a command not found, while 126
    // above means the setup failed.
    _exit(127);
  }
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) {
    close(master_);
  }
}

bool DoorProcess::Drain() {
  char buf[4096];
  while (!closed_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      break;
    }
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      closed_ = true;  // EIO: the door closed its side
      break;
    }
    received_.append(buf, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    // Replies go out inside the loop, so a door that waits for one can continue while its output
    // is still being taken.
    if (const std::string replies = screen_.TakeReplies(); !replies.empty()) {
      Type(replies);
    }
  }
  return !closed_;
}

bool DoorProcess::WaitFor(const std::function<bool()>& done, int limitSeconds) {
  // A door that keeps talking without ever getting there is stopped by the amount it sent.
  constexpr std::size_t kMostOutput = 4 << 20;
  // Output is counted from this call on, so earlier output does not use up the 4 MiB.
  const std::size_t start = received_.size();
  for (;;) {
    Drain();
    if (done()) {
      return true;
    }
    // Comes after done(), so a door that printed the awaited text and left still gives true.
    if (closed_ || received_.size() - start > kMostOutput) {
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, limitSeconds * 1000) <= 0) {
      return false;
    }
  }
}

bool DoorProcess::ScreenHas(const std::string& text) const {
  for (int row = 1; row <= 25; ++row) {
    if (RowHas(row, text)) {
      return true;
    }
  }
  return false;
}

std::string DoorProcess::RowFrom(int row, int col) const {
  std::string out;
  for (int c = col; c <= 80; ++c) {
    const std::string glyph = screen_.Cell(row, c).text;
    // An empty cell becomes a blank so that later glyphs keep their distance from `col`.
    out += glyph.empty() ? " " : glyph;
  }
  return out;
}

bool DoorProcess::WaitForText(int row, const std::string& text, int limitSeconds) {
  return WaitFor([&] { return RowHas(row, text); }, limitSeconds);
}

void DoorProcess::Type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      // A failed write drops the remaining keys without a report; the caller notices through the
      // closed side or a wait that runs out.
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void DoorProcess::Signal(int signo) {
  // Once the child is reaped the system may give its number to another process, so nothing is sent
  // then.
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, signo);
  }
}

int DoorProcess::WaitExit(int limitSeconds) {
  // A child can be reaped only once, so later calls return the stored status. After a timeout it
  // is still -1 and the next call waits again.
  if (status_ != -1) {
    return status_;
  }
  // Keep taking output, so a door blocked on a full terminal buffer can finish.
  WaitFor([] { return false; }, limitSeconds);
  status_ = WaitChildExit(pid_, limitSeconds);
  return status_;
}

int WaitChildExit(pid_t pid, int limitSeconds) {
  // A pidfd becomes readable when the process ends, which lets poll put a time limit on the wait;
  // waitpid has none. Where the call gives no descriptor, waitpid alone waits, without a limit.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    const int ready = poll(&p, 1, limitSeconds * 1000);
    close(pidfd);
    if (ready <= 0) {
      // The child is not reaped here, so the caller may wait again or kill it.
      return -1;
    }
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) {
    return -1;
  }
  // As in a shell, death by a signal becomes 128 plus its number: SIGKILL, 9, gives 137.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace testing_support
