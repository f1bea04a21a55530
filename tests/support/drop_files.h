#pragma once

// Building drop-file bytes and sessions for the reader and writer tests.

#include <string>
#include <vector>

namespace testing_support {

/// Each line followed by CR LF, as the writers end their lines.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\r\n";
  }
  return out;
}

/// The lines of `bytes`, split at CR LF only (a lone LF stays part of its line).
inline std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace testing_support
