/*
 * Waits on and writes to a raw descriptor so that a signal or a full buffer does not end the job
 * early; WriteAllWaiting calls PollOne whenever a write finds no room.
 */
#include "platform/descriptor.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace lintel::platform {

int PollOne(pollfd& p, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r >= 0 || errno != EINTR) {
      return r;
    }
    // Rounded up, so a rest of 0.4 ms waits 1 ms and does not end early; a deadline already past
    // gives 0, one last look.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }
}

bool WriteAllWaiting(int fd, std::string_view bytes, int stallMs) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // An error or a hang-up can wake the poll without any room to write, so POLLOUT itself has
      // to be set.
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
