#include "platform/linux/node_console/server.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/linux/linux_parts.h"
#include "platform/linux/node_console/pty_shell.h"
#include "platform/linux/passwd.h"
#include "platform/linux/poll_one.h"

namespace lintel::platform::node_console {
namespace {

// Connections whose greeting has not come yet; a newer one closes the oldest to make room.
constexpr std::size_t kMaxPending = 4;
// A connection that has not said who it is in this time is closed.
constexpr double kHelloSeconds = 2.0;
constexpr int kListenBacklog = 16;
// What is read from one peer per service, so a peer that keeps sending holds the door no
// longer than one read; and what a watcher may have waiting before it is detached: bytes it
// sent that the node has not read (a paste of a few hundred keys is far below it), and keys the
// door has not taken.
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxKeys = 1024;
constexpr std::size_t kMaxBacklogBytes = 64 * 1024;
// A watcher that takes no output for this long is detached, so the caller never waits on it.
constexpr int kWatcherStallMs = 2000;

// Waits up to stallMs each time the socket is full, so the limit is per wait and not for the whole
// call: a slow peer that keeps taking bytes is not cut off. After false, part of a message may
// already be out, so the stream cannot be carried on.
bool SendAll(int fd, std::string_view bytes, int stallMs) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE could end the
    // process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (PollOne(p, stallMs) <= 0 || (p.revents & POLLOUT) == 0) {
        return false;
      }
    } else if (!(n < 0 && errno == EINTR)) {
      // An interrupted send (EINTR) skips this and is tried again.
      return false;
    }
  }
  return true;
}

// The door's own user and root may watch the node.
bool MayWatch(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return false;
  }
  return cred.uid == geteuid() || cred.uid == 0;
}

// Names the peer by the kernel's record, unlike the `who` text, which is the client's own claim.
std::string PeerName(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return "?";
  }
  const std::string name = UserName(cred.uid);
  return name + ", pid " + std::to_string(cred.pid);
}

// Printable ASCII only: the text comes from the other end of a socket.
std::string Printable(std::string_view text, std::size_t max) {
  // `max` counts bytes, and each byte of a multi-byte UTF-8 character becomes its own '?'.
  std::string out;
  for (unsigned char c : text.substr(0, max)) {
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string ClockText() {
  const time_t t = time(nullptr);
  tm parts{};
  localtime_r(&t, &parts);
  char text[8];
  strftime(text, sizeof text, "%H:%M", &parts);
  return text;
}

}  // namespace

// `screen` and `signals` are kept as references and must outlive the server.
Server::Server(std::string gameDir, const ScreenModel& screen, SignalState& signals)
    : gameDir_(std::move(gameDir)), screen_(screen), signals_(signals) {}

// listenFd_ is set only when Listen succeeded, so the path, device and inode compared below are
// valid whenever they are used.
Server::~Server() {
  Detach();
  for (Peer& p : pending_) {
    close(p.fd);
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    // Removed only while it is still ours: a node that took the number over keeps its socket.
    struct stat st {};
    if (lstat(socketPath_.c_str(), &st) == 0 && st.st_dev == socketDev_ &&
        st.st_ino == socketIno_) {
      unlink(socketPath_.c_str());
    }
  }
}

void Server::Report(const NodeReport& report) {
  report_ = report;
  // error_ is never cleared, so a failed Listen is not tried again with every report. Once the
  // socket is open, a later report with another node number does not move it; it only changes what
  // status queries are told.
  if (report.node > 0 && listenFd_ < 0 && error_.empty()) {
    Listen(report.node);
  }
}

namespace {

// A connect that never waits: a live node answers it or its queue is full; nobody is there when
// it is refused.
bool Answers(const sockaddr_un& addr) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  const bool live = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
                    errno == EAGAIN || errno == EINPROGRESS;
  close(probe);
  return live;
}

}  // namespace

void Server::Listen(int node) {
  const std::string runDir = RunDir(gameDir_);
  const std::string path = SocketPath(gameDir_, node);
  // The messages name the paths in full: the sysop reads them from elsewhere.
  std::string shownRun = runDir;
  std::string shownPath = path;
  if (char* real = realpath(gameDir_.empty() ? "." : gameDir_.c_str(), nullptr)) {
    shownRun = RunDir(real);
    shownPath = SocketPath(real, node);
    std::free(real);
  }
  struct stat game {};
  if (stat(gameDir_.empty() ? "." : gameDir_.c_str(), &game) != 0) {
    error_ = "cannot look at the game directory: " + std::string(std::strerror(errno));
    return;
  }
  // A game directory its group may write is shared by the group: so is the run directory, and
  // it is sticky, so no member can rename or remove another member's socket.
  const bool shared = (game.st_mode & S_IWGRP) != 0;
  const mode_t dirMode = shared ? 01770 : 0700;
  const mode_t sockMode = shared ? 0660 : 0600;
  if (mkdir(runDir.c_str(), dirMode) != 0 && errno != EEXIST) {
    error_ = "cannot create " + shownRun + ": " + std::strerror(errno);
    return;
  }
  struct stat run {};
  if (lstat(runDir.c_str(), &run) != 0) {
    error_ = "cannot look at " + shownRun + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISDIR(run.st_mode)) {
    error_ = shownRun + " is " + std::string(KindOfFile(run.st_mode)) +
             ", not the run directory: remove it (" + RemoveCommand(run.st_mode, shownRun) + ")";
    return;
  }
  if (run.st_uid != geteuid()) {
    // Another member's run directory serves as well, as long as it keeps the members apart.
    const bool fit = shared && (run.st_mode & 07777) == dirMode && run.st_gid == game.st_gid;
    if (!fit) {
      const std::string owner = UserName(run.st_uid);
      const std::string me = UserName(geteuid());
      error_ = shared
                   ? shownRun + " belongs to " + owner +
                         " and is not the group's sticky run directory (mode 1770, group " +
                         GroupName(game.st_gid) + "): as " + owner + " or root, remove it (rm -r " +
                         shownRun + ") or make it so (chgrp " + GroupName(game.st_gid) + " " +
                         shownRun + " && chmod 1770 " + shownRun + ")"
                   : shownRun + " belongs to " + owner + ", not to " + me + ": as " + owner +
                         " or root, remove it (rm -r " + shownRun + ") or give it to " + me +
                         " (chown " + me + " " + shownRun + ")";
      return;
    }
  } else {
    if (shared && run.st_gid != game.st_gid &&
        chown(runDir.c_str(), static_cast<uid_t>(-1), game.st_gid) != 0) {
      error_ = "cannot give " + shownRun + " the game directory's group " + GroupName(game.st_gid) +
               ": " + std::strerror(errno);
      return;
    }
    if ((run.st_mode & 07777) != dirMode && chmod(runDir.c_str(), dirMode) != 0) {
      error_ = "cannot set the mode of " + shownRun + ": " + std::strerror(errno);
      return;
    }
  }

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    error_ = "socket path too long: " + path;
    return;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Only a socket of this user is taken over, and only when no node answers on it.
  struct stat old {};
  if (lstat(path.c_str(), &old) == 0) {
    const std::string kind(KindOfFile(old.st_mode));
    if (!S_ISSOCK(old.st_mode)) {
      error_ = shownPath + " is " + kind + ", not a node's socket: remove it (" +
               RemoveCommand(old.st_mode, shownPath) + "), and node " + std::to_string(node) +
               "'s console opens at its next start";
      return;
    }
    if (Answers(addr)) {
      error_ = "another node " + std::to_string(node) + " answers on " + shownPath +
               " (a socket of " + UserName(old.st_uid) + "): give each node a number of its own";
      return;
    }
    if (old.st_uid != geteuid()) {
      error_ = shownPath + " is a socket of " + UserName(old.st_uid) +
               " that no node answers on; this node does not take it over: remove it (rm " +
               shownPath + ")";
      return;
    }
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::string("cannot make a socket: ") + std::strerror(errno);
    return;
  }
  struct stat st {};
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  const int bindError = errno;
  // What was bound must be this node's own: the run directory lets nobody else replace it.
  if (!bound || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
    error_ = "cannot listen on " + shownPath + ": " +
             (bound ? "it is not this node's socket" : std::strerror(bindError));
    close(fd);
    return;
  }
  auto fail = [&](const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    close(fd);
    unlink(path.c_str());
  };
  if (shared && st.st_gid != game.st_gid &&
      chown(path.c_str(), static_cast<uid_t>(-1), game.st_gid) != 0) {
    fail("cannot give " + shownPath + " the game directory's group " + GroupName(game.st_gid));
    return;
  }
  if (chmod(path.c_str(), sockMode) != 0 || listen(fd, kListenBacklog) != 0) {
    fail("cannot listen on " + shownPath);
    return;
  }
  listenFd_ = fd;
  shared_ = shared;
  gameGid_ = game.st_gid;
  socketPath_ = path;
  socketDev_ = st.st_dev;
  socketIno_ = st.st_ino;
}

// The watcher goes first, so it gets a slot even when `capacity` is short.
void Server::AddPollFds(pollfd* fds, nfds_t& count, nfds_t capacity) const {
  if (watcher_.fd >= 0 && count < capacity) {
    fds[count++] = {watcher_.fd, POLLIN, 0};
  }
  AddNewcomerPollFds(fds, count, capacity);
}

void Server::AddNewcomerPollFds(pollfd* fds, nfds_t& count, nfds_t capacity) const {
  auto add = [&](int fd) {
    if (fd >= 0 && count < capacity) {
      fds[count++] = {fd, POLLIN, 0};
    }
  };
  add(listenFd_);
  for (const Peer& p : pending_) {
    add(p.fd);
  }
}

void Server::Service() {
  if (listenFd_ < 0) {
    return;
  }
  // The watcher first: one that has gone makes room for a newcomer in the same pass.
  if (watcher_.fd >= 0) {
    if (!ReadFrom(watcher_)) {
      Detach();
    }
    TakeFromWatcher();
  }
  ServiceNewcomers();
}

void Server::TakeFromWatcher() {
  bool resized = false;
  while (std::optional<Message> m = watcher_.fd >= 0 ? watcher_.reader.Next() : std::nullopt) {
    if (m->type == Type::Key) {
      if (std::optional<LocalKey> key = DecodeKey(m->payload)) {
        keys_.push_back(*key);
      }
    } else if (m->type == Type::Resize) {
      if (std::optional<TerminalSize> size = DecodeSize(m->payload)) {
        watcher_.hello.rows = size->rows;
        watcher_.hello.cols = size->cols;
        resized = true;
      }
    }
  }
  int waiting = 0;
  if (watcher_.fd >= 0 &&
      (keys_.size() > kMaxKeys ||
       (ioctl(watcher_.fd, FIONREAD, &waiting) == 0 &&
        static_cast<std::size_t>(waiting) + watcher_.reader.Held() > kMaxBacklogBytes))) {
    SendAll(watcher_.fd,
            Encode(Type::Refused,
                   "the console sent more than node " + std::to_string(report_.node) + " takes in"),
            0);
    Detach();
  } else if (resized) {
    renderer_.Invalidate();
    Present(screen_);
  }
}

double Server::HelloDue() const {
  if (pending_.empty()) {
    return -1;
  }
  return std::max(0.0, pending_.front().helloBy - MonotonicSeconds());
}

void Server::ServiceNewcomers() {
  if (listenFd_ < 0) {
    return;
  }
  const double now = MonotonicSeconds();
  while (!pending_.empty() && pending_.front().helloBy <= now) {
    close(pending_.front().fd);  // too slow to say who it is
    pending_.erase(pending_.begin());
  }
  Accept(now);
  for (std::size_t i = 0; i < pending_.size();) {
    Peer& p = pending_[i];
    if (!ReadFrom(p)) {
      close(p.fd);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    std::optional<Message> m = p.reader.Next();
    if (!m) {
      ++i;
      continue;
    }
    Peer peer = std::move(p);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    std::optional<Hello> hello = m->type == Type::Hello ? DecodeHello(m->payload) : std::nullopt;
    if (!hello) {
      close(peer.fd);
      continue;
    }
    peer.hello = *hello;
    Greet(peer);
  }
}

void Server::Accept(double now) {
  // As many as may be pending, so a stream of connections holds the door one pass at most.
  backlogLeft_ = true;  // until an accept finds none waiting
  for (std::size_t taken = 0; taken < kMaxPending; ++taken) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      backlogLeft_ = errno != EAGAIN && errno != EWOULDBLOCK;
      return;
    }
    // The members of a shared game directory's group may ask how the node is; nobody else
    // gets a word.
    const bool mayWatch = MayWatch(fd);
    if (!mayWatch && !(shared_ && PeerInGroup(fd, gameGid_))) {
      close(fd);
      continue;
    }
    if (pending_.size() >= kMaxPending) {
      close(pending_.front().fd);  // the one that has had the longest to say who it is
      pending_.erase(pending_.begin());
    }
    Peer p;
    p.fd = fd;
    p.mayWatch = mayWatch;
    p.helloBy = now + kHelloSeconds;
    pending_.push_back(std::move(p));
  }
}

bool Server::ReadFrom(Peer& peer) {
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = recv(peer.fd, buf, sizeof buf, 0);
    if (n > 0) {
      peer.reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      return !peer.reader.Broken();
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void Server::Greet(Peer& peer) {
  auto refuse = [&peer](const std::string& why) {
    SendAll(peer.fd, Encode(Type::Refused, why), kWatcherStallMs);
    close(peer.fd);
  };
  if (peer.hello.version != kVersion) {
    refuse("this node speaks version " + std::to_string(kVersion) +
           " of the console protocol, not " + std::to_string(peer.hello.version));
    return;
  }
  if (peer.hello.mode == Mode::Status) {
    SendAll(peer.fd, Encode(Type::Accepted, std::string(1, static_cast<char>(kVersion))),
            kWatcherStallMs);
    SendAll(peer.fd, Encode(Type::Status, EncodeStatus(report_)), kWatcherStallMs);
    close(peer.fd);
    return;
  }
  if (!peer.mayWatch) {
    refuse("node " + std::to_string(report_.node) + " runs as " + UserName(geteuid()) +
           "; only that user and root may watch it");
    return;
  }
  if (watcher_.fd >= 0) {
    refuse("node " + std::to_string(report_.node) + " is already watched by " +
           Printable(watcher_.hello.who, 80) + " (" + PeerName(watcher_.fd) + ") since " +
           watcherSince_);
    return;
  }
  if (!SendAll(peer.fd, Encode(Type::Accepted, std::string(1, static_cast<char>(kVersion))),
               kWatcherStallMs)) {
    close(peer.fd);
    return;
  }
  watcher_ = std::move(peer);
  watcherSince_ = ClockText();
  renderer_.Invalidate();
  Present(screen_);   // the whole screen at once, whatever the door is waiting for
  TakeFromWatcher();  // what came with the greeting
}

// Does no harm without a watcher, as in the destructor. Queued keys go too, so none takes effect
// after its sender has left; the fresh Peer also drops any half-received message.
void Server::Detach() {
  if (watcher_.fd >= 0) {
    close(watcher_.fd);
  }
  watcher_ = Peer{};
  keys_.clear();
  lastFromWatcher_ = false;
}

// The origin is noted when a key is taken, not when it arrives, so LastKeyFromWatcher speaks of
// the key being handled.
std::optional<LocalKey> Server::NextKey() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  LocalKey k = keys_.front();
  keys_.pop_front();
  lastFromWatcher_ = true;
  return k;
}

// After false there is no watcher, whether there was none or this call dropped it; callers must
// look at watcher_ again before using it.
bool Server::SendToWatcher(std::string_view bytes) {
  if (watcher_.fd < 0) {
    return false;
  }
  if (!SendAll(watcher_.fd, bytes, kWatcherStallMs)) {
    Detach();
    return false;
  }
  return true;
}

void Server::Present(const ScreenModel& screen) {
  if (watcher_.fd < 0) {
    return;
  }
  // Drawn for the watcher's terminal as the local console is for its own.
  ConsoleSize size;
  // DecodeHello lets zero rows or columns through; the default ConsoleSize is used then.
  if (watcher_.hello.rows > 0 && watcher_.hello.cols > 0) {
    size = {watcher_.hello.rows, watcher_.hello.cols};
  }
  const std::string frame = renderer_.Update(screen, size);
  if (!frame.empty()) {
    SendToWatcher(Encode(Type::Output, frame));
  }
}

void Server::Beep() {
  SendToWatcher(Encode(Type::Output, "\a"));
}

namespace {

// The watcher's terminal as the far side of the shell relay; the node keeps answering others
// (`extra nodes`, a second watcher) meanwhile.
class WatcherTerminal : public RelayTerminal {
 public:
  WatcherTerminal(int fd, MessageReader& reader, Server& server)
      : fd_(fd), reader_(reader), server_(server) {}
  int fd() const override { return fd_; }
  bool Read(std::string& typed) override {
    char buf[kReadChunk];  // one read a turn: the shell's output and the others' turns between
    ssize_t n = 0;
    while ((n = recv(fd_, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
      reader_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || reader_.Broken()) {
      return false;
    }
    while (std::optional<Message> m = reader_.Next()) {
      if (m->type == Type::Input) {
        typed += m->payload;
      } else if (m->type == Type::Resize) {
        size_ = DecodeSize(m->payload);
      }
    }
    return true;
  }
  bool TakeSize(int& rows, int& cols) override {
    if (!size_) {
      return false;
    }
    rows = size_->rows;
    cols = size_->cols;
    size_.reset();
    return true;
  }
  bool Write(std::string_view bytes) override {
    return SendAll(fd_, Encode(Type::Output, bytes), kWatcherStallMs);
  }
  nfds_t SideFds(pollfd* fds, nfds_t capacity) const override {
    nfds_t count = 0;
    server_.AddNewcomerPollFds(fds, count, capacity);
    return count;
  }
  void ServiceSide() override { server_.ServiceNewcomers(); }
  double SideDue() const override { return server_.HelloDue(); }

 private:
  int fd_;
  MessageReader& reader_;
  Server& server_;
  std::optional<TerminalSize> size_;
};

}  // namespace

Status Server::Shell(const std::string& shellPath) {
  if (watcher_.fd < 0) {
    return Error{err::kDeviceUnavailable};
  }
  if (!SendToWatcher(Encode(Type::ShellBegins, {}))) {
    return Error{err::kDeviceUnavailable};
  }
  WatcherTerminal terminal(watcher_.fd, watcher_.reader, *this);
  const Status s = RunPtyShell(shellPath, gameDir_, watcher_.hello.rows, watcher_.hello.cols,
                               terminal, signals_);
  // WatcherTerminal never closes the descriptor, so a watcher that cannot take this message is
  // detached here, after the relay has finished.
  if (watcher_.fd >= 0 && !SendAll(watcher_.fd, Encode(Type::ShellEnds, {}), kWatcherStallMs)) {
    Detach();
  }
  // The shell has written over the watcher's screen, so what the renderer remembers of it no
  // longer holds. Keys queued before the shell are dropped.
  renderer_.Invalidate();
  keys_.clear();
  return s;
}

}  // namespace lintel::platform::node_console
