#pragma once

#include <string>
#include <vector>

#include "door/door.h"

namespace lintel {

/// Runs start-up as a check (the door identity must be set): appends to `out` the drop file and
/// format it would use, each drop-file line with the field it fills and the value read (the
/// password masked), the session it would run and every problem it would stop on, including
/// any of `gameFiles` missing. Opens no line and sends nothing. True when there is no problem.
bool CheckStartDoor(Door& door, const std::vector<std::string>& gameFiles, std::string& out);

}  // namespace lintel
