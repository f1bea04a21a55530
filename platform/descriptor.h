#pragma once

namespace lintel::platform {

/// True when `fd` is an open descriptor of a socket (a caller a BBS handed over).
bool IsOpenSocket(int fd);

}  // namespace lintel::platform
