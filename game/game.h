#pragma once

#include <memory>

#include "door/door.h"
#include "game/slot_machine.h"

namespace coinfever {

/// The game's main program: sets the door identity, starts the door and plays one session.
/// Never returns: every path ends the door.
[[noreturn]] void RunGame(lintel::Door& door);
/// The same with the reels drawn from `random`.
[[noreturn]] void RunGame(lintel::Door& door, std::unique_ptr<ReelRandom> random);

/// cfever30 --check: diagnoses the set-up on stdout without starting a session; true when a
/// session would start.
bool CheckDoor(lintel::Door& door);

}  // namespace coinfever
