#pragma once

// A number written into an escape sequence in place, without a string of its own.

#include <charconv>
#include <string>

namespace lintel::platform {

/// Appends `n` in decimal.
inline void AppendNumber(std::string& out, int n) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace lintel::platform
