#include "term/caller_sequences.h"

namespace lintel::platform {
namespace {

constexpr std::uint8_t kEsc = 27;
// No key sends more parameter bytes; a longer run is typing, and the rest of it counts.
constexpr int kMaxLength = 16;

bool Printable(std::uint8_t b) {
  return b >= 0x20 && b <= 0x7E;
}

}  // namespace

bool CallerSequences::Typed(std::uint8_t b, double now) {
  if (state_ != State::Ground && now - lastAt_ > kWaitSeconds) {
    state_ = State::Ground;  // a lone ESC, or a sequence that was never finished
  }
  lastAt_ = now;
  switch (state_) {
    case State::Ground:
      if (b == kEsc) {
        state_ = State::Escape;
        return false;
      }
      return true;
    case State::Escape:
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::Csi : State::Ss3;
        length_ = 0;
        return false;
      }
      if (b == kEsc) {
        return false;  // the first was a lone ESC; this one may start a sequence
      }
      // ESC before an ordinary key (Alt with a letter): the key counts, the ESC never does.
      state_ = State::Ground;
      return true;
    case State::Csi:
      if (b == '[' && length_ == 0) {
        state_ = State::LinuxFn;
        return false;
      }
      if (b >= 0x20 && b <= 0x3F) {
        if (++length_ > kMaxLength) {
          state_ = State::Ground;
        }
        return false;
      }
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        return false;
      }
      break;
    case State::Ss3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (++length_ > kMaxLength) {
          state_ = State::Ground;
        }
        return false;
      }
      [[fallthrough]];
    case State::LinuxFn:
      if (Printable(b)) {
        state_ = State::Ground;
        return false;
      }
      break;
  }
  // A control or high byte breaks the sequence off and counts as itself.
  state_ = State::Ground;
  return Typed(b, now);
}

}  // namespace lintel::platform
