/*
 * Gives the door its file access on POSIX calls, with names matched regardless of case as DOS
 * programs expect. Paths pass through Resolve, which puts them under the base directory and finds
 * the entry really on disk. Most operations open, work and close in one call; OpenAppend instead
 * keeps a descriptor in open_ under a handle until Close, CloseAll or the destructor. Failures
 * come back as the door's error codes, taken from errno right after the failing call.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace lintel::platform {

namespace {

// Call it before anything else that may change errno, close included.
Error FromErrno() {
  return Error{ErrorCodeFromErrno(errno)};
}

// Folds only ASCII A to Z; bytes from 0x80 up must match exactly, whatever the locale.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link with a missing target still counts as present.
  return ::lstat(path.c_str(), &st) == 0;
}

// Finds `name` in `dir` ignoring case; empty when nothing matches.
std::string FindEntry(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) {
    return {};
  }
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // When several entries differ only in case, the first one readdir returns wins, and that order
    // is up to the file system.
    if (SameIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

Status WriteFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return FromErrno();
    }
    // A write may take only part of the data: if 4096 of 10000 bytes went out, the next round
    // starts at byte 4096.
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Opens for writing (created when missing) with `mode` (O_TRUNC or O_APPEND), writes, closes.
Status WriteOpened(const std::string& path, int mode, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FromErrno();
  }
  Status s = WriteFully(fd, bytes);
  // close can report a late write error. It counts only when the writing went well, so the first
  // failure is the one returned.
  if (::close(fd) != 0 && s.ok()) {
    return FromErrno();
  }
  return s;
}

}  // namespace

// Gives up the lock held so far, then takes over the other's descriptor. The -1 left behind keeps
// the other's destructor from closing it, which would release the lock.
FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing releases the flock
  }
}

Files::Files(std::string baseDir) : baseDir_(std::move(baseDir)) {}

Files::~Files() {
  CloseAll();
}

std::string Files::Absolute(std::string_view path) const {
  if (!path.empty() && path[0] == '/') {
    return std::string(path);
  }
  // The path stays relative here, so it follows the process's current directory.
  if (baseDir_.empty() || baseDir_ == ".") {
    return std::string(path);
  }
  return baseDir_ + "/" + std::string(path);
}

std::string Files::Resolve(std::string_view path) const {
  const std::string full = Absolute(path);
  // An exact match wins, so the slower walk below runs only for names that are missing as written.
  if (full.empty() || PathExists(full)) {
    return full;
  }
  // Walk the components, matching each one case-insensitively where the exact one is missing.
  std::string out;
  std::size_t i = 0;
  if (full[0] == '/') {
    out = "/";
    i = 1;
  }
  // For /g/DATA/A.TXT with /g/data/a.txt on disk, "g" is kept, "DATA" becomes "data" and "A.TXT"
  // becomes "a.txt". Empty parts from doubled or trailing slashes are skipped.
  while (i <= full.size()) {
    std::size_t j = full.find('/', i);
    if (j == std::string::npos) {
      j = full.size();
    }
    const std::string_view part(full.data() + i, j - i);
    if (!part.empty()) {
      std::string candidate = out;
      if (!candidate.empty() && candidate.back() != '/') {
        candidate += '/';
      }
      std::string exact = candidate + std::string(part);
      if (!PathExists(exact) && part != "." && part != "..") {
        const std::string dir = candidate.empty() ? "." : candidate;
        const std::string match = FindEntry(dir, part);
        // One component without a match gives back the path as it was asked for, so the caller's
        // own system call decides what happens.
        if (match.empty()) {
          return full;
        }
        exact = candidate + match;
      }
      out = exact;
    }
    i = j + 1;
  }
  return out;
}

bool Files::Exists(std::string_view path) const {
  struct stat st {};
  // Follows links and accepts regular files only: a directory of that name gives false.
  return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::int64_t> Files::Length(std::string_view path) const {
  struct stat st {};
  if (::stat(Resolve(path).c_str(), &st) != 0) {
    return FromErrno();
  }
  return static_cast<std::int64_t>(st.st_size);
}

Status Files::Remove(std::string_view path) {
  if (::unlink(Resolve(path).c_str()) != 0) {
    return FromErrno();
  }
  return {};
}

Result<std::string> Files::ReadAll(std::string_view path) const {
  const int fd = ::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return FromErrno();
  }
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      // Saved before close, which could overwrite errno.
      const Error e = FromErrno();
      ::close(fd);
      return e;
    }
    if (n == 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::vector<std::string>> Files::ReadLines(std::string_view path) const {
  Result<std::string> all = ReadAll(path);
  if (!all) {
    return Error{all.code()};
  }
  std::vector<std::string> lines;
  std::string& s = *all;
  // As DOS text input did, a Ctrl-Z ends the text: DOS programs write it as an end mark, and
  // display files carry their SAUCE record behind it.
  const std::size_t eof = s.find('\x1a');
  if (eof != std::string::npos) {
    s.resize(eof);
  }
  std::size_t start = 0;
  // A newline at the end adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b",
  // while an empty text gives no lines.
  while (start < s.size()) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(s.substr(start));
      break;
    }
    std::size_t end = nl;
    if (end > start && s[end - 1] == '\r') {
      --end;
    }
    lines.push_back(s.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

// Truncates the file before writing, so a failure part way leaves it short; WriteAtomic keeps the
// old content in that case.
Status Files::WriteAll(std::string_view path, std::string_view bytes) {
  return WriteOpened(Resolve(path), O_TRUNC, bytes);
}

// Writes a temporary file and renames it over the target, so a reader opening the path finds
// either the old content or the new, not a mix.
Status Files::WriteAtomic(std::string_view path, std::string_view bytes) {
  const std::string target = Resolve(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::random_device rd;
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems. O_EXCL below makes a name clash fail instead of overwriting another writer's file.
  const std::string temp = dir + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FromErrno();
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);  // keep the file's permissions
  }
  Status s = WriteFully(fd, bytes);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (s.ok() && ::fsync(fd) != 0) {
    s = FromErrno();
  }
  if (::close(fd) != 0 && s.ok()) {
    s = FromErrno();
  }
  if (s.ok() && ::rename(temp.c_str(), target.c_str()) != 0) {
    s = FromErrno();
  }
  if (!s.ok()) {
    ::unlink(temp.c_str());
  }
  return s;
}

// Ends every line with CR LF, the last one too, so ReadLines splits the result back into the same
// lines as long as they hold no line ends or Ctrl-Z.
std::string Files::JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

Status Files::Append(std::string_view path, std::string_view bytes) {
  return WriteOpened(Resolve(path), O_APPEND, bytes);
}

Result<std::string> Files::ReadRecord(std::string_view path, std::int64_t recordNumber,
                                      std::size_t size) const {
  // Records count from 1: record 3 of 128 bytes starts at offset 256.
  if (recordNumber <= 0) {
    return Error{err::kBadRecordNumber};
  }
  const int fd = ::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return FromErrno();
  }
  std::string out(size, '\0');
  const off_t offset = static_cast<off_t>((recordNumber - 1) * static_cast<std::int64_t>(size));
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, out.data() + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const Error e = FromErrno();
      ::close(fd);
      return e;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Not one byte there means the record lies past the end.
  if (done == 0 && size > 0) {
    return Error{err::kInputPastEnd};
  }
  return out;  // a short record keeps zero bytes past the end
}

Status Files::WriteRecord(std::string_view path, std::int64_t recordNumber,
                          std::string_view bytes) {
  if (recordNumber <= 0) {
    return Error{err::kBadRecordNumber};
  }
  const int fd = ::open(Resolve(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FromErrno();
  }
  // The length of bytes is the record size, so each write to a file must pass full records of the
  // same length. Other records stay as they are, and a gap before a record written past the end
  // reads as zeros.
  const off_t offset =
      static_cast<off_t>((recordNumber - 1) * static_cast<std::int64_t>(bytes.size()));
  std::size_t done = 0;
  Status s;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      s = FromErrno();
      // Leaves the loop instead of returning, so the descriptor is still closed.
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && s.ok()) {
    return FromErrno();
  }
  return s;
}

Result<int> Files::OpenAppend(std::string_view path) {
  const int fd = ::open(Resolve(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FromErrno();
  }
  // Handles are the class's own numbers, not descriptors, and Close does not free them for reuse.
  // A stale handle therefore gets kBadFileNumber from Write instead of reaching another file.
  const int handle = nextHandle_++;
  open_[handle] = fd;
  return handle;
}

Status Files::Write(int handle, std::string_view bytes) {
  auto it = open_.find(handle);
  if (it == open_.end()) {
    return Error{err::kBadFileNumber};
  }
  return WriteFully(it->second, bytes);
}

// An unknown or already closed handle is ignored.
void Files::Close(int handle) {
  auto it = open_.find(handle);
  if (it != open_.end()) {
    ::close(it->second);
    open_.erase(it);
  }
}

void Files::CloseAll() {
  for (auto& [handle, fd] : open_) {
    ::close(fd);
  }
  open_.clear();
}

// Waits without limit until the lock is free, creating the file if needed and leaving its content
// alone. The lock belongs to this one open, so a second Lock on the same file waits even within
// this process. O_CLOEXEC keeps programs started meanwhile from holding it on.
Result<FileLock> Files::Lock(std::string_view path) {
  const int fd = ::open(Resolve(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FromErrno();
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const Error e = FromErrno();
      ::close(fd);
      return e;
    }
  }
  return FileLock(fd);
}

}  // namespace lintel::platform
