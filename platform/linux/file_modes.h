#pragma once

#include <string>

namespace lintel::platform {

/// A file just made at `path` through `fd`: in a directory its group may write (shared, as
/// extra init leaves a game directory), it takes the directory's group and the group's read and
/// write bits, never anybody else's write bit. Elsewhere it keeps its mode.
void ShareNewFile(int fd, const std::string& path);

}  // namespace lintel::platform
