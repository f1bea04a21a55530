#include "term/charset.h"

#include "term/cp437.h"

namespace lintel::platform {
namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kMusicEnd = 14;  // ANSI music ends at Ctrl-N

// The control codes a terminal acts on; the PC shows every other one as a picture.
bool ActsAsControl(std::uint8_t b) {
  switch (b) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<Charset> ParseCharset(std::string_view name) {
  if (name == "cp437") {
    return Charset::Cp437;
  }
  if (name == "utf8") {
    return Charset::Utf8;
  }
  if (name == "auto") {
    return Charset::Auto;
  }
  return std::nullopt;
}

std::string Utf8Encoder::Encode(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (char c : cp437) {
    Byte(static_cast<std::uint8_t>(c), out);
  }
  return out;
}

void Utf8Encoder::Byte(std::uint8_t b, std::string& out) {
  const auto pass = [&] { out += static_cast<char>(b); };
  // Inside a sequence a control code is carried out by the terminal and leaves the sequence
  // going; a byte above 126 breaks it off and is text again.
  if (state_ != State::Text && b >= 0x7F) {
    state_ = State::Text;
  }
  switch (state_) {
    case State::Text:
      if (b == kEsc) {
        state_ = State::Escape;
        pass();
      } else if (ActsAsControl(b)) {
        pass();
      } else {
        AppendUtf8(out, Cp437ToUnicode(b));
      }
      return;
    case State::Escape:
      pass();
      if (b == '[') {
        state_ = State::Csi;
        csiParams_ = false;
      } else if (b >= 0x30) {
        state_ = State::Text;  // a final byte; intermediates (0x20-0x2F) and controls keep going
      }
      return;
    case State::Csi:
      pass();
      if (b == kEsc) {
        state_ = State::Escape;
      } else if (b >= 0x20 && b <= 0x3F) {
        csiParams_ = true;
      } else if (b >= 0x40) {
        // ESC [ M and ESC [ N with nothing between start a tune, which runs to Ctrl-N.
        state_ = !csiParams_ && (b == 'M' || b == 'N') ? State::Music : State::Text;
      }
      return;
    case State::Music:
      if (b == kMusicEnd || (b >= 0x20 && b < 0x7F)) {
        pass();
        if (b == kMusicEnd) {
          state_ = State::Text;
        }
        return;
      }
      // Not a note: the sequence was a line deletion after all.
      state_ = State::Text;
      Byte(b, out);
      return;
  }
}

std::string Utf8Decoder::Decode(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    if (std::optional<std::uint8_t> b = Byte(static_cast<std::uint8_t>(c))) {
      out += static_cast<char>(*b);
    }
  }
  return out;
}

std::optional<std::uint8_t> Utf8Decoder::Byte(std::uint8_t b) {
  if (left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--left_ > 0) {
        return std::nullopt;
      }
      if (codePoint_ < least_) {
        return std::nullopt;
      }
      const std::uint8_t c = UnicodeToCp437(codePoint_);
      return c >= 0x80 ? std::optional<std::uint8_t>(c) : std::nullopt;
    }
    left_ = 0;  // cut short: the byte starts afresh
  }
  if (b < 0x80) {
    return b;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    left_ = 1;
    codePoint_ = b & 0x1F;
    least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    left_ = 2;
    codePoint_ = b & 0x0F;
    least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    left_ = 3;
    codePoint_ = b & 0x07;
    least_ = 0x10000;
  }
  // Stray continuation bytes and bytes that never start a character are dropped.
  return std::nullopt;
}

void LineCharset::Set(Charset charset) {
  charset_ = charset;
  encoder_ = {};
  decoder_ = {};
}

std::string LineCharset::Out(std::string_view cp437) {
  return charset_ == Charset::Utf8 ? encoder_.Encode(cp437) : std::string(cp437);
}

std::string LineCharset::In(std::string_view received) {
  return charset_ == Charset::Utf8 ? decoder_.Decode(received) : std::string(received);
}

}  // namespace lintel::platform
