#pragma once

// The caller's character set, applied at the line: the door speaks CP437 throughout, and a
// caller whose terminal takes UTF-8 gets each glyph as its Unicode character and types UTF-8
// that arrives as CP437. Pure: bytes in, bytes out, with the state kept from call to call so
// that a sequence split between two sends or two reads is translated as one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lintel::platform {

enum class Charset {
  Cp437,  // bytes as they are
  Utf8,
  Auto,  // not chosen yet: bytes as they are until the door has asked the terminal
};

/// "cp437", "utf8" or "auto"; nothing for any other word.
std::optional<Charset> ParseCharset(std::string_view name);

/// What the door sends, CP437 text with escape sequences, as UTF-8. Every byte that shows a
/// glyph becomes that glyph's character, the PC's pictures for control codes included; the
/// controls a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR), escape sequences and ANSI music
/// pass unchanged.
class Utf8Encoder {
 public:
  std::string Encode(std::string_view cp437);

 private:
  enum class State { Text, Escape, Csi, Music };
  void Byte(std::uint8_t b, std::string& out);

  State state_ = State::Text;
  bool csiParams_ = false;  // the control sequence being read has parameter bytes
};

/// UTF-8 typed by the caller as CP437 bytes: ASCII as it is, a character the code page shows
/// above 127 as that byte. Characters it lacks, the PC's pictures for control codes (they would
/// act as controls) and malformed sequences are dropped.
class Utf8Decoder {
 public:
  std::string Decode(std::string_view utf8);
  /// One byte in; the CP437 byte once a character is complete.
  std::optional<std::uint8_t> Byte(std::uint8_t b);
  /// A character is begun and not yet complete.
  bool Pending() const { return left_ > 0; }

 private:
  char32_t codePoint_ = 0;
  int left_ = 0;        // continuation bytes still to come
  char32_t least_ = 0;  // below this the sequence was overlong
};

/// Both directions of one caller's line.
class LineCharset {
 public:
  explicit LineCharset(Charset charset = Charset::Cp437) : charset_(charset) {}
  Charset charset() const { return charset_; }
  /// Out and In give the bytes as they are.
  bool PassesThrough() const { return charset_ != Charset::Utf8; }
  /// Changes the setting; what was half translated is forgotten.
  void Set(Charset charset);
  /// Bytes for the caller's terminal.
  std::string Out(std::string_view cp437);
  /// Bytes from the caller's terminal as CP437.
  std::string In(std::string_view received);

 private:
  Charset charset_;
  Utf8Encoder encoder_;
  Utf8Decoder decoder_;
};

}  // namespace lintel::platform
