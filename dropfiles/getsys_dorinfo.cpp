#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Int16;
using getsys::Int32;

namespace {

// The x of DORINFOx.DEF: the 8th of the path's last 12 characters; no digit means node 1.
std::int16_t NodeFromFileName(std::string_view path) {
  // "DORINFO3.DEF" is 12 characters long and index 7 holds the "3"; a directory in front changes
  // nothing. A "0" there, or a path under 8 characters, also gives node 1.
  const std::string_view last12 = path.substr(path.size() > 12 ? path.size() - 12 : 0);
  const double node = last12.size() >= 8 ? TextToNumber(last12.substr(7, 1)) : 0;
  return static_cast<std::int16_t>(node == 0 ? 1 : node);
}

}  // namespace

void ReadDorinfoDef(Door& door) {
  Session& s = door.session;
  PassThrough& p = s.pass;
  s.DropFormat = DropFormat::DorinfoDef;
  if (getsys::FileLength(door, s.DropFilePath) < 12) {
    getsys::EndAfterReadError(door, "Error reading " + s.DropFilePath, 3,
                              getsys::MessageColor::LightRed);
  }
  const std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 12);
  const getsys::NumberedLines line{door, lines};

  p.DropBbsName = line(1);
  p.DorinfoSysopFirst = line(2);
  p.DorinfoSysopLast = line(3);
  s.ComPortText = line(4);
  p.DorinfoBaudLine = line(5);
  if (const std::size_t blank = line(5).find(' '); blank != std::string::npos) {
    s.BaudText = line(5).substr(0, blank);
  } else if (TextToNumber(line(5)) > 0) {
    s.BaudText = Trim(line(5));  // ENiGMA writes the speed alone, without " BAUD,N,8,1"
  }
  s.SpeedLineText = TextToNumber(s.BaudText) > 0 ? s.BaudText : "";
  // Line 4 is looked at after the speed, so "COM0" overrides it.
  const std::string& port = line(4);
  if (port == "COM0") {
    s.ComPort = 1;
    s.LocalMode = 1;
    s.CallerIsSysop = 1;
    s.BaudText = "LOCAL";
  } else if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
    s.ComPort = static_cast<std::int16_t>(port[3] - '0');
    s.LocalMode = 0;
  } else {
    s.ComPort = 1;
  }
  p.RecordLockingText = line(6);
  s.FirstName = line(7);
  s.LastName = line(8);
  // A board that puts the whole name in line 7 leaves line 8 empty: no blank follows it.
  s.UserName = Trim(Trim(s.FirstName) + " " + Trim(s.LastName));
  s.City = line(9);
  s.GraphicsText = line(10);
  const std::size_t firstNonBlank = line(10).find_first_not_of(' ');
  s.AnsiColor =
      getsys::Flag(firstNonBlank == std::string::npos || line(10).substr(firstNonBlank) != "0");
  s.SecurityLevel = Int32(door, line(11));
  s.MinutesAtEntry = Int32(door, line(12));
  if (lines.size() > 12) {
    p.DorinfoExtra = line(13);
    p.DorinfoHasExtra = true;
  }
  s.NodeNumber = NodeFromFileName(s.DropFilePath);
  // DORINFO1.DEF is also the one name every node writes (WWIV, Synchronet's RBBS1 type).
  s.NodeInDropFile = s.NodeNumber != 1;

  s.LocalDisplay = -1;
  s.DteSpeed = s.BaudText;
  const platform::LocalTime now = door.Now();
  s.LoginTimeText = getsys::ClockText(now);
  s.LoginMinute = getsys::MinuteOfDay(now);
  s.TimesOn = 1;
  s.LastDateOn = "01-01-80";
}

}  // namespace lintel
