#pragma once

#include <poll.h>

namespace lintel::platform {

/// poll(2) on one descriptor that a signal does not end: the wait is taken up again for the
/// time it has left.
int PollOne(pollfd& p, int timeoutMs);

}  // namespace lintel::platform
