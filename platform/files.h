#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error_code.h"

namespace lintel::platform {

/// An exclusive advisory lock, held until the object goes away.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) : fd_(fd) {}
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  int fd_ = -1;
};

/// What the last failed operation of a Files object was about, for the error report.
struct FileFailure {
  int code = 0;      // the error code returned, 0 when the last operation succeeded
  std::string path;  // the path on disk
  std::string why;   // "not a regular file (a FIFO)", "larger than 1048576 bytes", ...
  /// "PATH: WHY", or "" when nothing failed.
  std::string Text() const;
};

/// Files in the current directory and at configured paths.
///
/// Relative paths are taken from `baseDir`. A name that does not exist exactly is looked up
/// case-insensitively in its directory, as on DOS, so DOOR.SYS finds door.sys.
/// Every failure is reported as one of the door's error codes; failure() tells which path and
/// why.
///
/// Only regular files are opened: a FIFO, a device or a directory is refused with error 75
/// before anything could block on it (opens never wait). Reads stop at a size limit each.
class Files {
  // A replacement's temporary file, open for writing (fd) until flushed, then renamed over its
  // target; a file rewritten in place has no temporary (inPlace, with the mode to give it).
  struct Staged {
    std::string target;
    std::string temp;
    int fd = -1;
    bool inPlace = false;
    unsigned mode = 0;
    bool clearBits = false;  // the file has set-id, sticky or execute bits to take off
  };

 public:
  explicit Files(std::string baseDir = ".");
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files();

  const std::string& baseDir() const { return baseDir_; }

  /// The path on disk that `path` names: an existing entry (matched case-insensitively where
  /// needed), or the path as given when nothing matches.
  std::string Resolve(std::string_view path) const;

  /// True for a regular file only.
  bool Exists(std::string_view path) const;
  Result<std::int64_t> Length(std::string_view path) const;
  Status Remove(std::string_view path);

  /// What a text file (a configuration, a drop file, a display file) may hold at most.
  static constexpr std::size_t kTextLimit = std::size_t{1} << 20;
  /// What a game file that grows with its players may hold at most.
  static constexpr std::size_t kLargeLimit = std::size_t{256} << 20;

  /// The whole file as bytes. A file larger than `limit`: error 14.
  Result<std::string> ReadAll(std::string_view path, std::size_t limit = kTextLimit) const;
  /// Text lines: a line ends at CR LF or a lone LF; a last line without a break counts; a
  /// Ctrl-Z ends the text.
  Result<std::vector<std::string>> ReadLines(std::string_view path,
                                             std::size_t limit = kTextLimit) const;
  /// The text part of a file's bytes, as ReadLines takes it: up to the first Ctrl-Z.
  static std::string_view TextPart(std::string_view bytes);
  /// The line of `text` that starts at `start`, without its break; `start` moves past the
  /// break. Called while `start < text.size()`, it yields the lines ReadLines gives.
  static std::string_view NextLine(std::string_view text, std::size_t& start);

  /// How a write takes a symbolic link at the path it names. Appends, locks and record writes
  /// take it as OwnOnly does.
  enum class Links {
    /// Followed where only its owner (this user or root) may write the link's directory;
    /// refused (error 75, naming the link) in a directory others may write, where anybody could
    /// have planted it. There a file is opened without following a link and replaced as a
    /// directory entry.
    OwnOnly,
    /// Always followed: a file the board names and keeps a link to (the drop file).
    Followed,
  };

  /// Replaces the file's content (created when missing).
  Status WriteAll(std::string_view path, std::string_view bytes);
  /// Replaces the file so that no reader ever sees it empty or partial: the bytes go to a
  /// temporary file beside it, flushed to disk, which is then renamed over it. The existing
  /// name's case is kept; a symbolic link (as `links` allows) keeps pointing at the file, whose
  /// content is replaced; the file keeps its read and write permissions, never set-id or
  /// execute bits.
  /// Temporary files that a dead process left beside it go. Where the directory may not be
  /// written but the file may, the file is rewritten in place (truncated, written, flushed).
  Status WriteAtomic(std::string_view path, std::string_view bytes, Links links = Links::OwnOnly);
  /// One file of a group replaced together (the group's links as OwnOnly takes them).
  struct Replacement {
    std::string_view path;
    std::string_view bytes;
  };
  /// Replaces each file as WriteAtomic does, in order, with one round of flushes for the
  /// group: all are written, then flushed, then renamed. When one fails before the renames,
  /// none is replaced.
  Status WriteAtomic(std::span<const Replacement> group);

  /// Temporary files made ready for a WriteAtomic to come, so that a writer that must hold a
  /// lock for what it writes only writes, flushes and renames under it: the bytes depend on
  /// the lock, the file beside the target does not. The ones no WriteAtomic took go with this
  /// object.
  class Prepared {
   public:
    Prepared() = default;
    Prepared(Prepared&& other) noexcept : files_(std::move(other.files_)) {}
    Prepared& operator=(Prepared&& other) noexcept;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() { Discard(); }

   private:
    friend class Files;
    void Discard();
    std::vector<std::pair<std::string, Staged>> files_;  // by the path as the caller names it
  };
  /// The temporary files for `paths`, with the checks, permissions and clean-up of stale
  /// temporaries that WriteAtomic does.
  Result<Prepared> Prepare(std::span<const std::string_view> paths);
  /// WriteAtomic(group), with the temporary files `prepared` holds for its paths (taken from
  /// it); a path it holds none for gets its temporary file here.
  Status WriteAtomic(Prepared& prepared, std::span<const Replacement> group);
  /// Each line followed by CR LF.
  static std::string JoinLines(const std::vector<std::string>& lines);

  /// Appends with a single write (created when missing).
  Status Append(std::string_view path, std::string_view bytes);

  /// Fixed-size records, numbered from 1. A record cut short by the end of the file reads as
  /// zero bytes past the end; a record wholly past the end is error 62; record 0 or less, 63.
  Result<std::string> ReadRecord(std::string_view path, std::int64_t recordNumber,
                                 std::size_t size) const;
  Status WriteRecord(std::string_view path, std::int64_t recordNumber, std::string_view bytes);

  /// Files kept open across operations (the activity log): opened for appending, each Write
  /// one system call, closed one by one or all at once.
  Result<int> OpenAppend(std::string_view path);
  Status Write(int handle, std::string_view bytes);
  void Close(int handle);
  void CloseAll();

  /// Takes an exclusive advisory lock on `path` (a lock file, created when missing), waiting
  /// for other holders.
  Result<FileLock> Lock(std::string_view path);

  /// The last operation's failure (code 0 when it succeeded).
  const FileFailure& failure() const { return failure_; }
  /// Makes the failure a reader's refusal of `path`'s content, with its error code, so that
  /// failure() names the file.
  Error Refused(std::string_view path, int code, std::string why = {}) const;

 private:
  std::string Absolute(std::string_view path) const;
  // Opens `path` with `flags` (O_CREAT creates with 0644), refusing what is not a regular file;
  // `size`, when given, gets the open file's length.
  Result<int> OpenRegular(const std::string& path, int flags, std::int64_t* size = nullptr) const;
  // Opens `full` for writing with `flags` added, writes, flushes to disk when asked, closes.
  Status WriteOpened(const std::string& full, int flags, std::string_view bytes, bool flush);
  // The temporary file for `path`, empty and open for writing.
  Result<Staged> OpenTemporary(std::string_view path, Links links);
  // Writes a replacement's bytes: to its temporary file (left open for the flush), or to the
  // file itself when it is rewritten in place (flushed and closed). On failure, the temporary
  // file goes.
  Status Fill(Staged& staged, std::string_view bytes);
  Error Fail(const std::string& path, int code, std::string why = {}) const;
  Error FailErrno(const std::string& path) const;
  void Begin() const { failure_ = {}; }

  mutable FileFailure failure_;

  std::string baseDir_;
  std::map<int, int> open_;  // handle -> file descriptor
  int nextHandle_ = 1;
};

enum class Access { Read, Write, ReadWrite };
/// Why this process may not use `path` as asked (the system's reason), or "" when it may.
std::string AccessProblem(const std::string& path, Access access);

/// `path` as seen from anywhere: a relative one is joined to the current directory.
std::string FromWorkingDir(const std::string& path);

}  // namespace lintel::platform
