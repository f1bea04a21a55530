#pragma once

// The sysop's shell in a session of its own on a new pseudo-terminal, relayed to a terminal the
// door does not own as a controlling terminal (a --console device, a watcher's terminal). The
// shell gets job control, and Ctrl-C reaches only its own foreground job.

#include <poll.h>

#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace lintel::platform {

class SignalState;

/// The far side of the relay.
class RelayTerminal {
 public:
  virtual ~RelayTerminal() = default;
  /// The descriptor to wait on for typed bytes.
  virtual int fd() const = 0;
  /// Appends what was typed; false once the terminal is gone.
  virtual bool Read(std::string& typed) = 0;
  /// False once the terminal is gone.
  virtual bool Write(std::string_view bytes) = 0;
  /// A new size the terminal reported since the last call.
  virtual bool TakeSize(int& rows, int& cols) {
    (void)rows;
    (void)cols;
    return false;
  }
  /// More descriptors the relay waits on for its owner, at most `capacity`; their count.
  virtual nfds_t SideFds(pollfd* fds, nfds_t capacity) const {
    (void)fds;
    (void)capacity;
    return 0;
  }
  /// Runs when one of the side descriptors is ready, or what is due for them is; never blocks.
  virtual void ServiceSide() {}
  /// Seconds until something is due for the side descriptors (0: now); -1 when nothing is.
  virtual double SideDue() const { return -1; }
};

/// The most side descriptors a relay waits on.
inline constexpr nfds_t kMaxRelaySideFds = 8;

/// The line shown before the shell starts.
inline constexpr std::string_view kShellReturnLine =
    "\r\nShell for the sysop: type exit to return to the door.\r\n";

/// Runs `shell -i` in `dir` on a pseudo-terminal of `rows` by `cols` until it ends, the terminal
/// goes (the shell is hung up) or a hang-up signal arrives.
Status RunPtyShell(const std::string& shell, const std::string& dir, int rows, int cols,
                   RelayTerminal& terminal, SignalState& signals);

/// The login shell: $SHELL, the password entry's, or /bin/sh.
std::string LoginShellPath();

}  // namespace lintel::platform
