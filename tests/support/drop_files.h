#pragma once

// Building drop-file bytes and sessions for the reader and writer tests.

#include <string>
#include <utility>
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

/// The lines of `bytes`, split at LF or CR LF.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t nl = bytes.find('\n', start);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    const std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
    if (end > start && bytes[end - 1] == '\r') {
      --end;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = next;
  }
  return lines;
}

/// `bytes` with the text of some lines (1-based) replaced, each keeping its own line end: a
/// drop file as the door hands it back with only those fields changed.
inline std::string WithLines(const std::string& bytes,
                             const std::vector<std::pair<std::size_t, std::string>>& changes) {
  std::vector<std::string> text;
  std::vector<std::string> ends;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t nl = bytes.find('\n', start);
    const std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    if (end > start && bytes[end - 1] == '\r') {
      --end;
    }
    text.push_back(bytes.substr(start, end - start));
    ends.push_back(bytes.substr(end, next - end));
    start = next;
  }
  for (const auto& [line, replacement] : changes) {
    text.at(line - 1) = replacement;
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i] + ends[i];
  }
  return out;
}

}  // namespace testing_support
