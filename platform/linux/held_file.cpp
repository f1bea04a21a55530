/*
 * Keeps one regular file open for appending, under an exclusive flock if asked, and lists
 * directory entries by prefix and suffix. Both ways of opening meet in Open, which gives the
 * descriptor to a HeldFile; closing that releases the lock. Data can be synced in the calling
 * thread or by a background thread, whose result is collected by FinishFlush. That thread uses the
 * object's own fields, so moving, closing and truncating join it first.
 */
#include "platform/held_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_modes.h"

namespace lintel::platform {

HeldFile::HeldFile(HeldFile&& other) noexcept {
  *this = std::move(other);
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Close();
    if (other.flusher_.joinable()) {
      other.flusher_.join();  // its thread works on `other`
    }
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    why_ = std::move(other.why_);
    flushErrno_ = other.flushErrno_;
    other.fd_ = -1;
  }
  return *this;
}

HeldFile::~HeldFile() {
  Close();
}

void HeldFile::Close() {
  if (flusher_.joinable()) {
    flusher_.join();
  }
  if (fd_ >= 0) {
    ::close(fd_);  // closing releases the flock
    fd_ = -1;
  }
}

Result<HeldFile> HeldFile::Hold(const std::string& path, std::string& why) {
  return Open(path, why, true);
}

Result<HeldFile> HeldFile::OpenUnheld(const std::string& path, std::string& why) {
  return Open(path, why, false);
}

Result<HeldFile> HeldFile::Open(const std::string& path, std::string& why, bool lock) {
  // O_CLOEXEC: a program the door runs must not keep the lock after the door is gone.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int e = errno;
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
    why = e == ELOOP ? "a symbolic link" : std::strerror(e);
    return Error{ErrorCodeFromErrno(e), e};
  }
  struct stat st {};
  // Checked on the open descriptor, not the path, so the file examined is the one that will be
  // used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "not a regular file";
    return Error{err::kPathFileAccessError};
  }
  ShareNewFile(fd, path);  // another user of a shared game directory may run this node next
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting; only an
  // interrupted call is retried.
  while (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EINTR) {
      continue;
    }
    ::close(fd);
    why = e == EWOULDBLOCK ? "held by a running process" : std::strerror(e);
    return Error{err::kPermissionDenied, e};
  }
  return HeldFile(fd, path);
}

Status HeldFile::FailErrno(int code) {
  why_ = std::strerror(code);
  return Error{ErrorCodeFromErrno(code), code};
}

Result<std::string> HeldFile::Read(std::size_t limit) const {
  std::string out;
  char block[4096];
  // pread takes its own offset and leaves the file position alone. Whole blocks are gathered and
  // the excess cut afterwards: with limit 5000 and a 10000-byte file, two reads give 8192 bytes,
  // trimmed to 5000.
  for (off_t at = 0; out.size() < limit;) {
    const ssize_t n = ::pread(fd_, block, sizeof block, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int e = errno;
      return Error{ErrorCodeFromErrno(e), e};
    }
    if (n == 0) {
      break;
    }
    out.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  if (out.size() > limit) {
    out.resize(limit);
  }
  return out;
}

Status HeldFile::Append(std::string_view bytes) {
  // A write may take only part of the bytes, so the rest goes round again; O_APPEND puts each
  // piece at the current end, also after a truncation.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A write of 0 bytes sets no errno and would loop forever, so it counts as a full disk.
      return FailErrno(n < 0 ? errno : ENOSPC);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status HeldFile::Flush() {
  if (::fdatasync(fd_) != 0) {
    return FailErrno(errno);
  }
  return {};
}

void HeldFile::StartFlush() {
  if (flusher_.joinable()) {
    flusher_.join();
  }
  flushErrno_ = 0;
  // The thread takes no signal: the door's handlers and waits expect them on its own thread.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so signals are blocked before it starts and
  // the caller's mask is put back after.
  pthread_sigmask(SIG_BLOCK, &all, &old);
  flusher_ = std::thread([this] { flushErrno_ = ::fdatasync(fd_) == 0 ? 0 : errno; });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Status HeldFile::FinishFlush() {
  // No flush pending counts as success, so a second call in a row returns no error.
  if (!flusher_.joinable()) {
    return {};
  }
  flusher_.join();
  if (flushErrno_ != 0) {
    return FailErrno(flushErrno_);
  }
  return {};
}

Status HeldFile::Clear() {
  // If the pending flush failed, its error is returned and the file keeps its contents.
  if (Status s = FinishFlush(); !s) {
    return s;
  }
  if (::ftruncate(fd_, 0) != 0) {
    return FailErrno(errno);
  }
  return Flush();
}

Result<std::int64_t> HeldFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int e = errno;
    return Error{ErrorCodeFromErrno(e), e};
  }
  return static_cast<std::int64_t>(st.st_size);
}

// Unlike Clear, this does not sync the new length; that takes a later flush.
Status HeldFile::CutTo(std::int64_t length) {
  if (Status s = FinishFlush(); !s) {
    return s;
  }
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    return FailErrno(errno);
  }
  return {};
}

std::vector<std::string> NamesIn(const std::string& dir, std::string_view prefix,
                                 std::string_view suffix) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    // The length test stops prefix and suffix from sharing characters: "abc" is refused for "ab"
    // and "bc", since 3 < 4.
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
        name.ends_with(suffix)) {
      names.emplace_back(name);
    }
  }
  ::closedir(d);
  return names;
}

}  // namespace lintel::platform
