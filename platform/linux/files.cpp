#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/linux/file_modes.h"

namespace lintel::platform {

namespace {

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
    if (SameIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

Error ErrnoError() {
  return Error{ErrorCodeFromErrno(errno)};
}

Status WriteFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ErrnoError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// What kind of non-regular entry `st` is, for the error text.
std::string KindOf(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    return "a device";
  }
  if (S_ISDIR(st.st_mode)) {
    return "a directory";
  }
  if (S_ISSOCK(st.st_mode)) {
    return "a socket";
  }
  return "not a file";
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A directory its group may write is shared by that group (extra init leaves a game directory
// so, set-group-ID): a file made in it, or replaced there, is the directory's group's to read
// and write too, and never anybody else's to write. Other directories leave `mode` as it is.
mode_t SharedMode(const std::string& dir, mode_t mode, gid_t* group) {
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || (st.st_mode & S_IWGRP) == 0) {
    return mode;
  }
  *group = st.st_gid;
  return (mode | S_IRGRP | S_IWGRP) & ~static_cast<mode_t>(S_IWOTH);
}

// Whether a user other than this process's could add or replace entries of `dir`: it is
// writable by its group or by all, or it belongs to a user other than this one and root. A link
// found there may have been planted; one in a directory that is not may only be its owner's.
bool OthersMayWrite(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) {
    return true;  // nothing is known of it: nothing in it is trusted
  }
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

// O_NOFOLLOW where a link at `path` may have been planted.
int NoFollowWhereOthersWrite(const std::string& path) {
  return OthersMayWrite(DirectoryOf(path)) ? O_NOFOLLOW : 0;
}

constexpr const char* kPlantedLink =
    "a symbolic link in a directory other users can write: not followed";

// The file a chain of symbolic links ends at (the path itself when it is none); the last
// link's target when it dangles, so a rewrite creates it. With Links::OwnOnly a link in a
// directory others may write ends the walk: `refused` gets its path.
std::string FollowLinks(std::string path, Files::Links links, std::string& refused) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return path;
    }
    if (links == Files::Links::OwnOnly && OthersMayWrite(DirectoryOf(path))) {
      refused = path;
      return path;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      return path;
    }
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : DirectoryOf(path) + target;
  }
  return path;
}

constexpr const char* kTempMark = ".tmp-";

// Removes temporary files of `name` in `dir` (and of the older unnamed form) whose writing
// process is gone.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    return;
  }
  const std::string own = "." + name + kTempMark;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    std::string_view rest;
    if (entry.starts_with(own)) {
      rest = entry.substr(own.size());
    } else if (entry.starts_with(kTempMark)) {
      rest = entry.substr(std::strlen(kTempMark));
    } else {
      continue;
    }
    long pid = 0;
    std::size_t i = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < 1L << 30) {
      pid = pid * 10 + (rest[i] - '0');
      ++i;
    }
    if (i == 0 || i >= rest.size() || rest[i] != '-' || pid <= 0) {
      continue;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      stale.emplace_back(entry);
    }
  }
  ::closedir(d);
  for (const std::string& entry : stale) {
    ::unlink((dir + entry).c_str());
  }
}

// Closes a replacement's temporary file and removes it.
void RemoveTemporary(int& fd, std::string& temp) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
  if (!temp.empty()) {
    ::unlink(temp.c_str());
    temp.clear();
  }
}

}  // namespace

void ShareNewFile(int fd, const std::string& path) {
  struct stat st {};
  gid_t group = static_cast<gid_t>(-1);
  if (::fstat(fd, &st) != 0) {
    return;
  }
  const mode_t mode = SharedMode(DirectoryOf(path), st.st_mode & 0666, &group);
  if (group != static_cast<gid_t>(-1) && group != st.st_gid) {
    (void)::fchown(fd, static_cast<uid_t>(-1), group);  // only a member may; the bits still go
  }
  if (mode != (st.st_mode & 0666) || group != static_cast<gid_t>(-1)) {
    ::fchmod(fd, mode);
  }
}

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

std::string FileFailure::Text() const {
  if (code == 0) {
    return {};
  }
  return why.empty() ? path : path + ": " + why;
}

Files::Files(std::string baseDir) : baseDir_(std::move(baseDir)) {}

Error Files::Fail(const std::string& path, int code, std::string why) const {
  failure_ = FileFailure{code, path, std::move(why)};
  return Error{code};
}

Error Files::Refused(std::string_view path, int code, std::string why) const {
  return Fail(Resolve(path), code, std::move(why));
}

Error Files::FailErrno(const std::string& path) const {
  const int saved = errno;
  return Fail(path, ErrorCodeFromErrno(saved), std::strerror(saved));
}

Result<int> Files::OpenRegular(const std::string& path, int flags, std::int64_t* size) const {
  // O_NONBLOCK: opening a FIFO or a serial device could wait for ever. It stays set: reads and
  // writes of a regular file never wait on it.
  constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if ((flags & O_CREAT) != 0) {
    // Made here or opened as it is: only a file this call made takes a shared directory's
    // group and bits.
    fd = ::open(path.c_str(), flags | O_EXCL | kOpenFlags, 0644);
    if (fd >= 0) {
      ShareNewFile(fd, path);
    } else if (errno == EEXIST) {
      fd = ::open(path.c_str(), flags | kOpenFlags, 0644);
    }
  } else {
    fd = ::open(path.c_str(), flags | kOpenFlags, 0644);
  }
  struct stat st {};
  if (fd < 0) {
    const int saved = errno;
    if ((flags & O_NOFOLLOW) != 0 && saved == ELOOP && ::lstat(path.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      return Fail(path, err::kPathFileAccessError, kPlantedLink);
    }
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return Fail(path, err::kPathFileAccessError, "not a regular file (" + KindOf(st) + ")");
    }
    errno = saved;
    return FailErrno(path);
  }
  if (::fstat(fd, &st) != 0) {
    const Error e = FailErrno(path);
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(path, err::kPathFileAccessError, "not a regular file (" + KindOf(st) + ")");
  }
  if (size != nullptr) {
    *size = static_cast<std::int64_t>(st.st_size);
  }
  return fd;
}

Files::~Files() {
  CloseAll();
}

std::string Files::Absolute(std::string_view path) const {
  if (!path.empty() && path[0] == '/') {
    return std::string(path);
  }
  if (baseDir_.empty() || baseDir_ == ".") {
    return std::string(path);
  }
  return baseDir_ + "/" + std::string(path);
}

std::string Files::Resolve(std::string_view path) const {
  const std::string full = Absolute(path);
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
  // The exact name first, as Resolve looks: only a miss needs the name's case resolved.
  if (const std::string full = Absolute(path); !full.empty() && ::stat(full.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode);
  }
  return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::int64_t> Files::Length(std::string_view path) const {
  Begin();
  const std::string full = Resolve(path);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) {
    return FailErrno(full);
  }
  if (!S_ISREG(st.st_mode)) {
    return Fail(full, err::kPathFileAccessError, "not a regular file (" + KindOf(st) + ")");
  }
  return static_cast<std::int64_t>(st.st_size);
}

Status Files::Remove(std::string_view path) {
  Begin();
  const std::string full = Resolve(path);
  if (::unlink(full.c_str()) != 0) {
    return FailErrno(full);
  }
  return {};
}

Result<std::string> Files::ReadAll(std::string_view path, std::size_t limit) const {
  Begin();
  const std::string full = Resolve(path);
  std::int64_t length = 0;
  Result<int> opened = OpenRegular(full, O_RDONLY, &length);
  if (!opened) {
    return Error{opened.code()};
  }
  const int fd = *opened;
  auto tooLarge = [&] {
    ::close(fd);
    return Fail(full, err::kOutOfStringSpace, "larger than " + std::to_string(limit) + " bytes");
  };
  if (static_cast<std::uint64_t>(length) > limit) {
    return tooLarge();
  }
  // Read straight into the result, with room for one byte more than measured so that the
  // end is found without a second buffer.
  std::string out(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got > limit) {
        return tooLarge();  // grown since it was measured
      }
      out.resize(std::min(limit + 1, got * 2));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const Error e = FailErrno(full);
      ::close(fd);
      return e;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > limit) {
    return tooLarge();
  }
  out.resize(got);
  return out;
}

Result<std::vector<std::string>> Files::ReadLines(std::string_view path, std::size_t limit) const {
  Result<std::string> all = ReadAll(path, limit);
  if (!all) {
    return Error{all.code()};
  }
  std::vector<std::string> lines;
  const std::string_view text = TextPart(*all);
  for (std::size_t start = 0; start < text.size();) {
    lines.emplace_back(NextLine(text, start));
  }
  return lines;
}

std::string_view Files::TextPart(std::string_view bytes) {
  // As DOS text input did, a Ctrl-Z ends the text: DOS programs write it as an end mark, and
  // display files carry their SAUCE record behind it.
  return bytes.substr(0, bytes.find('\x1a'));
}

std::string_view Files::NextLine(std::string_view text, std::size_t& start) {
  const std::size_t nl = text.find('\n', start);
  if (nl == std::string_view::npos) {
    const std::string_view last = text.substr(start);
    start = text.size();
    return last;
  }
  std::size_t end = nl;
  if (end > start && text[end - 1] == '\r') {
    --end;
  }
  const std::string_view line = text.substr(start, end - start);
  start = nl + 1;
  return line;
}

Status Files::WriteOpened(const std::string& full, int flags, std::string_view bytes, bool flush) {
  Result<int> fd = OpenRegular(full, O_WRONLY | flags);
  if (!fd) {
    return Error{fd.code()};
  }
  Status s = WriteFully(*fd, bytes);
  if (s.ok() && flush && ::fsync(*fd) != 0) {
    s = ErrnoError();
  }
  if (::close(*fd) != 0 && s.ok()) {
    s = ErrnoError();
  }
  return s.ok() ? s : Fail(full, s.code());
}

Status Files::WriteAll(std::string_view path, std::string_view bytes) {
  Begin();
  const std::string full = Resolve(path);
  return WriteOpened(full, O_CREAT | O_TRUNC | NoFollowWhereOthersWrite(full), bytes, false);
}

Status Files::WriteAtomic(std::string_view path, std::string_view bytes, Links links) {
  Begin();
  Result<Staged> opened = OpenTemporary(path, links);
  if (!opened) {
    return Error{opened.code()};
  }
  Prepared ready;
  ready.files_.emplace_back(std::string(path), std::move(*opened));
  const Replacement one{path, bytes};
  return WriteAtomic(ready, std::span<const Replacement>(&one, 1));
}

Status Files::WriteAtomic(std::span<const Replacement> group) {
  Prepared none;
  return WriteAtomic(none, group);
}

Status Files::WriteAtomic(Prepared& prepared, std::span<const Replacement> group) {
  Begin();
  std::vector<Staged> staged;
  staged.reserve(group.size());
  // On any failure, no temporary file stays behind; a renamed one has none left.
  struct Cleanup {
    std::vector<Staged>& staged;
    ~Cleanup() {
      for (Staged& st : staged) {
        RemoveTemporary(st.fd, st.temp);
      }
    }
  } cleanup{staged};
  for (const Replacement& r : group) {
    auto ready = std::find_if(prepared.files_.begin(), prepared.files_.end(),
                              [&r](const auto& file) { return file.first == r.path; });
    if (ready != prepared.files_.end()) {
      staged.push_back(std::move(ready->second));
      prepared.files_.erase(ready);
    } else {
      Result<Staged> opened = OpenTemporary(r.path, Links::OwnOnly);
      if (!opened) {
        return Error{opened.code()};
      }
      staged.push_back(std::move(*opened));
    }
    if (Status s = Fill(staged.back(), r.bytes); !s) {
      return Error{s.code()};
    }
  }
  prepared.Discard();
  // Every file is written before any is flushed, so that the flushes find the others' data on
  // its way to the disk already; each is on the disk before any replaces its file.
  for (Staged& st : staged) {
    if (st.fd < 0) {
      continue;  // rewritten in place, flushed
    }
    const bool flushed = ::fsync(st.fd) == 0;
    const int closed = ::close(st.fd);
    st.fd = -1;
    if (!flushed || closed != 0) {
      return FailErrno(st.target);
    }
  }
  for (Staged& st : staged) {
    if (!st.temp.empty() && ::rename(st.temp.c_str(), st.target.c_str()) != 0) {
      return FailErrno(st.target);
    }
    st.temp.clear();
  }
  return {};
}

Result<Files::Prepared> Files::Prepare(std::span<const std::string_view> paths) {
  Begin();
  Prepared out;
  for (std::string_view path : paths) {
    Result<Staged> st = OpenTemporary(path, Links::OwnOnly);
    if (!st) {
      return Error{st.code()};  // the ones made already go with `out`
    }
    out.files_.emplace_back(std::string(path), std::move(*st));
  }
  return out;
}

Files::Prepared& Files::Prepared::operator=(Prepared&& other) noexcept {
  if (this != &other) {
    Discard();
    files_ = std::move(other.files_);
    other.files_.clear();
  }
  return *this;
}

void Files::Prepared::Discard() {
  for (auto& [path, st] : files_) {
    RemoveTemporary(st.fd, st.temp);
  }
  files_.clear();
}

Result<Files::Staged> Files::OpenTemporary(std::string_view path, Links links) {
  Staged out;
  std::string refused;
  out.target = FollowLinks(Resolve(path), links, refused);
  if (!refused.empty()) {
    return Fail(refused, err::kPathFileAccessError, kPlantedLink);
  }
  const std::string& target = out.target;
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    return Fail(target, err::kPathFileAccessError, "not a regular file (" + KindOf(st) + ")");
  }
  // A data file keeps its read and write bits only: never set-id, sticky or execute.
  const std::string dir = DirectoryOf(target);
  gid_t sharedGroup = static_cast<gid_t>(-1);
  const mode_t mode = SharedMode(dir, exists ? (st.st_mode & 0666) : 0644, &sharedGroup);
  const std::string name = target.substr(dir.size());
  RemoveStaleTemporaries(dir, name);

  std::random_device rd;
  std::string temp =
      dir + "." + name + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(rd());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if ((errno == EACCES || errno == EPERM) && exists) {
      // The directory is closed to this process but the file may be open: it is rewritten
      // where it is, as a create-or-truncate would.
      out.inPlace = true;
      out.mode = mode;
      out.clearBits = (st.st_mode & 07111) != 0;
      return out;
    }
    // Named by the file it was to replace: the temporary name means nothing to a sysop.
    const int saved = errno;
    return Fail(target, ErrorCodeFromErrno(saved),
                std::string(std::strerror(saved)) + " (making its replacement beside it)");
  }
  if (!exists && sharedGroup != static_cast<gid_t>(-1)) {
    (void)::fchown(fd, static_cast<uid_t>(-1), sharedGroup);  // only a member may
  }
  if (::fchmod(fd, mode) != 0) {
    const Status s = ErrnoError();
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(target, s.code());
  }
  if (exists && ::geteuid() == 0) {
    // Root rewriting a BBS user's file hands it back to that user.
    (void)::fchown(fd, st.st_uid, st.st_gid);
    ::fchmod(fd, mode);  // a change of owner may clear bits; set them again
  }
  out.temp = std::move(temp);
  out.fd = fd;
  return out;
}

Status Files::Fill(Staged& st, std::string_view bytes) {
  if (st.inPlace) {
    if (st.clearBits) {
      ::chmod(st.target.c_str(), static_cast<mode_t>(st.mode));
    }
    if (Status s =
            WriteOpened(st.target, O_TRUNC | NoFollowWhereOthersWrite(st.target), bytes, true);
        !s) {
      return Error{s.code()};
    }
    return {};
  }
  if (Status s = WriteFully(st.fd, bytes); !s) {
    RemoveTemporary(st.fd, st.temp);
    return Fail(st.target, s.code());
  }
  return {};
}

std::string Files::JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

Status Files::Append(std::string_view path, std::string_view bytes) {
  Begin();
  const std::string full = Resolve(path);
  return WriteOpened(full, O_CREAT | O_APPEND | NoFollowWhereOthersWrite(full), bytes, false);
}

Result<std::string> Files::ReadRecord(std::string_view path, std::int64_t recordNumber,
                                      std::size_t size) const {
  Begin();
  if (recordNumber <= 0) {
    return Error{err::kBadRecordNumber};
  }
  const std::string full = Resolve(path);
  Result<int> opened = OpenRegular(full, O_RDONLY);
  if (!opened) {
    return Error{opened.code()};
  }
  const int fd = *opened;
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
      const Error e = FailErrno(full);
      ::close(fd);
      return e;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done == 0 && size > 0) {
    return Error{err::kInputPastEnd};
  }
  return out;  // a short record keeps zero bytes past the end
}

Status Files::WriteRecord(std::string_view path, std::int64_t recordNumber,
                          std::string_view bytes) {
  Begin();
  if (recordNumber <= 0) {
    return Error{err::kBadRecordNumber};
  }
  const std::string full = Resolve(path);
  Result<int> opened = OpenRegular(full, O_WRONLY | O_CREAT | NoFollowWhereOthersWrite(full));
  if (!opened) {
    return Error{opened.code()};
  }
  const int fd = *opened;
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
      s = ErrnoError();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && s.ok()) {
    s = ErrnoError();
  }
  return s.ok() ? s : Fail(full, s.code());
}

Result<int> Files::OpenAppend(std::string_view path) {
  Begin();
  const std::string full = Resolve(path);
  Result<int> fd =
      OpenRegular(full, O_WRONLY | O_CREAT | O_APPEND | NoFollowWhereOthersWrite(full));
  if (!fd) {
    return Error{fd.code()};
  }
  const int handle = nextHandle_++;
  open_[handle] = *fd;
  return handle;
}

Status Files::Write(int handle, std::string_view bytes) {
  Begin();
  auto it = open_.find(handle);
  if (it == open_.end()) {
    return Error{err::kBadFileNumber};
  }
  return WriteFully(it->second, bytes);
}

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

Result<FileLock> Files::Lock(std::string_view path) {
  Begin();
  const std::string full = Resolve(path);
  Result<int> opened = OpenRegular(full, O_RDWR | O_CREAT | NoFollowWhereOthersWrite(full));
  if (!opened) {
    return Error{opened.code()};
  }
  const int fd = *opened;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const Error e = FailErrno(full);
      ::close(fd);
      return e;
    }
  }
  return FileLock(fd);
}

std::string AccessProblem(const std::string& path, Access access) {
  const int mode = access == Access::Read ? R_OK : access == Access::Write ? W_OK : R_OK | W_OK;
  return ::access(path.c_str(), mode) == 0 ? std::string() : std::strerror(errno);
}

std::string FromWorkingDir(const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return path;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    return path;
  }
  return std::string(cwd) + "/" + path;
}

}  // namespace lintel::platform
