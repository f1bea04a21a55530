// The caller on a TCP port the board serves for the door (ENiGMA's "socket" door I/O): the
// door connects and relays raw bytes, no telnet.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// A board's own port answers at once; this only bounds a wrong address.
constexpr int kConnectMs = 10000;

// Connects to one address; the descriptor, or -1 with errno set.
int ConnectTo(const addrinfo& a) {
  int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    return -1;
  }
  if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int e = errno;
      close(fd);
      errno = e;
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int r = 0;
    do {
      r = poll(&p, 1, kConnectMs);
    } while (r < 0 && errno == EINTR);
    int e = r == 0 ? ETIMEDOUT : 0;
    socklen_t len = sizeof e;
    if (r > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) {
      e = errno;
    }
    if (e != 0) {
      close(fd);
      errno = e;
      return -1;
    }
  }
  return fd;
}

}  // namespace

Status LinuxLine::OpenConnect(std::string_view hostPort) {
  const std::size_t colon = hostPort.rfind(':');
  std::string host(hostPort.substr(0, colon == std::string_view::npos ? 0 : colon));
  const std::string port(colon == std::string_view::npos ? "" : hostPort.substr(colon + 1));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);  // [::1]:7000
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    failure_ = "connection to " + std::string(hostPort) + ": " + gai_strerror(rc);
    return Error{err::kDeviceUnavailable};
  }
  int fd = -1;
  int lastErrno = 0;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ConnectTo(*a);
    lastErrno = errno;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    failure_ = "connection to " + std::string(hostPort) + ": " + std::strerror(lastErrno);
    return Error{err::kDeviceUnavailable, lastErrno};
  }
  return OpenStream(fd, fd, Telnet::Off);
}

}  // namespace lintel::platform
