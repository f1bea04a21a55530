/*
 * Waits on and writes to descriptors despite signals and full buffers, and works out whether a
 * socket's bytes carry Telnet. An explicit setting decides that at once; Auto looks at the
 * socket's address family, then at both ends' addresses, then at the kernel's socket tables. No
 * state is kept between calls.
 */
#include "platform/descriptor.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/poll_one.h"

namespace lintel::platform {
namespace {

bool IsLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(a);
    return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
  }
  if (a.ss_family == AF_INET6) {
    const auto& in = reinterpret_cast<const sockaddr_in6&>(a);
    if (IN6_IS_ADDR_LOOPBACK(&in.sin6_addr)) {
      return true;
    }
    return IN6_IS_ADDR_V4MAPPED(&in.sin6_addr) && in.sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

// Any family but AF_INET is read as IPv6, so the caller must have ruled out the others.
std::uint16_t PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
}

// Whether the kernel's table (/proc/net/tcp or tcp6) has a listening socket on `port`.
enum class Listening { Yes, No, Unknown };
Listening ListensOn(const char* table, std::uint16_t port) {
  std::FILE* f = std::fopen(table, "re");
  if (f == nullptr) {
    return Listening::Unknown;
  }
  char line[512];
  Listening found = std::fgets(line, sizeof line, f) != nullptr  // the heading
                        ? Listening::No
                        : Listening::Unknown;
  while (found == Listening::No && std::fgets(line, sizeof line, f) != nullptr) {
    // "  0: 0100007F:1F90 00000000:0000 0A ...": slot, local address:port, remote, state.
    char local[128];
    char remote[128];
    unsigned state = 0;
    if (std::sscanf(line, "%*s %127s %127s %x", local, remote, &state) != 3) {
      continue;
    }
    // The port follows the last colon in hex: "0100007F:1F90" gives 0x1F90, 8080.
    const char* colon = std::strrchr(local, ':');
    constexpr unsigned kListen = 0x0A;
    if (colon != nullptr && state == kListen &&
        std::strtoul(colon + 1, nullptr, 16) == static_cast<unsigned long>(port)) {
      found = Listening::Yes;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

int PollOne(pollfd& p, int timeoutMs) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r >= 0 || errno != EINTR) {
      return r;
    }
    // Rounded up, so that 0.4 ms left waits 1 ms more instead of ending early; the fixed deadline
    // keeps repeated signals from stretching the wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now());
    // Never below 0: poll takes a negative timeout as no limit.
    timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }
}

// `stallMs` bounds each wait for room, not the whole write. On false, part of `bytes` may already
// be written.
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
      // A write that returns 0 ends here too, rather than looping for ever.
      return false;
    }
  }
  return true;
}

bool IsOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SocketCarriesTelnet(int fd) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localLen = sizeof local;
  socklen_t peerLen = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
    return true;
  }
  if (local.ss_family == AF_UNIX) {
    return false;
  }
  // The order matters: getpeername fills `peer` before IsLoopback reads it.
  if ((local.ss_family != AF_INET && local.ss_family != AF_INET6) ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || !IsLoopback(local) ||
      !IsLoopback(peer)) {
    return true;
  }
  // A caller who came in on the loopback reached the board's listening port.
  const std::uint16_t port = PortOf(local);
  const Listening v4 = ListensOn("/proc/net/tcp", port);
  // A dual-stack listener is listed in tcp6 alone, even for IPv4 callers.
  const Listening v6 = ListensOn("/proc/net/tcp6", port);
  if (v4 == Listening::Yes || v6 == Listening::Yes) {
    return true;
  }
  // One readable table without the port is enough for false; only when neither can be read is
  // Telnet assumed.
  return v4 == Listening::Unknown && v6 == Listening::Unknown;
}

bool SpeaksTelnet(LaunchSettings::Telnet given, int socketFd) {
  switch (given) {
    case LaunchSettings::Telnet::On:
      return true;
    case LaunchSettings::Telnet::Off:
      return false;
    case LaunchSettings::Telnet::Auto:
      break;
  }
  return socketFd >= 0 && SocketCarriesTelnet(socketFd);
}

}  // namespace lintel::platform
