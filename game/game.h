#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "game/slot_machine.h"
#include "platform/access.h"

namespace coinfever {

/// The game's main program: sets the door identity, starts the door and plays one session.
/// Never returns: every path ends the door.
[[noreturn]] void RunGame(lintel::Door& door);
/// The same with the reels drawn from `random`.
[[noreturn]] void RunGame(lintel::Door& door, std::unique_ptr<ReelRandom> random);

/// Every reason `user` could not write what a session writes in the game directory, one line
/// each naming the path, its owner and mode, then one "fix: ..." line with the commands that
/// give the directory to the user's group; empty when it can. The start of a session and
/// --check both ask it.
std::vector<std::string> GameDirectoryProblems(lintel::platform::Files& files,
                                               const lintel::platform::UserIdentity& user);

/// cfever30 --check: diagnoses the set-up on stdout without starting a session; true when a
/// session would start.
bool CheckDoor(lintel::Door& door);

}  // namespace coinfever
