#pragma once

// Code page 437, the PC's character set, as Unicode: how a screen byte is shown on a UTF-8
// terminal and how a key typed there becomes a byte again.

#include <cstdint>
#include <string>
#include <string_view>

namespace lintel::platform {

/// The glyph the PC shows for `byte`. Control codes 1-31 and 127 are the PC's picture glyphs
/// (1 is U+263A, 27 is U+2190), 0 is blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

/// The CP437 byte whose glyph is `codePoint`, or 0 when the code page has none.
std::uint8_t UnicodeToCp437(char32_t codePoint);

/// Appends `codePoint` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

/// CP437 bytes as UTF-8 text, every byte as its glyph (control codes included).
std::string Cp437ToUtf8(std::string_view bytes);

/// Caller text made safe for a terminal, a log or a file: control codes 0-31 and 127 become
/// '?'; bytes 128 and up are glyphs and stay.
std::string ControlsReplaced(std::string_view text);

/// Text as a log line may hold it, readable in any terminal: control and non-ASCII bytes, and
/// the backslash, as \xNN.
std::string Printable(std::string_view text);

}  // namespace lintel::platform
