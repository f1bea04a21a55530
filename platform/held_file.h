#pragma once

// A file one process keeps open and locked for as long as it runs: a session's journal. The
// kernel drops the lock when the process ends, however it ends (SIGKILL included), so a held
// file whose lock another process can take belongs to a process that is gone.

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error_code.h"

namespace lintel::platform {

class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  /// Waits for a flush under way, then closes (which drops the lock).
  ~HeldFile();

  /// Opens `path` for reading and appending (created 0644 when missing; a symbolic link or
  /// anything but a regular file is refused) and takes its exclusive lock without waiting. When
  /// another open file holds the lock: error 70 (Permission denied), `why` "held by a running
  /// process". Other failures give the system's reason in `why`.
  static Result<HeldFile> Hold(const std::string& path, std::string& why);
  /// The same file opened as Hold opens it, without its lock: for a file whose holder is known
  /// to be gone although its lock is not let go yet (a process that is still exiting).
  static Result<HeldFile> OpenUnheld(const std::string& path, std::string& why);

  bool open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  /// The whole file, at most `limit` bytes of it.
  Result<std::string> Read(std::size_t limit) const;
  /// Appends in one write.
  Status Append(std::string_view bytes);
  /// Flushes what was written to disk (fdatasync).
  Status Flush();
  /// Starts Flush on a thread of its own, so that it overlaps other flushes of the caller;
  /// FinishFlush waits for it and tells how it went.
  void StartFlush();
  Status FinishFlush();
  /// Empties the file and flushes it.
  Status Clear();
  /// The file's length, and the file cut back to a length it had (what was appended after it
  /// goes).
  Result<std::int64_t> Length() const;
  Status CutTo(std::int64_t length);
  /// The system's reason for the last failure.
  const std::string& why() const { return why_; }

 private:
  HeldFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  static Result<HeldFile> Open(const std::string& path, std::string& why, bool lock);
  Status FailErrno(int code);
  void Close();

  int fd_ = -1;
  std::string path_;
  std::string why_;
  std::thread flusher_;
  int flushErrno_ = 0;  // written by the flusher, read after the join
};

/// The names in directory `dir` that begin with `prefix` and end with `suffix`, in no order.
std::vector<std::string> NamesIn(const std::string& dir, std::string_view prefix,
                                 std::string_view suffix);

}  // namespace lintel::platform
