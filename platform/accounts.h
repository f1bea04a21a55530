#pragma once

// Users and groups as a sysop names them on a command line, read from /etc/passwd and
// /etc/group themselves (a statically linked program has no name-service modules to ask), and
// directories shared by a group the way Debian shares game data: set-group-ID, group-writable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lintel::platform {

/// A user (its uid and primary group) or a group (its gid; `group` the same).
struct Account {
  std::string name;
  unsigned id = 0;
  unsigned group = 0;
};

/// The user with this login name, or this number; none when /etc/passwd has no such user.
std::optional<Account> FindUser(std::string_view nameOrId);
/// The group with this name, or this number; none when /etc/group has no such group.
std::optional<Account> FindGroup(std::string_view nameOrId);
/// A group as people read it and commands take it: its name, or its number.
std::string GroupName(unsigned gid);
/// The groups of `user`: its primary group first, then each group /etc/group lists it in.
std::vector<unsigned> GroupsOf(const Account& user);
/// A user as people read it: the login name, or "uid N" when /etc/passwd has none.
std::string UserName(unsigned uid);
/// This process's effective uid and gid, and whether it is in `gid` (effective or
/// supplementary).
unsigned EffectiveUser();
unsigned EffectiveGroup();
bool InGroup(unsigned gid);

/// Who a shared directory and its files go to: the owner (none: keep it) and the group.
struct Sharing {
  std::optional<unsigned> owner;
  unsigned group = 0;
};

/// Makes the directory `path` the group's: owner and group as `share` says, set-group-ID (so
/// what is made in it takes the group), read, write and search for owner and group, never
/// writable by others. "" when done, or what failed ("chown PATH: Operation not permitted").
std::string ShareDirectory(const std::string& path, const Sharing& share);
/// The same for a regular file in it: owner and group, read and write for both, never writable
/// by others, no set-id or execute bits. A symbolic link or a file of another kind is refused.
std::string ShareFile(const std::string& path, const Sharing& share);

}  // namespace lintel::platform
