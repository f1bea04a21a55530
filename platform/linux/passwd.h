#pragma once

// The password file's entry for a user, read from /etc/passwd itself: a statically linked
// program has no name-service modules to ask.

#include <sys/types.h>

#include <string>

namespace lintel::platform {

struct PasswdEntry {
  std::string name;
  std::string shell;
};

/// The entry for `uid`; empty fields when there is none.
PasswdEntry ReadPasswdEntry(uid_t uid);

/// A user as people read it: the login name, or "uid N" when the file has none.
std::string UserName(uid_t uid);

}  // namespace lintel::platform
