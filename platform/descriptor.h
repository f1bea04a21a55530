#pragma once

#include <poll.h>

#include <string_view>

namespace lintel::platform {

/// poll(2) on one descriptor that a signal does not end: the wait is taken up again for the
/// time it has left.
int PollOne(pollfd& p, int timeoutMs);

/// Writes all of `bytes` to `fd`, waiting up to `stallMs` each time it has no room (a
/// non-blocking descriptor). False when it failed or stayed full that long.
bool WriteAllWaiting(int fd, std::string_view bytes, int stallMs);

/// True when `fd` is an open descriptor of a socket (a caller a BBS handed over).
bool IsOpenSocket(int fd);

}  // namespace lintel::platform
