/*
 * Starts a door program as a child process on a chosen descriptor layout and plays the caller at
 * the far end. The constructor makes the descriptors before fork; the child moves its end to the
 * numbers the door expects, while the parent closes its copies and, where the door connects back,
 * accepts the connection. Output then runs through Drain, which keeps the raw bytes, strips telnet
 * if the layout carries it and feeds the screen, whose replies return through Type. WaitFor and
 * WaitExit build on Drain.
 */
#include "support/board_launch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/door_process.h"
#include "support/loopback.h"

namespace testing_support {
namespace {

// Each search starts again at the front of the string, so `to` must not contain `from`, or the
// loop would not end.
void Replace(std::vector<std::string>& args, const std::string& from, const std::string& to) {
  for (std::string& a : args) {
    for (std::size_t at = a.find(from); at != std::string::npos; at = a.find(from)) {
      a.replace(at, from.size(), to);
    }
  }
}

// Telnet commands out of a byte stream; `pending` keeps a command cut at the end.
std::string WithoutTelnet(std::string& pending, std::string_view bytes) {
  pending.append(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < pending.size()) {
    const auto c = static_cast<unsigned char>(pending[i]);
    if (c != 0xff) {
      out += pending[i++];
      continue;
    }
    // A lone 0xff at the end may begin any command, so it waits in `pending` for the next call.
    if (i + 1 >= pending.size()) {
      break;
    }
    const auto cmd = static_cast<unsigned char>(pending[i + 1]);
    if (cmd == 0xff) {
      out += '\xff';
      i += 2;
    } else if (cmd >= 0xfb && cmd <= 0xfe) {
      // These commands carry an option byte. With ff fb at the end of one call and 01 41 in the
      // next, the first returns nothing and the second returns "A".
      if (i + 2 >= pending.size()) {
        break;
      }
      i += 3;
    } else if (cmd == 0xfa) {
      // A subnegotiation runs to ff f0 and is dropped whole; until that end arrives, all of it
      // stays pending.
      const std::size_t end = pending.find("\xff\xf0", i + 2);
      if (end == std::string::npos) {
        break;
      }
      i = end + 2;
    } else {
      i += 2;
    }
  }
  pending.erase(0, i);
  return out;
}

}  // namespace

BoardDoor::BoardDoor(const std::string& program, const std::string& dir, BoardIo io,
                     std::vector<std::string> args)
    : screen_(25, 80, VtermScreen::Encoding::Cp437) {
  int doorIn = -1;
  int doorOut = -1;
  int listener = -1;
  int socketFd = kBoardSocketFd;  // where an inherited socket goes in the door
  std::string slaveName;
  const bool pty = io == BoardIo::PtyLeader || io == BoardIo::PtyShell ||
                   io == BoardIo::PtyStderrApart || io == BoardIo::PtyStderrPipe;
  int doorErr = -1;
  if (io == BoardIo::PtyStderrPipe) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      throw std::runtime_error("no stderr pipe");
    }
    errFd_ = fds[0];
    doorErr = fds[1];
  }
  if (pty) {
    readFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readFd_ < 0 || grantpt(readFd_) != 0 || unlockpt(readFd_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    writeFd_ = readFd_;
    slaveName = ptsname(readFd_);
  } else if (io == BoardIo::Pipes || io == BoardIo::PipesOneForOut) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipes");
    }
    doorIn = in[0];
    writeFd_ = in[1];
    readFd_ = out[0];
    doorOut = out[1];
  } else if (io == BoardIo::InheritedSocket || io == BoardIo::SocketPairFd3) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("no socket pair");
    }
    readFd_ = writeFd_ = fds[0];
    doorIn = fds[1];
    telnet_ = io == BoardIo::InheritedSocket;
    if (io == BoardIo::SocketPairFd3) {
      socketFd = 3;
    }
  } else if (io == BoardIo::CallerSocket || io == BoardIo::RelaySocket) {
    LoopbackPair pair;
    MakeLoopbackPair(pair, io == BoardIo::CallerSocket ? Listener::KeptOpen : Listener::Closed);
    readFd_ = writeFd_ = pair.far;
    doorIn = pair.door;
    listenFd_ = pair.listener;
    pair.far = pair.door = pair.listener = -1;
    telnet_ = io == BoardIo::CallerSocket;
  } else if (io == BoardIo::ConnectUnix) {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = dir + "/wwivexec.sock";
    if (path.size() >= sizeof a.sun_path) {
      throw std::runtime_error("socket path too long");
    }
    path.copy(a.sun_path, path.size());
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0) {
      throw std::runtime_error("no listening UNIX-domain socket");
    }
    Replace(args, "{unix}", path);
  } else {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in `a` is zero, so the kernel picks a free one and getsockname reads it back for
    // "{port}".
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("no listening socket");
    }
    Replace(args, "{port}", std::to_string(ntohs(a.sin_port)));
  }
  Replace(args, "{fd}", std::to_string(socketFd));

  std::vector<std::string> argvText{program};
  if (io == BoardIo::Pipes) {
    // Started through the shell, as a board that runs its command lines with /bin/sh does.
    std::string line = "exec";
    for (const std::string& a : args) {
      line += " '" + a + "'";
    }
    argvText = {"/bin/sh", "-c", line};
    // The program goes in right after exec: exec 'a' 'b' becomes exec 'prog' 'a' 'b'. The shell is
    // replaced by the door, so pid_ is the door's own.
    argvText[2].replace(0, 4, "exec '" + program + "'");
  } else if (io == BoardIo::PtyShell) {
    // Here the shell stays as the parent: pid_ is the shell's, and its exit passes on the door's
    // status. $0 is the program and $@ its arguments.
    argvText = {"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", program};
    argvText.insert(argvText.end(), args.begin(), args.end());
  } else {
    argvText.insert(argvText.end(), args.begin(), args.end());
  }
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
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (pty) {
      // This has to come before the open: only a session leader without a terminal acquires one
      // that way.
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      if (slave < 0) {
        _exit(126);
      }
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(io == BoardIo::PtyStderrApart ? err : doorErr >= 0 ? doorErr : slave, 2);
    } else {
      const int null = open("/dev/null", O_RDWR);
      if (io == BoardIo::Pipes || io == BoardIo::PipesOneForOut) {
        dup2(doorIn, 0);
        dup2(doorOut, 1);
      } else {
        dup2(null, 0);
        dup2(null, 1);
      }
      // Descriptor 2 is set before the socket is moved, because `err` or `null` may itself hold
      // the number socketFd and would be overwritten below.
      dup2(io == BoardIo::PipesOneForOut ? doorOut : io == BoardIo::SocketPairFd3 ? null : err, 2);
      if (doorIn >= 0 && io != BoardIo::Pipes && io != BoardIo::PipesOneForOut) {
        // dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag
        // is cleared directly.
        if (doorIn == socketFd) {
          fcntl(doorIn, F_SETFD, 0);  // the door inherits it
        } else {
          dup2(doorIn, socketFd);  // dup2 clears close-on-exec
        }
      }
      if (io == BoardIo::SocketPairFd3) {
        setenv("DOOR_SOCKET_FD", "3", 1);
      }
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's copies must go: while it held a write end, reading the door's output would never
  // reach its end.
  if (doorIn >= 0) {
    close(doorIn);
  }
  if (doorOut >= 0) {
    close(doorOut);
  }
  if (doorErr >= 0) {
    close(doorErr);
  }
  if (listener >= 0) {
    pollfd p{listener, POLLIN, 0};
    // The door has 20 seconds to connect. If it does not, both descriptors stay -1 and WaitFor
    // gives up without polling.
    if (poll(&p, 1, 20000) > 0) {
      readFd_ = writeFd_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(listener);
  }
}

BoardDoor::~BoardDoor() {
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (readFd_ >= 0) {
    close(readFd_);
  }
  if (writeFd_ >= 0 && writeFd_ != readFd_) {
    close(writeFd_);
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
  }
  if (errFd_ >= 0) {
    close(errFd_);
  }
}

const std::string& BoardDoor::Stderr() {
  char buf[4096];
  while (errFd_ >= 0) {
    pollfd p{errFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) {
      break;
    }
    const ssize_t n = read(errFd_, buf, sizeof buf);
    if (n <= 0) {
      break;
    }
    stderr_.append(buf, static_cast<std::size_t>(n));
  }
  return stderr_;
}

void BoardDoor::Drain() {
  char buf[4096];
  while (!closed_ && readFd_ >= 0) {
    pollfd p{readFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      break;
    }
    const ssize_t n = read(readFd_, buf, sizeof buf);
    // A pseudo-terminal master can report the closed slave as a read error rather than as end of
    // file, so both count as closed.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      closed_ = true;
      break;
    }
    std::string_view raw(buf, static_cast<std::size_t>(n));
    raw_.append(raw);
    const std::string data = telnet_ ? WithoutTelnet(pendingTelnet_, raw) : std::string(raw);
    received_ += data;
    screen_.Feed(data);
    if (const std::string replies = screen_.TakeReplies(); !replies.empty()) {
      Type(replies);
    }
  }
}

bool BoardDoor::WaitFor(const std::function<bool()>& done, int limitSeconds) {
  for (;;) {
    // Draining and testing come before the closed check, so a condition met by the door's last
    // bytes still succeeds.
    Drain();
    if (done()) {
      return true;
    }
    if (closed_ || readFd_ < 0) {
      return false;
    }
    pollfd p{readFd_, POLLIN, 0};
    // The limit starts afresh with each piece of output: with 20, a door that sends something
    // every 15 seconds is not cut off.
    if (poll(&p, 1, limitSeconds * 1000) <= 0) {
      return false;
    }
  }
}

bool BoardDoor::ScreenHas(const std::string& text) const {
  for (int row = 1; row <= 25; ++row) {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    if (screen_.Text(row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void BoardDoor::Type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size() && writeFd_ >= 0) {
    const ssize_t n = write(writeFd_, keys.data() + done, keys.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void BoardDoor::HangUp() {
  if (writeFd_ >= 0 && writeFd_ != readFd_) {
    close(writeFd_);
  }
  if (readFd_ >= 0) {
    close(readFd_);
  }
  // With these values later calls to Type and Drain do nothing, and the destructor does not close
  // the descriptors again.
  readFd_ = writeFd_ = -1;
  closed_ = true;
}

int BoardDoor::WaitExit(int limitSeconds) {
  if (status_ != -1) {
    return status_;
  }
  // The condition never holds, so this reads until the door closes or goes quiet; a door blocked
  // on a full buffer could not end otherwise. The wait for the child then gets the same limit
  // again.
  WaitFor([] { return false; }, limitSeconds);
  status_ = WaitChildExit(pid_, limitSeconds);
  return status_;
}

}  // namespace testing_support
