// The caller on a TCP port the board serves for the door (ENiGMA's "socket" door I/O, WWIV's
// "Listen Socket Port") or on a UNIX-domain socket it listens on (WWIV's "Listen UNIX Socket"):
// the door connects and relays raw bytes, no telnet; the board handles the caller's protocol.

#include "platform/linux/connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// A board's own port answers at once; this only bounds a wrong address.
constexpr int kConnectMs = 10000;

// Connects to one address; the descriptor, or -1 with errno set.
int ConnectTo(const ConnectAddress& a) {
  // Non-blocking from the start, so that connect returns at once with EINPROGRESS and poll bounds
  // the wait. The descriptor is still non-blocking when it is returned.
  int fd = socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
    if (errno != EINPROGRESS) {
      // close may change errno, so the reason is kept across it for the caller's message.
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
    // A writable socket only means that the attempt has ended. SO_ERROR tells how: 0 when
    // connected, otherwise an errno value such as ECONNREFUSED.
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

// Takes a numeric address only, since inet_pton looks up no names. On false, `out` is untouched,
// so the caller can try the same text as IPv6.
bool AddV4(const char* text, std::uint16_t port, std::vector<ConnectAddress>& out) {
  ConnectAddress a;
  auto& in = reinterpret_cast<sockaddr_in&>(a.address);
  if (inet_pton(AF_INET, text, &in.sin_addr) != 1) {
    return false;
  }
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  a.length = sizeof in;
  out.push_back(a);
  return true;
}

bool AddV6(const char* text, std::uint16_t port, std::vector<ConnectAddress>& out) {
  ConnectAddress a;
  auto& in = reinterpret_cast<sockaddr_in6&>(a.address);
  if (inet_pton(AF_INET6, text, &in.sin6_addr) != 1) {
    return false;
  }
  in.sin6_family = AF_INET6;
  in.sin6_port = htons(port);
  a.length = sizeof in;
  out.push_back(a);
  return true;
}

bool IsLocalhost(std::string_view host) {
  constexpr std::string_view kName = "localhost";
  if (host.size() != kName.size()) {
    return false;
  }
  for (std::size_t i = 0; i < host.size(); ++i) {
    // Setting bit 0x20 folds ASCII capitals: 'L' (0x4C) becomes 'l' (0x6C). As kName is all
    // lowercase letters, nothing but the two cases of each letter matches.
    if ((host[i] | 0x20) != kName[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<ConnectAddress> ConnectAddresses(std::string_view hostPort) {
  std::vector<ConnectAddress> out;
  if (hostPort.starts_with(kUnixPrefix)) {
    const std::string_view path = hostPort.substr(kUnixPrefix.size());
    ConnectAddress a;
    auto& un = reinterpret_cast<sockaddr_un&>(a.address);
    // The path must leave room for its terminating zero, and a zero byte inside it would end the
    // name early.
    if (path.empty() || path.size() >= sizeof un.sun_path ||
        path.find('\0') != std::string_view::npos) {
      return out;
    }
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, path.data(), path.size());
    // The terminator is counted but not copied: it comes from the zeroed ConnectAddress. For
    // unix:/tmp/s the length is 2 for the family, 6 for the path and 1 for the zero, 9 in all.
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    out.push_back(a);
    return out;
  }
  // The last colon separates the port, because an IPv6 host has colons of its own.
  const std::size_t colon = hostPort.rfind(':');
  if (colon == std::string_view::npos) {
    return out;
  }
  const std::string_view portText = hostPort.substr(colon + 1);
  int port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The number must take up the whole text: "80x" stops at the x and is refused, as are "0" and
  // "65536".
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
      port < 1 || port > 65535) {
    return out;
  }
  std::string_view host = hostPort.substr(0, colon);
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) {
    host = host.substr(1, host.size() - 2);  // [::1]:7000
  }
  const std::string text(host);
  const auto p = static_cast<std::uint16_t>(port);
  if (IsLocalhost(host)) {
    AddV4("127.0.0.1", p, out);
    AddV6("::1", p, out);
  } else if (bracketed || !AddV4(text.c_str(), p, out)) {
    AddV6(text.c_str(), p, out);
  }
  return out;
}

Status LinuxLine::OpenConnect(std::string_view hostPort) {
  const std::vector<ConnectAddress> addresses = ConnectAddresses(hostPort);
  if (addresses.empty()) {
    failure_ = "connection to " + std::string(hostPort) +
               ": HOST is an IPv4 or IPv6 address or localhost, or unix:PATH a socket's path";
    return Error{err::kDeviceUnavailable};
  }
  int fd = -1;
  int lastErrno = 0;
  for (const ConnectAddress& a : addresses) {
    fd = ConnectTo(a);
    // Copied right after the attempt, before other calls can change errno. When all attempts fail,
    // the last one's reason is reported; for localhost that is the one for ::1.
    lastErrno = errno;
    if (fd >= 0) {
      break;
    }
  }
  if (fd < 0) {
    failure_ = "connection to " + std::string(hostPort) + ": " + std::strerror(lastErrno);
    return Error{err::kDeviceUnavailable, lastErrno};
  }
  // One socket carries both directions, so the same descriptor is passed twice.
  return OpenStream(fd, fd, TelnetFor(-1));
}

}  // namespace lintel::platform
