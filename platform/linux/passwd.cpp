/*
 * Answers who a uid is and whether it belongs to a group by reading the account files as text. One
 * reader splits each line into fields and hands them to a callback, which ends the walk by
 * returning true. The fields are views into the reader's own buffer, so the lookups copy what they
 * keep. Nothing is cached between calls.
 */
#include "platform/linux/passwd.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string_view>
#include <vector>

namespace lintel::platform {

void ForEachEntry(const char* path,
                  const std::function<bool(const std::vector<std::string_view>&)>& each) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  std::string text;
  char buf[4096];
  ssize_t n = 0;
  // Stops once 1 MiB is held; entries beyond that are not found. A read error ends the text like
  // the end of the file.
  while (text.size() < (1u << 20) && (n = read(fd, buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  std::size_t at = 0;
  std::vector<std::string_view> fields;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    fields.clear();
    for (std::size_t colon; (colon = line.find(':')) != std::string_view::npos;) {
      fields.push_back(line.substr(0, colon));
      line.remove_prefix(colon + 1);
    }
    // The rest after the last colon is a field even when empty, so a group without members still
    // has four.
    fields.push_back(line);
    if (each(fields)) {
      return;
    }
  }
}

PasswdEntry ReadPasswdEntry(uid_t uid) {
  const std::string id = std::to_string(uid);
  PasswdEntry entry;
  // name:password:uid:gid:comment:home:shell
  ForEachEntry("/etc/passwd", [&](const std::vector<std::string_view>& fields) {
    if (fields.size() != 7 || fields[2] != id) {
      return false;
    }
    entry.name = std::string(fields[0]);
    entry.shell = std::string(fields[6]);
    entry.gid = std::string(fields[3]);
    return true;
  });
  return entry;
}

std::string UserName(uid_t uid) {
  std::string name = ReadPasswdEntry(uid).name;
  return name.empty() ? "uid " + std::to_string(uid) : name;
}

bool InGroup(uid_t uid, gid_t gid) {
  const PasswdEntry user = ReadPasswdEntry(uid);
  const std::string id = std::to_string(gid);
  if (user.name.empty()) {
    return false;
  }
  // Checked first, since a user's primary group need not list them in /etc/group.
  if (user.gid == id) {
    return true;
  }
  bool member = false;
  ForEachEntry("/etc/group", [&](const std::vector<std::string_view>& fields) {
    if (fields.size() != 4 || fields[2] != id) {
      return false;
    }
    for (std::string_view list = fields[3]; !list.empty() && !member;) {
      const std::size_t comma = list.find(',');
      member = list.substr(0, comma) == user.name;
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
  });
  return member;
}

}  // namespace lintel::platform
