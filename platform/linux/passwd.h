#pragma once

// The password and group files' entries, read from /etc/passwd and /etc/group themselves: a
// statically linked program has no name-service modules to ask.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"  // UserName, GroupName

namespace lintel::platform {

struct PasswdEntry {
  std::string name;
  std::string shell;
  std::string gid;  // the primary group's number, as the file has it
};

/// Calls `each` with the colon-separated fields of every line of the account file `path`
/// (/etc/passwd, /etc/group) until it returns true.
void ForEachEntry(const char* path,
                  const std::function<bool(const std::vector<std::string_view>&)>& each);

/// The entry for `uid`; empty fields when there is none.
PasswdEntry ReadPasswdEntry(uid_t uid);

/// True when `uid`'s primary group is `gid`, or /etc/group lists the user as one of its members.
bool InGroup(uid_t uid, gid_t gid);

}  // namespace lintel::platform
