// A caller who takes no output: the wait for room keeps the door's events going, and a stall
// past the limit, like a peer that vanished, counts as carrier loss.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// One wait for room lasts at most this long, so carrier and stall are looked at often.
constexpr int kStepMs = 250;
// The door's events are served once no byte went out for this long.
constexpr double kServeAfterSeconds = 1.0;

}  // namespace

LinuxLine::Room LinuxLine::WaitForRoom(double& stalledSince) {
  if (serving_) {
    return Room::Drop;  // the caller is not reading; what the events say cannot wait for him
  }
  const double now = MonotonicSeconds();
  if (stalledSince < 0) {
    stalledSince = now;
  }
  if (now - stalledSince >= stallSeconds_) {
    hungUp_ = true;
    return Room::Lost;
  }
  if (serve_ && now - stalledSince >= kServeAfterSeconds) {
    serving_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{serving_};
    serve_();  // may end the door: the exception passes through
    if (!open_ || hungUp_) {
      return Room::Lost;
    }
  }
  // Room (or CTS), but not past a carrier loss or a hang-up signal.
  pollfd p{outFd_, POLLOUT, 0};
  timespec step{0, kStepMs * 1000000L};
  const int r = signals_.Poll(&p, 1, &step);
  if (onStallStep_) {
    onStallStep_();
  }
  if (signals_.HangupRequested()) {
    return Room::Lost;
  }
  if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hungUp_ = true;
    return Room::Lost;
  }
  if (r == 0 && kind_ == LineKind::Serial && !ModemCarrier()) {
    return Room::Lost;
  }
  return Room::Retry;
}

void LinuxLine::KeepAlive(int fd) const {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // TCP only (a Unix socket refuses these, harmlessly): probes after a minute of silence,
  // every 10 seconds, 6 unanswered mean the peer is gone; unacknowledged output is given up
  // after the stall limit.
  const int idle = 60;
  const int interval = 10;
  const int count = 6;
  const unsigned int userTimeoutMs = static_cast<unsigned int>(stallSeconds_ * 1000);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

}  // namespace lintel::platform
