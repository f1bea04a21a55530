/*
 * Reads /etc/passwd into memory and scans it line by line for a numeric user id. UserName builds
 * on that lookup and falls back to the number when no name comes back.
 */
#include "platform/linux/passwd.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace lintel::platform {

PasswdEntry ReadPasswdEntry(uid_t uid) {
  const int fd = open("/etc/passwd", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  std::string text;
  char buf[4096];
  ssize_t n = 0;
  // The limit is tested before each read, so the text can pass 1 MiB by at most 4095 bytes.
  while (text.size() < (1u << 20) && (n = read(fd, buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  const std::string id = std::to_string(uid);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      end = text.size();
    }
    // name:password:uid:gid:comment:home:shell
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    std::vector<std::string_view> fields;
    for (std::size_t colon; (colon = line.find(':')) != std::string_view::npos;) {
      fields.push_back(line.substr(0, colon));
      line.remove_prefix(colon + 1);
    }
    fields.push_back(line);
    // The id is compared as text, and a line with more or fewer than seven fields is passed over.
    if (fields.size() == 7 && fields[2] == id) {
      return {std::string(fields[0]), std::string(fields[6])};
    }
  }
  return {};
}

std::string UserName(uid_t uid) {
  std::string name = ReadPasswdEntry(uid).name;
  return name.empty() ? "uid " + std::to_string(uid) : name;
}

}  // namespace lintel::platform
