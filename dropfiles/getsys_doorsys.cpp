#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Count;
using getsys::Flag;
using getsys::Int16;
using getsys::Int32;
using getsys::SmallCount;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// MM/DD/YY or MM-DD-YYYY and the like: two digits, a mark, two digits, a mark, the year.
bool HoldsDate(const std::string& line) {
  if (line.size() != 8 && line.size() != 10) {
    return false;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((i == 2 || i == 5) ? IsDigit(line[i]) : !IsDigit(line[i])) {
      return false;
    }
  }
  return true;
}

// DOOR.SYS line 17: month/day/year with two digits each; the last two characters are the year.
// A line that holds no date ("Never.") stays as it is.
std::string DashedDate(const std::string& line) {
  if (!HoldsDate(line)) {
    return line;
  }
  const std::string year = line.size() >= 2 ? line.substr(line.size() - 2) : line;
  return line.substr(0, 2) + "-" + (line.size() > 3 ? line.substr(3, 2) : "") + "-" + year;
}

}  // namespace

void ReadDoorSys(Door& door) {
  Session& s = door.session;
  PassThrough& p = s.pass;
  s.DropFormat = DropFormat::DoorSys;
  if (getsys::FileLength(door, s.DropFilePath) < 12) {
    getsys::EndAfterReadError(door, "Error reading " + s.DropFilePath, 3,
                              getsys::MessageColor::AsIs);
  }
  std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 52);
  lines.resize(52);
  for (std::string& line : lines) {
    line = Trim(line);
  }
  const getsys::NumberedLines line{door, lines};

  p.DoorSysBaud = line(2);
  s.BaudText = line(2);
  s.SpeedLineText = line(2);
  s.ComPortText = line(1);
  const std::string& port = line(1);
  if (port == "COM1:" || port == "COM2:" || port == "COM3:" || port == "COM4:") {
    s.ComPort = static_cast<std::int16_t>(port[3] - '0');
  } else if (const getsys::StreamLine stream = getsys::ParseStreamPort(port);
             stream.kind != StreamKind::None) {
    // A native door's caller on stdin/stdout or an inherited socket: a remote session.
    s.ComPort = 0;
    getsys::UseStream(door, stream, s.DropFilePath);
  } else {
    s.ComPort = 0;
    s.LocalMode = 1;
    s.BaudText = "LOCAL";
  }
  s.DataBitsText = line(3);
  s.DataBits = SmallCount(line(3));
  s.NodeNumber = Int16(door, line(4));
  s.DteSpeed = line(5);
  s.LocalDisplay = Flag(line(6) == "Y");
  s.PrinterFlag = Flag(line(7) == "Y");
  s.PageFlag = Flag(line(8) == "Y");
  s.AlarmFlag = Flag(line(9) == "Y");
  s.UserName = line(10);
  s.City = line(11);
  s.HomePhone = line(12);
  s.DataPhone = line(13);
  s.Password = line(14);
  s.SecurityLevel = Int32(door, line(15));
  s.TimesOn = Count(line(16));
  s.LastDateOn = DashedDate(line(17));
  s.SecondsLeftText = line(18);
  s.MinutesAtEntry = Int32(door, line(19));
  s.GraphicsText = line(20);
  s.AnsiColor = Flag(line(20) == "GR");
  s.PageLength = Int16(door, line(21));
  s.ExpertText = line(22);
  p.Conferences = line(23);
  p.ConferenceExited = line(24);
  p.ExpirationDate = line(25);
  s.UserRecord = Int32(door, line(26));
  s.CallerIsSysop = s.UserRecord == 1 ? 1 : 0;
  s.Protocol = line(27);
  s.Uploads = Count(line(28));
  s.Downloads = Count(line(29));
  p.KbDownloadedToday = TextToNumber(line(30));
  p.KbDailyLimit = TextToNumber(line(31));
  p.BirthDate = line(32);
  p.MainDir = line(33);
  p.GenDir = line(34);
  p.DoorSysSysopName = line(35);
  s.Alias = line(36);
  p.EventTime = line(37);
  s.ErrorCorrected = Flag(line(38) == "Y");
  p.AnsiNgText = line(39);
  p.RecordLockingText = line(40);
  p.BbsDefaultColor = Count(line(41));
  p.TimeCredits = Count(line(42));
  p.LastScanDate = line(43);
  s.LoginTimeText = line(44);
  s.LoginMinute = getsys::MinuteOfDayFromText(door, line(44));
  if (line(44).empty()) {
    // The 31-line form (Synchronet's GAP type) stops before the logon time: the caller is
    // taken to have logged on as the door starts.
    s.LoginMinute = getsys::MinuteOfDay(door.Now());
  }
  p.LastCallTime = line(45);
  p.MaxDailyFiles = Count(line(46));
  p.FilesToday = Count(line(47));
  p.KbUploadedTotal = TextToNumber(line(48));
  p.KbDownloadedTotal = TextToNumber(line(49));
  s.Comment = line(50);
  p.DoorsOpened = Count(line(51));
  p.MessagesLeft = Count(line(52));
}

}  // namespace lintel
