/*
 * Tells whether a user may write a path and, when not, gives a reason fit to print. A UserIdentity
 * is built either from this process's effective ids or from the account files, and its self flag
 * picks the test in WriteBlocked: the kernel is asked about this process, while for another user
 * the mode bits are worked through here. A refusal comes back as a WriteBlock, which Describe
 * turns into one line; an empty result means that no obstacle was found.
 */
#include "platform/access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/linux/passwd.h"

namespace lintel::platform {

UserIdentity CurrentUser() {
  UserIdentity u;
  u.uid = geteuid();
  u.gid = getegid();
  u.name = UserName(u.uid);
  u.self = true;
  // The effective group goes in first because getgroups may leave it out; the InGroup test below
  // keeps it from being listed twice.
  u.groups.push_back(u.gid);
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> list(static_cast<std::size_t>(n > 0 ? n : 0));
  const int got = n > 0 ? getgroups(n, list.data()) : 0;
  for (int i = 0; i < got; ++i) {
    if (!InGroup(u, list[static_cast<std::size_t>(i)])) {
      u.groups.push_back(list[static_cast<std::size_t>(i)]);
    }
  }
  return u;
}

Result<UserIdentity> LookUpUser(std::string_view name) {
  const std::optional<Account> found = FindUser(name);
  if (!found) {
    return Error{err::kFileNotFound, 0, "no user " + std::string(name) + " on this system"};
  }
  UserIdentity u;
  u.name = found->name;
  u.uid = found->id;
  u.gid = found->group;
  u.groups = GroupsOf(*found);
  return u;
}

std::string GroupNames(const UserIdentity& user) {
  std::string out;
  for (unsigned g : user.groups) {
    out += (out.empty() ? "" : ",") + GroupName(g);
  }
  return out;
}

bool InGroup(const UserIdentity& user, unsigned gid) {
  return std::find(user.groups.begin(), user.groups.end(), gid) != user.groups.end();
}

std::optional<WriteBlock> WriteBlocked(const std::string& path, const UserIdentity& user) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;  // nothing there yet: its directory decides
  }
  WriteBlock block;
  block.path = path;
  block.owner = UserName(st.st_uid) + ":" + GroupName(st.st_gid);
  block.mode = st.st_mode & 07777;
  block.gid = st.st_gid;
  const bool dir = S_ISDIR(st.st_mode);
  if (!dir && !S_ISREG(st.st_mode)) {
    return std::nullopt;  // not a permission question: opening it is refused, naming what it is
  }
  if (user.self) {
    // The kernel knows best for this process: access control lists, read-only mounts.
    const int need = dir ? (W_OK | X_OK) : (R_OK | W_OK);
    // AT_EACCESS tests the effective ids, the ones CurrentUser records; without it the real ids
    // would be tested.
    if (::faccessat(AT_FDCWD, path.c_str(), need, AT_EACCESS) != 0) {
      block.why = errno == EROFS ? kReadOnlyFileSystem : std::strerror(errno);
      return block;
    }
    return std::nullopt;
  }
  struct statvfs fs {};
  // Comes before the root exemption, because a read-only mount stops root too.
  if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
    block.why = kReadOnlyFileSystem;
    return block;
  }
  if (user.uid == 0) {
    return std::nullopt;  // root passes the permission bits
  }
  // The kernel's order: the owner's bits for the owner, else the group's for a member, else
  // the others'.
  unsigned bits = st.st_mode & 07;
  // Exactly one class counts. With mode 0460 the owner gets 4, lacks the write bit of 06 and is
  // blocked, even as a member of the group that has 6.
  if (st.st_uid == user.uid) {
    bits = (st.st_mode >> 6) & 07;
  } else if (InGroup(user, st.st_gid)) {
    bits = (st.st_mode >> 3) & 07;
  }
  const unsigned need = dir ? 03 : 06;  // write and search; read and write
  if ((bits & need) != need) {
    block.why = std::strerror(EACCES);
    return block;
  }
  return std::nullopt;
}

const char* const kReadOnlyFileSystem = "Read-only file system";

std::optional<Ownership> OwnerOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return Ownership{st.st_uid, st.st_gid};
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link exists here, while OwnerOf and
  // WriteBlocked find nothing at it.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Describe(const WriteBlock& block) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", block.mode);
  return block.path + ": " + block.why + " (owner " + block.owner + ", mode " + mode + ")";
}

}  // namespace lintel::platform
