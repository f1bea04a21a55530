#pragma once

// A key from the sysop's keyboard or a watcher's terminal, as the key decoder makes it and
// the platform delivers it.

#include <cstdint>

namespace lintel::platform {

/// The sysop's function keys, delivered as events rather than as characters.
enum class SysopKey { F3, F4, F5, F7, F8, F9, F10, AltX, AltN };

/// Extended-key scan codes, as a PC keyboard reports them after a 0.
namespace scan {
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace scan

/// One key from the local keyboard.
struct LocalKey {
  enum class Kind { Char, Extended, Sysop };
  Kind kind = Kind::Char;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  SysopKey sysop = SysopKey::F3;

  static LocalKey Char(std::uint8_t c) { return {Kind::Char, c, SysopKey::F3}; }
  static LocalKey Extended(std::uint8_t scanCode) {
    return {Kind::Extended, scanCode, SysopKey::F3};
  }
  static LocalKey Sysop(SysopKey k) { return {Kind::Sysop, 0, k}; }
  bool operator==(const LocalKey&) const = default;
};

}  // namespace lintel::platform
