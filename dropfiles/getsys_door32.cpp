#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Int16;
using getsys::Int32;

namespace {

// Line 1: how the BBS hands the caller over.
enum CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };

[[noreturn]] void Unusable(Door& door, std::string_view what) {
  door.LocalBeep();
  door.LocalPrintLine(std::string(what) + " in " + door.session.DropFilePath);
  door.RaiseError(platform::err::kDeviceUnavailable);
}

}  // namespace

void ReadDoor32Sys(Door& door) {
  Session& s = door.session;
  s.DropFormat = DropFormat::Door32Sys;
  std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 11);
  for (std::string& text : lines) {
    text = Trim(text);
  }
  const getsys::NumberedLines line{door, lines};

  const std::int16_t type = Int16(door, line(1));
  const std::int32_t handle = Int32(door, line(2));
  s.ComPortText = line(2);
  s.BaudText = line(3);
  s.SpeedLineText = line(3);
  switch (type) {
    case kLocal:
      s.ComPort = 0;
      s.BaudText = "LOCAL";
      break;
    case kSerial:
      // A Windows handle means nothing here: the handle names the port number, which the
      // platform maps to its serial device.
      if ((handle < 1 || handle > 32767) && !getsys::StreamGiven(door)) {
        Unusable(door, "Serial port " + line(2) + " is not usable");
      }
      s.ComPort = static_cast<std::int16_t>(handle >= 1 && handle <= 32767 ? handle : 0);
      break;
    case kTelnet:
      s.ComPort = 0;
      getsys::UseStream(door, {StreamKind::Socket, handle}, s.DropFilePath);
      break;
    default:
      if (!getsys::StreamGiven(door)) {
        Unusable(door, "Comm type " + line(1) + " is not usable");
      }
  }
  if (s.BaudText.empty()) {
    s.BaudText = "0";  // an empty speed would read as no caller at all
  }
  s.DteSpeed = s.BaudText;
  s.UserRecord = Int32(door, line(5));
  s.CallerIsSysop = s.UserRecord == 1 ? 1 : 0;
  s.UserName = line(6);
  s.FirstName = getsys::FirstWord(s.UserName);
  s.Alias = line(7);
  s.SecurityLevel = Int32(door, line(8));
  s.MinutesAtEntry = Int32(door, line(9));
  // WWIV 5 writes line 9 as 60 times its minutes left: seconds.
  if (line(4).rfind("WWIV 5.", 0) == 0) {
    s.MinutesAtEntry /= 60;
  }
  const bool ansi = Int16(door, line(10)) >= 1;
  s.AnsiColor = getsys::Flag(ansi);
  s.GraphicsText = ansi ? "GR" : "NG";
  s.NodeNumber = Int16(door, line(11));

  s.LocalDisplay = -1;
  s.TimesOn = 1;
  const platform::LocalTime now = door.Now();
  s.LastDateOn = getsys::ShortDate(now);
  s.LoginTimeText = getsys::ClockText(now);
  s.LoginMinute = getsys::MinuteOfDay(now);
}

}  // namespace lintel
