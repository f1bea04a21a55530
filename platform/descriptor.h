#pragma once

#include <string_view>

#include "platform/platform.h"

namespace lintel::platform {

/// Writes all of `bytes` to `fd`, waiting up to `stallMs` each time it has no room (a
/// non-blocking descriptor). False when it failed or stayed full that long.
bool WriteAllWaiting(int fd, std::string_view bytes, int stallMs);

/// True when `fd` is an open descriptor of a socket (a caller a BBS handed over).
bool IsOpenSocket(int fd);

/// Whether an inherited socket carries telnet when no option says: the caller's own connection
/// does (WWIV's %H, Magicka's socket argument). A UNIX-domain socket does not (a board's socket
/// pair, as ViSiON/3's), nor does a loopback connection to a port nothing listens on any more:
/// a board's relay to itself, on which the board already handled telnet (Synchronet's socket
/// I/O). A socket that cannot be looked at counts as the caller's.
bool SocketCarriesTelnet(int fd);

/// Whether the line speaks telnet on the caller's stream: as --telnet said (`given`), else as
/// the inherited socket `socketFd` carries it; any other stream (-1) is raw.
bool SpeaksTelnet(LaunchSettings::Telnet given, int socketFd);

}  // namespace lintel::platform
