#pragma once

// The escape sequences a caller's terminal sends for its cursor and function keys (and for its
// reports), taken out of the caller's bytes whole so that none of their bytes is typed. Pure:
// the caller gives the time each byte was read, so a lone ESC is told from the start of a
// sequence without a clock of its own.

#include <cstdint>

namespace lintel::platform {

/// Recognises CSI (ESC [, parameter and intermediate bytes, a final byte), SS3 (ESC O and one
/// byte, with the modifier digits older xterms put between) and the Linux console's
/// ESC [ [ and one byte.
class CallerSequences {
 public:
  /// How long after an ESC, or a byte of an unfinished sequence, the next byte may come and
  /// still belong to it.
  static constexpr double kWaitSeconds = 0.5;

  /// False when `b`, read at `now` (seconds), belongs to a sequence (an ESC always does, as far
  /// as anyone can tell when it arrives); true when it is a byte the caller typed.
  bool Typed(std::uint8_t b, double now);

 private:
  enum class State { Ground, Escape, Csi, LinuxFn, Ss3 };

  State state_ = State::Ground;
  int length_ = 0;  // parameter bytes so far
  double lastAt_ = 0;
};

}  // namespace lintel::platform
