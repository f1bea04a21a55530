#pragma once

// Turns the bytes a terminal sends for keys into local keys. Pure: the caller feeds bytes and
// says when the escape wait has run out, so the ESC-versus-sequence decision is testable
// without a clock.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/charset.h"
#include "term/local_key.h"

namespace lintel::platform {

/// Decodes xterm, VT220 and Linux-console key sequences. Ordinary keys come as one character
/// (Enter as 13, Backspace and Delete-as-rubout as 8, UTF-8 letters as their CP437 byte); the
/// cursor block as extended keys; F3-F5, F7-F10 and Alt-X/Alt-N (ESC prefix) as sysop keys.
/// Sequences it does not know are swallowed whole.
class KeyDecoder {
 public:
  /// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
  static constexpr double kEscapeWaitSeconds = 0.1;

  void Feed(std::string_view bytes);
  /// True while a sequence is incomplete; call Timeout() once kEscapeWaitSeconds pass without
  /// another byte.
  bool Pending() const { return state_ != State::Ground; }
  /// Ends an incomplete sequence: a lone ESC becomes the Esc key, anything longer is dropped.
  void Timeout();
  /// The next decoded key.
  std::optional<LocalKey> Next();
  bool HasKey() const { return !keys_.empty(); }

 private:
  enum class State { Ground, Escape, Csi, LinuxFn, Ss3, Utf8 };

  void Byte(std::uint8_t b);
  void Ground(std::uint8_t b);
  void Escape(std::uint8_t b);
  void CsiByte(std::uint8_t b);
  void Ss3Byte(std::uint8_t b);
  void Utf8Byte(std::uint8_t b);
  void FinishCsi(char final);
  void Emit(LocalKey key) { keys_.push_back(key); }

  State state_ = State::Ground;
  std::string params_;    // parameter bytes of the sequence being read
  Utf8Decoder utf8_;      // the UTF-8 character being assembled
  bool afterCr_ = false;  // a line feed right after a carriage return is the same Enter
  std::deque<LocalKey> keys_;
};

}  // namespace lintel::platform
