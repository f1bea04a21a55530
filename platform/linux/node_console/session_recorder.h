#pragma once

// --record DIR: every session's caller stream as an asciicast v2 file, named by node, date and
// caller. Only what the door sends is recorded, never what the caller types (passwords).

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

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
  /// What the sysop's log should say of a failure (each failure once); empty when nothing is
  /// to be told.
  std::string TakeNotice() { return std::exchange(notice_, {}); }

  /// The recording's file name for this node, moment and caller.
  static std::string FileName(int node, const LocalTime& when, std::string_view caller);

 private:
  // Appends one whole line (the header, an event). When it cannot be written whole, the file
  // is cut back to the last whole line, so that it stays a valid recording, and closed; a file
  // without its header goes.
  void Write(const std::string& text);

  std::string dir_;
  std::string path_;
  std::string error_;
  std::string notice_;
  int fd_ = -1;
  off_t whole_ = 0;  // the length of the whole lines written
  int events_ = 0;
  double start_ = 0;
  std::string partial_;  // the start of a UTF-8 sequence the next send finishes
};

}  // namespace lintel::platform
