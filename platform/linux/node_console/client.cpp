/*
 * Reaches running nodes through their UNIX-domain sockets to list or watch them, and plays
 * recordings back. Listing and watching take the same path: FullPath names the directory, Blocked
 * looks at what lies at the socket path, Connect opens it and judges who answers, and then a Hello
 * goes out and Receive waits for the reply. Callers test fd first and refusal second, since a
 * refused connection is still open. One MessageReader stays with a connection throughout, because
 * a single read may carry several messages. Watching then runs a poll loop while scoped objects
 * hold the terminal's state and give it back.
 */
#include "platform/linux/node_console/client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/linux/node_console/protocol.h"
#include "platform/linux/passwd.h"
#include "term/asciicast.h"
#include "term/cp437.h"
#include "term/key_decoder.h"

namespace coinfever::companion {
namespace {

namespace nc = lintel::platform::node_console;
using lintel::platform::NodeReport;

// Bounds the connect and, because the send timeout stays on the socket, each later wait to send on
// that connection too.
constexpr int kConnectWaitMs = 2000;
// Counted anew for each Receive: a status query waits once for Accepted and once for Status, so a
// slow node can hold the list for about 6 seconds.
constexpr int kReplyWaitMs = 3000;
// Alternate screen and auto-wrap off, as the local console draws; and the way back.
constexpr std::string_view kTakeSequence = "\x1b[?1049h\x1b[?7l";
// Resets colours, shows the cursor again in case the output hid it, turns auto-wrap on, and leaves
// the alternate screen last, which brings the earlier screen back.
constexpr std::string_view kRestoreSequence = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// The watching terminal: output waits for it as long as it takes.
bool WriteAll(int fd, std::string_view bytes) {
  return lintel::platform::WriteAllWaiting(fd, bytes, -1);
}

// Sends one whole message, carrying on after a short send or an interrupting signal. False means
// the connection failed or the send timeout ran out; part of the message may have left by then.
bool SendMessage(int fd, nc::Type type, std::string_view payload) {
  const std::string m = nc::Encode(type, payload);
  std::string_view rest = m;
  while (!rest.empty()) {
    // Without MSG_NOSIGNAL, a node that has closed its end would kill this program with SIGPIPE;
    // with it, send fails with EPIPE and the caller gets false.
    const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// What Connect leaves behind. With fd below 0, error says why; with fd open and refusal set,
// somebody answered but must not be spoken to; with fd open and refusal empty, the Hello may go
// out. It owns fd and is handed on by reference, as a copy would close the same descriptor again.
struct Connection {
  int fd = -1;
  int error = 0;        // errno of a failed connect
  std::string refusal;  // why this program will not talk to what answered
  std::string who;      // who answered: user and process
  ~Connection() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

// Whether what answered on `path` may be one of the game directory's nodes: it runs as root,
// as this user, as the game directory's owner or, where the directory is shared by its group,
// as a member of that group, and the socket is that user's own. Empty when it may.
std::string Untrusted(const std::string& dir, const std::string& path, int fd, const ucred& cred,
                      const std::string& who) {
  struct stat game {};
  if (stat(dir.empty() ? "." : dir.c_str(), &game) != 0) {
    return "cannot look at " + dir + ": " + std::strerror(errno);
  }
  // The group's write bit decides: a directory of mode 0775 counts as shared, one of mode 0755
  // does not, and then group membership gives no right to answer.
  const bool shared = (game.st_mode & S_IWGRP) != 0;
  // The group is looked up last, and only for a shared directory, since it takes more system calls
  // than comparing user ids.
  const bool trusted = cred.uid == 0 || cred.uid == geteuid() || cred.uid == game.st_uid ||
                       (shared && nc::PeerInGroup(fd, game.st_gid));
  if (!trusted) {
    const std::string owner =
        "the game directory's owner " + lintel::platform::UserName(game.st_uid);
    return path + " is answered by " + who + ", who is " +
           (shared ? "neither " + owner + " nor a member of its group " +
                         lintel::platform::GroupName(game.st_gid)
                   : "not " + owner) +
           ": not a node of this game";
  }
  // Looks at the path again now that the connection stands. lstat does not follow a symbolic link,
  // so a link is reported as one, and a socket file owned by uid 1000 but answered by uid 1001 is
  // turned down.
  struct stat st {};
  const bool found = lstat(path.c_str(), &st) == 0;
  if (!found || !S_ISSOCK(st.st_mode) || st.st_uid != cred.uid) {
    const std::string what = !found ? "is gone"
                             : !S_ISSOCK(st.st_mode)
                                 ? "is " + std::string(nc::KindOfFile(st.st_mode))
                                 : "is a socket of " + lintel::platform::UserName(st.st_uid);
    return path + " " + what + " while " + who + " answers on it: not a node's own socket";
  }
  return "";
}

// Fills `c` instead of returning a result. Each failure up to the connect leaves fd at -1 with
// error set; later trouble leaves fd open and goes into refusal.
void Connect(const std::string& dir, const std::string& path, Connection& c) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must fit with its closing NUL, which the copy below includes, so a path exactly as
  // long as sun_path is already too long.
  if (path.size() >= sizeof addr.sun_path) {
    c.error = ENAMETOOLONG;
    return;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A node whose queue of connections is full keeps a connect waiting: for this long at most.
  const timeval wait{kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
  // The steps stop at the first that fails, so errno belongs to that one. The timeout has to be
  // set before connect to limit it.
  if (c.fd < 0 || setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0 ||
      connect(c.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // Both codes for a connect that ran out of time become EAGAIN, the one callers test for. errno
    // is read before close, which may change it.
    c.error = errno == EINPROGRESS ? EAGAIN : errno;
    if (c.fd >= 0) {
      close(c.fd);
      c.fd = -1;
    }
    return;
  }
  // The kernel fills in these credentials, so the peer cannot claim to be another user.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(c.fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    c.refusal = std::string("cannot tell who answers on ") + path + ": " + std::strerror(errno);
    return;
  }
  // ListNodes cuts this text at " (" to get the bare user name, so that separator has to stay.
  c.who = lintel::platform::UserName(cred.uid) + " (uid " + std::to_string(cred.uid) + ", pid " +
          std::to_string(cred.pid) + ")";
  c.refusal = Untrusted(dir, path, c.fd, cred, c.who);
}

// The game directory named in full, so the paths in messages are; as given when it cannot be.
std::string FullPath(const std::string& dir) {
  std::string full = dir;
  // With a null buffer realpath allocates the result, which is freed here once copied. An empty
  // `dir` means the current directory.
  if (char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr)) {
    full = real;
    std::free(real);
  }
  return full;
}

// What is at a node's socket path instead of a socket, and how to clear it; empty for a socket
// or nothing.
std::string Blocked(const std::string& path, int node) {
  struct stat st {};
  // lstat rather than stat, so a symbolic link counts as blocking even when it points to a socket.
  // A path that cannot be looked at gives an empty answer too, and the connect that follows
  // reports the error.
  if (lstat(path.c_str(), &st) != 0 || S_ISSOCK(st.st_mode)) {
    return "";
  }
  return path + " is " + std::string(nc::KindOfFile(st.st_mode)) + ", not a node's socket: node " +
         std::to_string(node) + "'s console cannot open until it is removed (" +
         nc::RemoveCommand(st.st_mode, path) + ")";
}

// Reads from `fd` into `reader` until a whole message is there or the wait runs out.
std::optional<nc::Message> Receive(int fd, nc::MessageReader& reader, int waitMs) {
  // The whole message within the wait, however the node trickles it.
  timespec start{};
  // The monotonic clock keeps the wait right when the system time is changed.
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Asked before any waiting: Accepted and Status may arrive in one read, and then the second
    // call finds Status in the reader while the socket stays silent.
    if (std::optional<nc::Message> m = reader.Next()) {
      return m;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still come out right: from 10.9 s to 12.1 s is 2000
    // - 800 = 1200 ms.
    const long elapsedMs =
        (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
    pollfd p{fd, POLLIN, 0};
    // Each poll gets only what is left of the wait: after 1200 of 3000 ms it may take 1800 more.
    if (elapsedMs >= waitMs || poll(&p, 1, static_cast<int>(waitMs - elapsedMs)) <= 0) {
      return std::nullopt;
    }
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0 || reader.Broken()) {
      return std::nullopt;
    }
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

// Text from the other end of a socket, printable ASCII only.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text.substr(0, 200)) {
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return out;
}

// A caller's name as it may be shown: every CP437 byte as its glyph, so none acts.
std::string ShownName(std::string_view cp437, std::size_t width) {
  std::string name(cp437.substr(0, width));
  std::string out = lintel::platform::Cp437ToUtf8(name);
  // Padding is counted from the CP437 bytes, one column each, because the UTF-8 text can be longer
  // than it looks. The cut above keeps the name within `width`, so the subtraction cannot wrap
  // around.
  out.append(width - name.size(), ' ');
  return out;
}

// Pads on the left: 7 in a width of 4 gives three spaces and the digit. A number too wide for its
// column is kept whole and pushes the rest along.
std::string Right(int value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Goes into the Hello as the name of who is asking. When the terminal has no name to find, the
// user name stands alone.
std::string WhoAmI(int tty) {
  std::string who = lintel::platform::UserName(getuid());
  char name[64];
  if (ttyname_r(tty, name, sizeof name) == 0) {
    who += " on ";
    who += name;
  }
  return who;
}

}  // namespace

// Asks the nodes one after another and prints only at the end: the table of those that answered,
// then a note for each that did not. A node that fails to answer does not change the result, which
// stays 0.
int ListNodes(const std::string& given, std::ostream& out, std::ostream& err,
              const std::string& me) {
  const std::string dir = FullPath(given);
  const std::string runDir = nc::RunDir(dir);
  struct stat run {};
  if (lstat(runDir.c_str(), &run) == 0 && !S_ISDIR(run.st_mode)) {
    err << me << ": " << runDir << " is " << nc::KindOfFile(run.st_mode)
        << ", not the run directory: no node's console can open until it is removed ("
        << nc::RemoveCommand(run.st_mode, runDir) << ")\n";
    return 1;
  }
  std::error_code ec;
  // Keyed by number, so nodes are asked and listed in numeric order, 2 before 10, whatever order
  // the directory gives.
  std::map<int, std::string> sockets;
  if (std::filesystem::exists(runDir, ec)) {
    for (const auto& entry : std::filesystem::directory_iterator(runDir, ec)) {
      // Other files in the run directory are passed over silently.
      if (std::optional<int> node = nc::NodeOfSocketName(entry.path().filename().string())) {
        sockets[*node] = entry.path().string();
      }
    }
    if (ec) {
      err << me << ": cannot read " << runDir << ": " << ec.message() << "\n";
      return 1;
    }
  }
  struct Running {
    NodeReport report;
    std::string user;
  };
  std::vector<Running> running;
  std::vector<std::string> notes;
  bool unanswered = false;  // something is there that may be a node's and did not answer
  for (const auto& [node, path] : sockets) {
    const std::string label = "node " + std::to_string(node) + ": ";
    if (std::string blocked = Blocked(path, node); !blocked.empty()) {
      unanswered = true;
      notes.push_back(label + blocked);
      continue;
    }
    Connection c;
    Connect(dir, path, c);
    if (c.fd < 0) {
      struct stat st {};
      // A refused connect on a socket file that still exists means nobody listens there. This
      // leaves `unanswered` alone, so a directory holding nothing but stale sockets still reads
      // "No node is running."
      if (c.error == ECONNREFUSED && lstat(path.c_str(), &st) == 0) {
        const std::string owner = lintel::platform::UserName(st.st_uid);
        notes.push_back(label + "stale socket of " + owner + ", no node running (the next node " +
                        std::to_string(node) + " run by " + owner + " replaces it)");
      } else if (c.error == EAGAIN) {
        unanswered = true;
        notes.push_back(label + "the socket is busy: its node takes no more connections now (" +
                        path + "); try again");
      } else {
        notes.push_back(label + std::strerror(c.error));
      }
      continue;
    }
    // From here something did accept the connection. Should every attempt end in a note, the
    // summary says that no node answered, not that none runs.
    unanswered = true;
    if (!c.refusal.empty()) {
      notes.push_back(label + "not asked: " + c.refusal);
      continue;
    }
    nc::Hello hello;
    hello.mode = nc::Mode::Status;
    nc::MessageReader reader;
    std::optional<nc::Message> accepted, status;
    // A failed send leaves both replies empty, which ends in the same note as silence.
    if (SendMessage(c.fd, nc::Type::Hello, nc::EncodeHello(hello))) {
      accepted = Receive(c.fd, reader, kReplyWaitMs);
      if (accepted && accepted->type == nc::Type::Accepted) {
        // The same reader goes on, as it may already hold the Status message.
        status = Receive(c.fd, reader, kReplyWaitMs);
      }
    }
    // A Status payload that does not decode counts as no report, like a missing one.
    std::optional<NodeReport> report = status && status->type == nc::Type::Status
                                           ? nc::DecodeStatus(status->payload)
                                           : std::nullopt;
    if (!report) {
      notes.push_back(label + (accepted && accepted->type == nc::Type::Refused
                                   ? "refused: " + Printable(accepted->payload)
                                   : "a node that does not answer, run by " + c.who));
      continue;
    }
    // Keeps the user name only: "sysop (uid 1000, pid 42)" becomes "sysop".
    running.push_back({*report, c.who.substr(0, c.who.find(" ("))});
  }
  if (running.empty()) {
    out << (unanswered ? "No node answered.\n" : "No node is running.\n");
  } else {
    out << "Node  Caller                     Left  In door  Doing           User\n";
    for (const Running& r : running) {
      const std::string doing(nc::PhaseName(r.report.phase));
      // The phase column is 16 wide: "in chat" has 7 letters and gets 9 spaces, "at the machine"
      // has 14 and gets 2. A longer phrase would still be kept 2 spaces from the user.
      out << Right(r.report.node, 4) << "  " << ShownName(r.report.caller, 25) << " "
          << Right(r.report.minutesLeft, 5) << "  " << Right(r.report.minutesInDoor, 7) << "  "
          << doing << std::string(doing.size() < 14 ? 16 - doing.size() : 2, ' ') << r.user << "\n";
    }
  }
  for (const std::string& note : notes) {
    out << note << "\n";
  }
  return 0;
}

namespace {

// The watching terminal in raw mode for as long as it is watched.
class RawTerminal {
 public:
  RawTerminal(int in, int out) : in_(in), out_(out) {
    // When the settings cannot be read, `have_` stays false and neither the constructor nor the
    // destructor touches them.
    if (tcgetattr(in_, &saved_) == 0) {
      have_ = true;
      termios raw = saved_;
      // Raw mode hands over each key as it is typed, Ctrl-C included, which would otherwise
      // interrupt this program instead of reaching the node.
      cfmakeraw(&raw);
      tcsetattr(in_, TCSADRAIN, &raw);
    }
    Take();
  }
  // Puts the screen back first and the saved input settings second, waiting for written output to
  // drain before the change.
  ~RawTerminal() {
    Give();
    if (have_) {
      tcsetattr(in_, TCSADRAIN, &saved_);
    }
  }
  // A copy would restore the terminal a second time, perhaps while the first is still in use.
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  // Take and Give may be called repeatedly, since `taken_` lets each sequence out once per change.
  // They switch only the screen: raw mode stays on in between, as a shell on the node needs the
  // keys unaltered too.
  void Take() {
    if (!taken_) {
      WriteAll(out_, kTakeSequence);
      taken_ = true;
    }
  }
  void Give() {
    if (taken_) {
      WriteAll(out_, kRestoreSequence);
      taken_ = false;
    }
  }

 private:
  int in_;
  int out_;
  termios saved_{};
  bool have_ = false;
  bool taken_ = false;
};

// SIGWINCH as a descriptor to wait on, for as long as the terminal is watched.
class ResizeSignal {
 public:
  ResizeSignal() {
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    // The signal has to be blocked to be read from the descriptor rather than delivered in the
    // ordinary way. The old mask is kept for the destructor.
    sigprocmask(SIG_BLOCK, &winch, &old_);
    fd_ = signalfd(-1, &winch, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~ResizeSignal() {
    if (fd_ >= 0) {
      close(fd_);
    }
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;
  int fd() const { return fd_; }
  /// Takes the pending signals; true when there was one.
  bool Take() {
    bool any = false;
    signalfd_siginfo info{};
    // The descriptor does not block, so the loop ends when nothing is pending. Several resizes
    // thus lead to one new size being sent.
    while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      any = true;
    }
    return any;
  }

 private:
  int fd_ = -1;
  sigset_t old_{};
};

// Seconds on the monotonic clock, good only for differences, such as the time since the last key.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

// Does all its checks and the handshake while the terminal is still in its ordinary state, so
// their messages need no clean-up. Once Accepted has come, the result is 0 however the watch ends.
int WatchNode(const std::string& given, int node, int in, int out, std::ostream& err,
              const std::string& me) {
  const std::string dir = FullPath(given);
  if (!isatty(in)) {
    err << me << ": watch needs a terminal\n";
    return 1;
  }
  const std::string path = nc::SocketPath(dir, node);
  const std::string label = me + ": node " + std::to_string(node);
  if (std::string blocked = Blocked(path, node); !blocked.empty()) {
    err << label << " cannot be reached: " << blocked << "\n";
    return 1;
  }
  Connection c;
  Connect(dir, path, c);
  if (c.fd < 0) {
    err << label;
    // No socket file, or one nobody listens on, both mean the node is not running; the message
    // tells which it was.
    if (c.error == ECONNREFUSED || c.error == ENOENT) {
      err << " is not running (" << (c.error == ENOENT ? "no " : "stale socket ") << path << ")\n";
    } else if (c.error == EAGAIN) {
      err << "'s socket is busy: the node takes no more connections now; try again\n";
    } else {
      err << " cannot be reached (" << std::strerror(c.error) << ")\n";
    }
    return 1;
  }
  if (!c.refusal.empty()) {
    err << label << " not watched: " << c.refusal << "\n";
    return 1;
  }
  nc::Hello hello;
  hello.mode = nc::Mode::Watch;
  winsize size{};
  // When the size cannot be read, the Hello keeps its defaults of 25 rows and 80 columns.
  if (ioctl(out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
    hello.rows = size.ws_row;
    hello.cols = size.ws_col;
  }
  hello.who = WhoAmI(in);
  nc::MessageReader reader;
  std::optional<nc::Message> reply;
  if (SendMessage(c.fd, nc::Type::Hello, nc::EncodeHello(hello))) {
    reply = Receive(c.fd, reader, kReplyWaitMs);
  }
  if (!reply) {
    err << label << " does not answer (" << path << ", run by " << c.who << ")\n";
    return 1;
  }
  if (reply->type != nc::Type::Accepted) {
    err << label << " refused: "
        << (reply->type == nc::Type::Refused ? Printable(reply->payload) : "no answer") << "\n";
    return 1;
  }
  // Who this terminal is about to belong to, left on it when the watch ends.
  WriteAll(out, "Watching node " + std::to_string(node) + ", run by " + c.who + ".\r\n");

  // Filled inside the block and written after it, when the terminal is back to normal; on the
  // alternate screen the text would vanish with it.
  std::string ending;
  {
    RawTerminal terminal(in, out);
    ResizeSignal resize;
    lintel::platform::KeyDecoder decoder;
    bool shell = false;
    double lastKeyAt = 0;
    for (;;) {
      // Comes before the poll because the read that brought Accepted may also have brought screen
      // output. poll sees only the socket, so waiting first could leave that output unshown.
      while (std::optional<nc::Message> m = reader.Next()) {
        if (m->type == nc::Type::Output) {
          WriteAll(out, m->payload);
        } else if (m->type == nc::Type::ShellBegins) {
          // The shell gets the ordinary screen, and typed bytes are relayed undecoded until
          // ShellEnds.
          terminal.Give();
          shell = true;
        } else if (m->type == nc::Type::ShellEnds) {
          terminal.Take();
          shell = false;
        } else if (m->type == nc::Type::Refused) {
          ending = "Node " + std::to_string(node) +
                   " detached this console: " + Printable(m->payload) + ".";
        }
      }
      if (!ending.empty()) {
        break;
      }
      int timeout = -1;
      // An Escape byte may be the key itself or the start of a longer sequence. While the decoder
      // holds such a beginning, the poll wakes when its wait is over; otherwise it sleeps until
      // something happens.
      if (!shell && decoder.Pending()) {
        const double left = lastKeyAt + lintel::platform::KeyDecoder::kEscapeWaitSeconds - Now();
        // Rounded up, so 0.0301 s becomes 31 ms; rounding down would wake the loop just before the
        // time and make it spin.
        timeout = left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0;
      }
      pollfd fds[3] = {{c.fd, POLLIN, 0}, {in, POLLIN, 0}, {resize.fd(), POLLIN, 0}};
      // Without a signal descriptor the third entry is left out, and watching works without
      // following resizes. After an interrupted poll all revents are still 0, so the loop simply
      // goes round.
      const int ready = poll(fds, resize.fd() >= 0 ? 3 : 2, timeout);
      if (ready < 0 && errno != EINTR) {
        break;
      }
      if (resize.fd() >= 0 && (fds[2].revents & POLLIN) != 0 && resize.Take() &&
          ioctl(out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        SendMessage(c.fd, nc::Type::Resize, nc::EncodeSize({size.ws_row, size.ws_col}));
      }
      // A hang-up or error also leads to recv, which hands over the data still queued before it
      // reports the end.
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[8192];
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          ending = "Node " + std::to_string(node) + "'s session has ended.";
          break;
        }
        reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
        if (reader.Broken()) {
          ending = "Node " + std::to_string(node) + " sent something this program cannot read.";
          break;
        }
      }
      if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buf[1024];
        const ssize_t n = read(in, buf, sizeof buf);
        if (n <= 0) {
          break;  // the watching terminal is gone; the node goes on
        }
        std::string_view typed(buf, static_cast<std::size_t>(n));
        // In a shell everything typed goes to the node, the detach key too, so that key does not
        // detach until the shell ends.
        if (shell) {
          SendMessage(c.fd, nc::Type::Input, typed);
          continue;
        }
        // Keys typed before the detach key still go out and what follows it is dropped: of a, b,
        // Ctrl-], c the node gets a and b. Without the key, npos makes substr take everything.
        const std::size_t detach = typed.find(kDetachKey);
        decoder.Feed(typed.substr(0, detach));
        lastKeyAt = Now();
        while (std::optional<lintel::platform::LocalKey> key = decoder.Next()) {
          SendMessage(c.fd, nc::Type::Key, nc::EncodeKey(*key));
        }
        if (detach != std::string_view::npos) {
          ending = "Detached from node " + std::to_string(node) + ".";
          break;
        }
      }
      // Checked on each pass and not only after a timed-out poll, since node output can keep
      // waking the loop past the deadline.
      if (!shell && decoder.Pending() &&
          Now() >= lastKeyAt + lintel::platform::KeyDecoder::kEscapeWaitSeconds) {
        decoder.Timeout();
        while (std::optional<lintel::platform::LocalKey> key = decoder.Next()) {
          SendMessage(c.fd, nc::Type::Key, nc::EncodeKey(*key));
        }
      }
    }
  }
  // Stays empty when the watching terminal has closed or poll failed, and then nothing is written.
  if (!ending.empty()) {
    WriteAll(out, ending + "\r\n");
  }
  return 0;
}

int ReplayRecording(const std::string& path, double maxPauseSeconds, int out, std::ostream& err,
                    const std::string& me) {
  // Only a regular file, opened without blocking and read up to a limit: a FIFO or a device
  // named by mistake must neither hang the sysop's terminal nor fill the memory.
  const lintel::platform::Files files("");
  lintel::platform::Result<std::string> read =
      files.ReadAll(path, lintel::platform::Files::kLargeLimit);
  if (!read.ok()) {
    const std::string why = files.failure().why;
    err << me << ": cannot open " << path << ": " << (why.empty() ? "unreadable" : why) << "\n";
    return 1;
  }
  const std::string& text = *read;
  const lintel::platform::asciicast::ReadResult cast = lintel::platform::asciicast::Read(text);
  // A cut recording may carry an error text as well, so only an error without `cut` turns the file
  // down.
  if (!cast.error.empty() && !cast.cut) {
    err << me << ": " << path << " is not an asciicast v2 recording: " << cast.error << "\n";
    return 1;
  }
  // A recording cut short (a full disk, a node that died) plays to its last whole event.
  double last = 0;
  for (const lintel::platform::asciicast::Event& e : cast.recording.events) {
    // Only output events are played. Skipped ones leave `last` alone, so the pause runs from one
    // output to the next across them.
    if (e.code != "o") {
      continue;
    }
    // The pause is shortened but `last` takes the recorded time: with outputs at 1, 9 and 10 s and
    // a limit of 2, the waits after the first are 2 s and 1 s. Times that run backwards cause no
    // wait.
    const double pause = std::min(e.time - last, maxPauseSeconds);
    last = e.time;
    if (pause > 0) {
      // Splits the seconds: 1.25 becomes 1 s and 250000000 ns. nanosleep writes what remains back
      // into `ts`, so a signal does not lengthen the pause.
      timespec ts{static_cast<time_t>(pause), static_cast<long>((pause - std::floor(pause)) * 1e9)};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
    }
    // An output that no longer takes bytes ends the replay quietly, with no note about a cut
    // recording.
    if (!WriteAll(out, e.data)) {
      return 0;
    }
  }
  if (cast.cut) {
    err << me << ": " << path << " is cut short after " << cast.recording.events.size()
        << " events; they were played\n";
  }
  return 0;
}

}  // namespace coinfever::companion
