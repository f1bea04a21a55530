#pragma once

#include "door/door.h"

namespace coinfever {

/// The game's main program: sets the door identity, starts the door and plays one session.
/// Never returns: every path ends the door.
[[noreturn]] void RunGame(lintel::Door& door);

}  // namespace coinfever
