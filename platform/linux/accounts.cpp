#include "platform/accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/linux/passwd.h"

namespace lintel::platform {

namespace {

std::optional<unsigned> Number(std::string_view text) {
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return n;
}

// The entry of a colon-separated account file whose name (field 0) or number (field 2) is
// `key`: its name, number and field 3 (a user's primary group). A name wins over a number.
std::optional<Account> FindIn(const char* file, std::string_view key, std::size_t fieldCount) {
  const std::optional<unsigned> number = Number(key);
  std::optional<Account> byName;
  std::optional<Account> byNumber;
  ForEachEntry(file, [&](const std::vector<std::string_view>& fields) {
    if (fields.size() != fieldCount) {
      return false;
    }
    const std::optional<unsigned> id = Number(fields[2]);
    const std::optional<unsigned> group = fieldCount == 7 ? Number(fields[3]) : id;
    if (!id || !group) {
      return false;
    }
    Account account{std::string(fields[0]), *id, *group};
    if (fields[0] == key) {
      byName = account;
      return true;
    }
    if (number && *id == *number && !byNumber) {
      byNumber = account;
    }
    return false;
  });
  return byName ? byName : byNumber;
}

std::string Failed(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string Share(const std::string& path, const Sharing& share, bool directory) {
  // A file is looked at before it is opened and compared after, so that nothing but the
  // regular file that was there is opened (a device is never opened) or changed (a link to a
  // file elsewhere, planted by whoever else may write the directory, is refused). The
  // directory itself is the one the command line named, followed like chown follows it.
  struct stat before {};
  if (!directory) {
    if (lstat(path.c_str(), &before) != 0) {
      return Failed("stat", path);
    }
    if (!S_ISREG(before.st_mode)) {
      return path + " is not a regular file";
    }
    if (before.st_nlink > 1) {
      return path + " has other hard links; left as it is";
    }
  }
  const int fd = open(path.c_str(),
                      (directory ? O_DIRECTORY : O_NOFOLLOW | O_NONBLOCK) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Failed("open", path);
  }
  struct stat st {};
  std::string problem;
  const uid_t owner = share.owner ? static_cast<uid_t>(*share.owner) : static_cast<uid_t>(-1);
  if (fstat(fd, &st) != 0) {
    problem = Failed("stat", path);
  } else if (!directory && (st.st_dev != before.st_dev || st.st_ino != before.st_ino)) {
    problem = path + " changed while it was looked at; left as it is";
  } else {
    // A change of owner clears set-id bits, so the mode comes after it.
    const mode_t want = directory ? ((st.st_mode & 0755) | S_ISGID | S_IRWXU | S_IRWXG)
                                  : ((st.st_mode & 0644) | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
    // Nothing is changed that is as it should be, so a member of the group may run init on
    // a directory another member made.
    const bool regroup = (share.owner && st.st_uid != owner) || st.st_gid != share.group;
    if (regroup && fchown(fd, owner, static_cast<gid_t>(share.group)) != 0) {
      problem = Failed("chown", path);
    } else if ((regroup || (st.st_mode & 07777) != want) && fchmod(fd, want) != 0) {
      problem = Failed("chmod", path);
    }
  }
  close(fd);
  return problem;
}

}  // namespace

std::optional<Account> FindUser(std::string_view nameOrId) {
  return FindIn("/etc/passwd", nameOrId, 7);
}

std::optional<Account> FindGroup(std::string_view nameOrId) {
  return FindIn("/etc/group", nameOrId, 4);
}

std::string GroupName(unsigned gid) {
  const std::optional<Account> group = FindGroup(std::to_string(gid));
  return group ? group->name : std::to_string(gid);
}

std::vector<unsigned> GroupsOf(const Account& user) {
  std::vector<unsigned> groups{user.group};
  // name:password:gid:member,member,...
  ForEachEntry("/etc/group", [&](const std::vector<std::string_view>& fields) {
    const std::optional<unsigned> gid = fields.size() == 4 ? Number(fields[2]) : std::nullopt;
    if (!gid || std::find(groups.begin(), groups.end(), *gid) != groups.end()) {
      return false;
    }
    for (std::string_view members = fields[3]; !members.empty();) {
      const std::size_t comma = members.find(',');
      if (members.substr(0, comma) == user.name) {
        groups.push_back(*gid);
        break;
      }
      members = comma == std::string_view::npos ? std::string_view() : members.substr(comma + 1);
    }
    return false;
  });
  return groups;
}

unsigned EffectiveUser() {
  return geteuid();
}

unsigned EffectiveGroup() {
  return getegid();
}

bool InGroup(unsigned gid) {
  if (getegid() == gid) {
    return true;
  }
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(n > 0 ? n : 0));
  const int got = n > 0 ? getgroups(n, groups.data()) : 0;
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) {
      return true;
    }
  }
  return false;
}

std::string ShareDirectory(const std::string& path, const Sharing& share) {
  return Share(path, share, true);
}

std::string ShareFile(const std::string& path, const Sharing& share) {
  return Share(path, share, false);
}

}  // namespace lintel::platform
