#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Count;
using getsys::Int16;
using getsys::Int32;

void ReadSfdoorsDat(Door& door) {
  Session& s = door.session;
  PassThrough& p = s.pass;
  s.DropFormat = DropFormat::SfdoorsDat;
  s.LocalDisplay = -1;
  const platform::LocalTime now = door.Now();
  s.LastDateOn = getsys::ShortDate(now);
  s.LoginTimeText = getsys::ClockText(now);
  s.LoginMinute = getsys::MinuteOfDay(now);
  s.TimesOn = 1;

  const std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 32);
  const getsys::NumberedLines line{door, lines};

  s.UserRecord = Int32(door, line(1));
  s.UserName = Trim(line(2));
  s.Password = Trim(line(3));
  s.FirstName = Trim(line(4));
  s.BaudText = TextToNumber(line(5)) != 0 ? line(5) : "LOCAL";
  s.SpeedLineText = TextToNumber(line(5)) != 0 ? line(5) : "";
  s.ComPortText = line(6);
  s.ComPort = Int16(door, line(6));
  s.MinutesAtEntry = Int32(door, line(7));
  p.SfLine8 = Count(line(8));
  p.SfLine9 = line(9);
  p.SfAnsiText = line(10);
  if (Upper(Trim(line(10))) == "TRUE") {
    s.AnsiMode = -1;
    s.AnsiColor = -1;
  }
  s.SecurityLevel = Int32(door, line(11));
  s.Uploads = Count(line(12));
  s.Downloads = Count(line(13));
  s.TimeAllowed = Int16(door, line(14));
  s.LoginSeconds = Int32(door, line(15));
  // Hours and minutes without leading zeros: 34200 is "9:30", 32700 "9:5".
  s.LoginTimeText =
      std::to_string(s.LoginSeconds / 3600) + ":" + std::to_string(s.LoginSeconds % 3600 / 60);
  p.SfLine16 = Count(line(16));
  p.SfLine17 = line(17);
  p.SfLine18 = line(18);
  p.SfLine19 = line(19);
  p.SfLine20 = line(20);
  if (Upper(line(21)) == "TRUE") {
    s.ErrorCorrected = -1;
  }
  p.SfLine22 = line(22);
  p.SfLine23 = line(23);
  s.NodeNumber = Int16(door, line(24));
  p.SfLine25 = Count(line(25));
  p.SfLine26 = Count(line(26));
  p.KbDownloadedToday = TextToNumber(line(28));
  p.KbUploadedTotal = TextToNumber(line(29));
  p.KbDownloadedTotal = TextToNumber(line(30));
  s.HomePhone = line(31);
  s.City = line(32);
}

}  // namespace lintel
