#pragma once

// The addresses --connect takes, worked out without the name service: a static program that
// called it would carry the resolver's code and load its modules at run time.

#include <sys/socket.h>

#include <string_view>
#include <vector>

namespace lintel::platform {

struct ConnectAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

/// What names a UNIX-domain socket in --connect: unix:PATH.
inline constexpr std::string_view kUnixPrefix = "unix:";

/// The addresses HOST:PORT names, in the order to try. HOST is a numeric IPv4 address, a
/// numeric IPv6 address (in brackets before the port: [::1]:7000) or localhost (127.0.0.1,
/// then ::1); PORT is 1-65535. unix:PATH names the UNIX-domain socket PATH (shorter than a
/// socket address holds). Empty for anything else.
std::vector<ConnectAddress> ConnectAddresses(std::string_view hostPort);

}  // namespace lintel::platform
