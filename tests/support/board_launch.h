#pragma once

// The real cfever30 started the way a BBS starts a door: its argument pattern and its
// descriptor layout (a pseudo-terminal the door leads, pipes, an inherited socket, or a port
// the board serves for the door to connect to), with the caller's terminal (libvterm) at the
// far end.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/vterm_screen.h"

namespace testing_support {

enum class BoardIo {
  PtyLeader,        // stdin, stdout and stderr on a fresh pty whose session the door leads
  PtyShell,         // the same pty, but a shell leads it and starts the door (a sysop's shell)
  PtyStderrApart,   // stdin and stdout on the pty the door leads, stderr to stderr.txt (a pipe
                    // the board reads, as Synchronet's and Magicka's)
  PtyStderrPipe,    // Synchronet's standard I/O: stdin and stdout on a pty the door leads,
                    // stderr a pipe the board reads (and shows the caller): see Stderr()
  Pipes,            // stdin and stdout on pipes, through /bin/sh -c
  PipesOneForOut,   // stdin on a pipe, stdout and stderr on one pipe (ViSiON/3 without a pty)
  InheritedSocket,  // a socket pair inherited as descriptor kBoardSocketFd
  CallerSocket,     // the caller's TCP connection to the board's port, which still listens,
                    // as kBoardSocketFd (WWIV's %H, Magicka's socket argument)
  RelaySocket,      // a loopback connection whose listener the board closed, as
                    // kBoardSocketFd (Synchronet's socket I/O)
  SocketPairFd3,    // a socket pair as descriptor 3, DOOR_SOCKET_FD=3, 0-2 on /dev/null
                    // (ViSiON/3's SOCKET I/O)
  ConnectBack,      // the board listens on 127.0.0.1; "{port}" in the arguments is its port
  ConnectUnix,      // the board listens on a UNIX-domain socket; "{unix}" is its path
};

/// The descriptor number an inherited socket gets in the door.
inline constexpr int kBoardSocketFd = 5;

/// True for the launches whose stream carries telnet: the caller's own connection.
inline bool CarriesTelnet(BoardIo io) {
  return io == BoardIo::CallerSocket;
}

class BoardDoor {
 public:
  BoardDoor(const std::string& program, const std::string& dir, BoardIo io,
            std::vector<std::string> args);
  ~BoardDoor();
  BoardDoor(const BoardDoor&) = delete;
  BoardDoor& operator=(const BoardDoor&) = delete;

  /// Takes what the door sent until `done` holds; false when the door went quiet or away.
  bool WaitFor(const std::function<bool()>& done, int limitSeconds = 20);
  /// Takes what the door has sent (never blocks).
  void Drain();
  /// Where the door's output arrives: poll it to wait on several processes at once.
  int fd() const { return readFd_; }
  bool ScreenHas(const std::string& text) const;
  void Type(const std::string& keys);
  /// The board ends the call: its side of the caller's stream closes.
  void HangUp();
  /// The exit status, or -1 when the door did not end in time.
  int WaitExit(int limitSeconds = 20);
  const VtermScreen& screen() const { return screen_; }
  /// Everything the door sent, telnet commands removed.
  const std::string& received() const { return received_; }
  /// Everything the door sent, as it came.
  const std::string& raw() const { return raw_; }
  /// What the door wrote to the stderr pipe of BoardIo::PtyStderrPipe so far.
  const std::string& Stderr();

 private:
  pid_t pid_ = -1;
  int readFd_ = -1;   // where the caller reads the door's output
  int writeFd_ = -1;  // where the caller's keys go
  int errFd_ = -1;    // the board's end of the door's stderr pipe
  std::string stderr_;
  bool closed_ = false;
  int status_ = -1;
  bool telnet_ = false;
  std::string pendingTelnet_;
  VtermScreen screen_;
  std::string received_;
  std::string raw_;
  int listenFd_ = -1;  // the board's listener, while the board keeps it open
};

}  // namespace testing_support
