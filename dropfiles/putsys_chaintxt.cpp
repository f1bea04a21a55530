/*
 * Lays the session out as CHAIN.TXT lines and hands them to putsys::WriteLinesFile, which replaces
 * the drop file as a whole. Lines carry no labels, so an entry's place in the list is what tells a
 * reader its meaning, and inserting or dropping one shifts all that follow.
 */
#include <cstdint>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

void WriteChainTxt(Door& door) {
  const Session& s = door.session;
  const PassThrough& p = s.pass;
  auto n = [](std::int64_t value) { return NumberToText(value); };
  auto kb = [](double value) { return NumberToText(value); };
  // Seconds are computed wide: 600 minutes are already more than a 16-bit count holds.
  const std::int64_t secondsLeft = static_cast<std::int64_t>(s.MinutesLeft) * 60;
  const std::int64_t secondsUsed = static_cast<std::int64_t>(s.MinutesUsed) * 60;

  // Local mode is inverted here: LocalMode 1 gives "0" and a remote caller gives "1". With 45
  // minutes left, the seconds line holds 45 * 60 = 2700.
  const std::vector<std::string> lines = {
      n(s.UserRecord),
      s.Alias,
      s.UserName,
      p.ChainLine4,
      p.ChainLine5,
      p.ChainLine6,
      p.ChainLine7,
      s.LastDateOn,
      p.ChainLine9,
      n(s.PageLength),
      n(s.SecurityLevel),
      " 0",
      n(s.CallerIsSysop),
      putsys::IsSet(s.AnsiColor) ? "1" : "0",
      s.LocalMode != 0 ? "0" : "1",
      n(secondsLeft),
      p.ChainLine17,
      p.ChainLine18,
      p.ChainLine19,
      p.ChainLine20,  // the speed line as the BBS wrote it
      n(s.ComPort),
      p.DropBbsName,
      p.ChainLine23,
      n(s.LoginSeconds),
      n(secondsUsed),
      kb(p.KbUploadedTotal),
      n(s.Uploads),
      kb(p.KbDownloadedTotal),
      n(s.Downloads),
      s.DataBitsText,
  };
  putsys::WriteLinesFile(door, s.DropFilePath, lines);
}

}  // namespace lintel
