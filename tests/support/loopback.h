#pragma once

// Connected TCP sockets on the loopback, as boards hand them to a door: the caller's own
// connection to the board's listening port, or a board's relay to itself whose listener is
// already closed (Synchronet's socket I/O).

namespace testing_support {

enum class Listener { KeptOpen, Closed };

struct LoopbackPair {
  int door = -1;      // the accepted end, which the door gets
  int far = -1;       // the other end: the caller, or the board's side of the relay
  int listener = -1;  // while kept open
  LoopbackPair() = default;
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
  ~LoopbackPair();
};

/// Connects a pair through a listener on 127.0.0.1 (an unused port), then closes the
/// listener or keeps it. The descriptors are close-on-exec. Throws when the system refuses.
void MakeLoopbackPair(LoopbackPair& pair, Listener listener);

}  // namespace testing_support
