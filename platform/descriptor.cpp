#include "platform/descriptor.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lintel::platform {

int PollOne(pollfd& p, int timeoutMs) {
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r >= 0 || errno != EINTR) {
      return r;
    }
  }
}

bool WriteAllWaiting(int fd, std::string_view bytes, int stallMs) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (PollOne(p, stallMs) <= 0 || (p.revents & POLLOUT) == 0) {
        return false;
      }
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

bool IsOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace lintel::platform
