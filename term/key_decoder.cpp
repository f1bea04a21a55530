#include "term/key_decoder.h"

namespace lintel::platform {
namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::size_t kMaxParams = 16;  // longer parameter runs are junk; keep swallowing

// The first number of a parameter string such as "15;2" (modifiers are ignored).
int FirstParam(const std::string& params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') {
      break;
    }
    n = n * 10 + (c - '0');
    if (n > 1000) {
      break;
    }
  }
  return n;
}

std::optional<LocalKey> CursorKey(char final) {
  switch (final) {
    case 'A':
      return LocalKey::Extended(scan::kUp);
    case 'B':
      return LocalKey::Extended(scan::kDown);
    case 'C':
      return LocalKey::Extended(scan::kRight);
    case 'D':
      return LocalKey::Extended(scan::kLeft);
    case 'H':
      return LocalKey::Extended(scan::kHome);
    case 'R':  // F3 and F4 as xterm sends them, with or without modifiers
      return LocalKey::Sysop(SysopKey::F3);
    case 'S':
      return LocalKey::Sysop(SysopKey::F4);
    default:
      return std::nullopt;
  }
}

// VT220-style ESC [ n ~ keys.
std::optional<LocalKey> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return LocalKey::Extended(scan::kHome);
    case 2:
      return LocalKey::Extended(scan::kIns);
    case 3:
      return LocalKey::Extended(scan::kDel);
    case 5:
      return LocalKey::Extended(scan::kPgUp);
    case 6:
      return LocalKey::Extended(scan::kPgDn);
    case 13:
      return LocalKey::Sysop(SysopKey::F3);
    case 14:
      return LocalKey::Sysop(SysopKey::F4);
    case 15:
      return LocalKey::Sysop(SysopKey::F5);
    case 18:
      return LocalKey::Sysop(SysopKey::F7);
    case 19:
      return LocalKey::Sysop(SysopKey::F8);
    case 20:
      return LocalKey::Sysop(SysopKey::F9);
    case 21:
      return LocalKey::Sysop(SysopKey::F10);
    default:
      return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (char c : bytes) {
    Byte(static_cast<std::uint8_t>(c));
  }
}

void KeyDecoder::Timeout() {
  if (state_ == State::Escape) {
    Emit(LocalKey::Char(kEsc));
  }
  state_ = State::Ground;
  params_.clear();
}

std::optional<LocalKey> KeyDecoder::Next() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  LocalKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Byte(std::uint8_t b) {
  if (b == '\n' && afterCr_ && state_ == State::Ground) {
    afterCr_ = false;
    return;
  }
  // A carriage return ends up as Enter in every state.
  afterCr_ = b == '\r';
  switch (state_) {
    case State::Ground:
      Ground(b);
      break;
    case State::Escape:
      Escape(b);
      break;
    case State::Csi:
    case State::LinuxFn:
      CsiByte(b);
      break;
    case State::Ss3:
      Ss3Byte(b);
      break;
    case State::Utf8:
      Utf8Byte(b);
      break;
  }
}

void KeyDecoder::Ground(std::uint8_t b) {
  if (b == kEsc) {
    state_ = State::Escape;
  } else if (b == '\r' || b == '\n') {
    Emit(LocalKey::Char(13));
  } else if (b == 8 || b == 127) {
    Emit(LocalKey::Char(8));
  } else if (b == 0) {
    // Ctrl-Space: a 0 would read as the start of an extended key.
  } else if (b < 0x80) {
    Emit(LocalKey::Char(b));
  } else {
    // A lead byte starts a character; stray continuation bytes and invalid lead bytes are
    // dropped.
    utf8_.Byte(b);
    if (utf8_.Pending()) {
      state_ = State::Utf8;
    }
  }
}

void KeyDecoder::Escape(std::uint8_t b) {
  switch (b) {
    case '[':
      params_.clear();
      state_ = State::Csi;
      return;
    case 'O':
      params_.clear();
      state_ = State::Ss3;
      return;
    case 'x':
    case 'X':
      Emit(LocalKey::Sysop(SysopKey::AltX));
      state_ = State::Ground;
      return;
    case 'n':
    case 'N':
      Emit(LocalKey::Sysop(SysopKey::AltN));
      state_ = State::Ground;
      return;
    case kEsc:
      Emit(LocalKey::Char(kEsc));  // the first was the Esc key; the second may start a sequence
      return;
    default:
      break;
  }
  state_ = State::Ground;
  if (b >= 0x20 && b < 0x7F) {
    return;  // another Alt key: not one of ours
  }
  // Esc followed by a control key (Esc then Enter, say): both are keys.
  Emit(LocalKey::Char(kEsc));
  Ground(b);
}

void KeyDecoder::CsiByte(std::uint8_t b) {
  if (state_ == State::LinuxFn) {
    // The Linux console's F1-F5: ESC [ [ A to E.
    state_ = State::Ground;
    if (b == 'C') {
      Emit(LocalKey::Sysop(SysopKey::F3));
    } else if (b == 'D') {
      Emit(LocalKey::Sysop(SysopKey::F4));
    } else if (b == 'E') {
      Emit(LocalKey::Sysop(SysopKey::F5));
    }
    return;
  }
  if (b == '[' && params_.empty()) {
    state_ = State::LinuxFn;
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(b);
    }
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    FinishCsi(static_cast<char>(b));
    return;
  }
  // A control byte breaks the sequence off; the byte itself counts.
  state_ = State::Ground;
  Byte(b);
}

void KeyDecoder::FinishCsi(char final) {
  std::optional<LocalKey> key = final == '~' ? TildeKey(FirstParam(params_)) : CursorKey(final);
  params_.clear();
  if (key) {
    Emit(*key);
  }
}

void KeyDecoder::Ss3Byte(std::uint8_t b) {
  if ((b >= '0' && b <= '9') || b == ';') {  // old xterm puts a modifier here: ESC O 2 R
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(b);
    }
    return;
  }
  state_ = State::Ground;
  params_.clear();
  if (b < 0x20 || b > 0x7E) {
    Byte(b);
    return;
  }
  if (std::optional<LocalKey> key = CursorKey(static_cast<char>(b))) {
    Emit(*key);
  }
}

void KeyDecoder::Utf8Byte(std::uint8_t b) {
  if ((b & 0xC0) != 0x80) {
    utf8_ = {};
    state_ = State::Ground;
    Byte(b);
    return;
  }
  const std::optional<std::uint8_t> c = utf8_.Byte(b);
  if (!utf8_.Pending()) {
    state_ = State::Ground;
  }
  if (c) {
    Emit(LocalKey::Char(*c));
  }
}

}  // namespace lintel::platform
