#pragma once

#include <string>
#include <vector>

#include "door/door.h"

namespace lintel {

/// What the program's own checks found, reported with the framework's.
struct ProgramCheck {
  std::vector<std::string> notes;     // what a session would do or create
  std::vector<std::string> problems;  // what would stop it; "fix: ..." lines tell the remedy
};

/// Runs start-up as a check (the door identity must be set): appends to `out` the drop file and
/// format it would use, each drop-file line with the field it fills and the value read (the
/// password masked), the session it would run and every problem it would stop on, including
/// any of `gameFiles` missing and those of `program`. Opens no line, sends nothing and writes
/// nothing. True when there is no problem.
bool CheckStartDoor(Door& door, const std::vector<std::string>& gameFiles, std::string& out,
                    const ProgramCheck& program = {});

}  // namespace lintel
