/*
 * Lays the session out as the lines of an SFDOORS.DAT, identified by position alone, and replaces
 * the file through putsys::WriteLinesFile. Session values and pass-through ones are interleaved,
 * so an entry cannot be moved or left out without shifting others.
 */
#include <cstdint>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

void WriteSfdoorsDat(Door& door) {
  const Session& s = door.session;
  const PassThrough& p = s.pass;
  auto n = [](std::int64_t value) { return TrimmedNumber(value); };
  auto kb = [](double value) { return TrimmedNumber(value); };

  // A local session's speed goes out as "0", any other BaudText unchanged. ErrorCorrected is
  // spelled out: -1 gives "TRUE", 0 gives "FALSE".
  const std::vector<std::string> lines = {
      n(s.UserRecord),
      s.UserName,
      s.Password,
      s.FirstName,
      s.BaudText == "LOCAL" ? "0" : s.BaudText,
      s.ComPortText,
      n(s.MinutesLeft),
      n(p.SfLine8),
      p.SfLine9,
      p.SfAnsiText,
      n(s.SecurityLevel),
      n(s.Uploads),
      n(s.Downloads),
      n(s.TimeAllowed),
      n(s.LoginSeconds),
      n(p.SfLine16),
      p.SfLine17,
      p.SfLine18,
      p.SfLine19,
      p.SfLine20,
      putsys::IsSet(s.ErrorCorrected) ? "TRUE" : "FALSE",
      p.SfLine22,
      p.SfLine23,
      n(s.NodeNumber),
      n(p.SfLine25),
      n(p.SfLine26),
      "0",
      kb(p.KbDownloadedToday),
      kb(p.KbUploadedTotal),
      kb(p.KbDownloadedTotal),
      s.HomePhone,
      s.City,
  };
  putsys::WriteLinesFile(door, s.DropFilePath, lines);
}

}  // namespace lintel
