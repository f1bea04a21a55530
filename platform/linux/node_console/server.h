#pragma once

// The node's side of the node console: a UNIX-domain socket in the game directory's run
// directory, which `extra nodes` asks for the node's status and `extra watch` attaches to as
// the sysop's console. Only the door's own user and root may watch; where the game directory's
// group shares it, the group's members may ask for the status too. With nobody attached the
// server costs nothing: its listening socket sits in the platform's wait, and the screen is
// rendered only for a watcher.

#include <poll.h>
#include <sys/types.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/node_console/protocol.h"
#include "platform/platform.h"
#include "term/console_renderer.h"

namespace lintel::platform {

class SignalState;

namespace node_console {

class Server {
 public:
  /// `screen` is the sysop's screen a watcher is shown.
  Server(std::string gameDir, const ScreenModel& screen, SignalState& signals);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  /// Closes every connection and removes the socket.
  ~Server();

  /// Keeps the session's report; the first one that names a node opens that node's socket.
  void Report(const NodeReport& report);
  /// Why the socket could not be opened; empty when it is open or not yet tried.
  const std::string& error() const { return error_; }
  bool Listening() const { return listenFd_ >= 0; }
  /// The listening socket when it is all there is to wait on (no watcher, no greeting awaited,
  /// no connection left waiting when the last ones were taken in); -1 otherwise.
  int QuietListenFd() const {
    return watcher_.fd < 0 && pending_.empty() && !backlogLeft_ ? listenFd_ : -1;
  }

  /// Adds the descriptors to wait on; `count` is updated, never past `capacity`.
  void AddPollFds(pollfd* fds, nfds_t& count, nfds_t capacity) const;
  /// Takes in new connections, greetings and the watcher's keys, one read from each; never
  /// blocks. A watcher with more waiting than the door takes in is detached.
  void Service();
  /// Seconds until a connection that has not said who it is is closed (0: due); -1 when none
  /// waits, so a node nobody connects to has nothing due.
  double HelloDue() const;
  /// Adds the descriptors of connections still to be answered (the listening socket and the
  /// greetings awaited); `count` is updated, never past `capacity`.
  void AddNewcomerPollFds(pollfd* fds, nfds_t& count, nfds_t capacity) const;
  /// Answers new connections, with the watcher left alone (while its shell runs); never blocks.
  void ServiceNewcomers();

  bool Attached() const { return watcher_.fd >= 0; }
  bool HasKey() const { return !keys_.empty(); }
  std::optional<LocalKey> NextKey();
  /// The last key taken came from the watcher (for where F5's shell goes).
  bool LastKeyFromWatcher() const { return lastFromWatcher_; }
  void NoteLocalKey() { lastFromWatcher_ = false; }

  /// Sends the watcher what changed on the sysop's screen.
  void Present() { Present(screen_); }
  void Beep();
  /// Runs the sysop's shell on the watcher's terminal until it ends or the watcher goes.
  Status Shell(const std::string& shellPath);

 private:
  struct Peer {
    int fd = -1;
    MessageReader reader;
    Hello hello;
    double helloBy = 0;  // monotonic seconds by which its greeting must have come
    bool mayWatch = false;
  };

  void Listen(int node);
  void Accept(double now);
  /// Reads what a peer sent; false when it hung up or broke the protocol.
  bool ReadFrom(Peer& peer);
  void Greet(Peer& peer);
  /// Takes the watcher's whole messages read so far; detaches one with too much waiting.
  void TakeFromWatcher();
  void Detach();
  void Present(const ScreenModel& screen);
  /// Sends to the watcher, dropping it when it will not take the bytes.
  bool SendToWatcher(std::string_view bytes);

  std::string gameDir_;
  const ScreenModel& screen_;
  SignalState& signals_;
  NodeReport report_;
  std::string error_;
  int listenFd_ = -1;
  bool shared_ = false;  // the game directory's group shares it
  gid_t gameGid_ = 0;
  bool backlogLeft_ = false;  // the last Accept stopped with connections still waiting
  std::string socketPath_;
  dev_t socketDev_ = 0;
  ino_t socketIno_ = 0;
  std::vector<Peer> pending_;  // connected, greeting not read yet
  Peer watcher_;
  std::string watcherSince_;
  ConsoleRenderer renderer_;
  std::deque<LocalKey> keys_;
  bool lastFromWatcher_ = false;
};

}  // namespace node_console
}  // namespace lintel::platform
