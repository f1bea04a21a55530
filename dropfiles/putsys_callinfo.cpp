#include <cstdint>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

namespace {

// CALLINFO.BBS line 2: the speed code the reader turned into `BaudText`; any other speed text
// (a code the reader did not know) goes back as it is.
std::string SpeedCode(const std::string& baud) {
  struct Code {
    const char* baud;
    const char* code;
  };
  static constexpr Code kCodes[] = {
      {"2400", "0"}, {"300", "1"}, {"1200", "2"}, {"9600", "3"}, {"19200", "4"}, {"LOCAL", "5"},
  };
  for (const Code& c : kCodes) {
    if (baud == c.baud) {
      return c.code;
    }
  }
  return baud;
}

}  // namespace

void WriteCallinfoBbs(Door& door) {
  const Session& s = door.session;
  const PassThrough& p = s.pass;
  auto n = [](std::int64_t value) { return TrimmedNumber(value); };
  auto kb = [](double value) { return TrimmedNumber(value); };

  // Always 36 lines: the six optional ones are written even when only 30 were read.
  const std::vector<std::string> lines = {
      s.UserName,
      SpeedCode(s.BaudText),
      s.City,
      n(s.SecurityLevel),
      n(s.MinutesLeft),
      s.GraphicsText,
      s.Password,
      n(s.UserRecord),
      p.CallinfoLine9IsUsed ? n(s.MinutesUsed) : p.CallinfoLine9,
      p.CallinfoLine10,
      p.CallinfoLine11,
      p.Conferences,
      n(p.FilesToday),
      kb(p.KbDailyLimit),
      kb(p.KbDownloadedToday),
      kb(p.CallinfoLine16),
      s.HomePhone,
      p.CallinfoLine18,
      s.ExpertText,
      s.Protocol,
      p.LastScanDate,
      n(s.TimesOn),
      n(s.PageLength),
      p.CallinfoLine24,
      n(s.Uploads),
      n(s.Downloads),
      p.CallinfoLine27,
      p.CallinfoLine28,
      s.ComPortText,
      p.BirthDate,
      s.DteSpeed,
      p.CallinfoLine32,
      p.ErrorControlText,
      p.CallinfoLine34,
      n(s.NodeNumber),
      p.CallinfoLine36,
  };
  putsys::WriteLinesFile(door, s.DropFilePath, lines);
}

}  // namespace lintel
