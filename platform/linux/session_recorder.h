#pragma once

// --record DIR: every session's caller stream as an asciicast v2 file, named by node, date and
// caller. Only what the door sends is recorded, never what the caller types (passwords).

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lintel::platform {

class SessionRecorder {
 public:
  /// `dir` empty: nothing is recorded.
  explicit SessionRecorder(std::string dir) : dir_(std::move(dir)) {}
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;
  ~SessionRecorder();

  /// The first report that names a node opens the file.
  void Report(const NodeReport& report, const LocalTime& now, double monotonic);
  /// Bytes the caller's line sent; `utf8` when the line sends UTF-8 already, else CP437.
  void Sent(std::string_view bytes, bool utf8, double monotonic);
  /// The file being written; empty before it opened.
  const std::string& path() const { return path_; }
  /// Why no file could be written; empty when none failed.
  const std::string& error() const { return error_; }

  /// The recording's file name for this node, moment and caller.
  static std::string FileName(int node, const LocalTime& when, std::string_view caller);

 private:
  void Write(const std::string& text);

  std::string dir_;
  std::string path_;
  std::string error_;
  int fd_ = -1;
  double start_ = 0;
  std::string partial_;  // the start of a UTF-8 sequence the next send finishes
};

}  // namespace lintel::platform
