#pragma once

// Whether a user may write a path, worked out from the path's owner and mode the way the
// kernel does, so that a check can be made for a user the process is not (root checking for
// the board's user) without switching to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"
#include "platform/error_code.h"

namespace lintel::platform {

/// A user as a permission check sees one.
struct UserIdentity {
  std::string name;  // the login name, or "uid N" when the system has none for it
  unsigned uid = 0;
  unsigned gid = 0;
  std::vector<unsigned> groups;  // every group the user is in, the primary one included
  /// The process itself: the kernel is asked too (access control lists, read-only mounts).
  bool self = false;
};

/// The user this process runs as (its effective ids and groups).
UserIdentity CurrentUser();
/// The user named `name` (a login name or a number), with its groups from the group database;
/// error 53 with a detail when there is no such user.
Result<UserIdentity> LookUpUser(std::string_view name);

/// The groups of `user` by name, joined with commas.
std::string GroupNames(const UserIdentity& user);
/// Whether `user` is in group `gid`.
bool InGroup(const UserIdentity& user, unsigned gid);

/// Why a path may not be written, with what the sysop needs to change it.
struct WriteBlock {
  std::string path;
  std::string why;    // "Permission denied", "Read-only file system", "not a directory"
  std::string owner;  // "root:root"
  unsigned mode = 0;  // the permission bits (07777)
  unsigned gid = 0;   // the path's group
};

/// What stops `user` from writing the existing entry `path`: a directory needs write and
/// search permission (to create and replace the files in it), a file read and write
/// permission. Nothing when it may, when `path` does not exist or is neither (opening a FIFO or
/// a device is refused on its own terms).
std::optional<WriteBlock> WriteBlocked(const std::string& path, const UserIdentity& user);

/// Who owns a path.
struct Ownership {
  unsigned uid = 0;
  unsigned gid = 0;
};
/// The owner and group of `path`; nothing when there is none.
std::optional<Ownership> OwnerOf(const std::string& path);

/// WriteBlock::why for a path on a file system mounted read-only.
extern const char* const kReadOnlyFileSystem;

/// Whether anything (a file, a directory, a link) is at `path`.
bool Exists(const std::string& path);

/// "path: why (owner root:root, mode 0755)".
std::string Describe(const WriteBlock& block);

}  // namespace lintel::platform
