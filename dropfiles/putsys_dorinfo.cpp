/*
 * Lays the session out as the twelve fixed lines of a DORINFO file, identified by position alone,
 * and replaces the file through putsys::WriteLinesFile. A local session names its port "COM0"
 * whatever ComPortText holds.
 */
#include <cstdint>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

void WriteDorinfoDef(Door& door) {
  const Session& s = door.session;
  const PassThrough& p = s.pass;
  auto n = [](std::int64_t value) { return NumberToText(value); };

  std::vector<std::string> lines = {
      Trim(p.DropBbsName),
      p.DorinfoSysopFirst,
      p.DorinfoSysopLast,
      s.LocalMode != 0 ? "COM0" : s.ComPortText,
      p.DorinfoBaudLine,
      p.RecordLockingText,
      s.FirstName,
      s.LastName,
      s.City,
      s.GraphicsText,
      n(s.SecurityLevel),
      n(s.MinutesLeft),
  };
  if (!p.DorinfoExtra.empty()) {
    lines.push_back(p.DorinfoExtra);
  }
  putsys::WriteLinesFile(door, s.DropFilePath, lines);
}

}  // namespace lintel
