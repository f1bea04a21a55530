#include <algorithm>
#include <cmath>

#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Count;
using getsys::Flag;
using getsys::Int16;
using getsys::Int32;

namespace {

// Line 2 holds a speed code; other text is a speed as it stands. Synchronet adds 6 for 38400
// and 7 for any other speed, which line 31 then gives.
std::string SpeedFromCode(const std::string& code) {
  // The code is the index: "3" gives 9600 and "5" gives LOCAL. "7" and a speed written out, such
  // as "57600", come back unchanged.
  static constexpr const char* kSpeeds[] = {"2400",  "300",   "1200", "9600",
                                            "19200", "LOCAL", "38400"};
  if (code.size() == 1 && code[0] >= '0' && code[0] <= '6') {
    return kSpeeds[code[0] - '0'];
  }
  return code;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "HH:MM".
bool IsClock(const std::string& text) {
  return text.size() == 5 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == ':' &&
         IsDigit(text[3]) && IsDigit(text[4]);
}

// The test for empty is needed because all_of holds for an empty range.
bool IsWhole(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

void ReadCallinfoBbs(Door& door) {
  Session& s = door.session;
  PassThrough& p = s.pass;
  s.DropFormat = DropFormat::CallinfoBbs;
  if (getsys::FileLength(door, s.DropFilePath) < 12) {
    getsys::EndAfterReadError(door, "Error reading " + s.DropFilePath, 3,
                              getsys::MessageColor::LightRed);
  }
  const std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 30);
  const std::size_t count = lines.size();
  const getsys::NumberedLines line{door, lines};

  s.UserName = Trim(line(1));
  s.BaudText = SpeedFromCode(line(2));
  if (s.BaudText == "LOCAL") {
    s.LocalMode = 1;
  }
  s.City = line(3);
  s.SecurityLevel = Int32(door, line(4));
  s.MinutesAtEntry = Int32(door, line(5));
  s.GraphicsText = line(6);
  s.AnsiColor = Flag(Trim(line(6)) == "COLOR");
  s.Password = line(7);
  s.UserRecord = Int32(door, line(8));
  s.CallerIsSysop = s.UserRecord == 1 ? 1 : 0;
  p.CallinfoLine9 = line(9);
  p.CallinfoLine10 = line(10);
  p.CallinfoLine11 = line(11);
  const std::string logon = Trim(line(11).substr(0, 5));
  if (IsClock(logon)) {
    s.LoginTimeText = logon;
    s.LoginMinute = getsys::MinuteOfDayFromText(door, s.LoginTimeText);
  }
  // Boards fill line 9 with counts of their own: Synchronet the seconds left (line 5 in
  // seconds), WWIV the logon minute of the day, with "0" in line 11.
  const double line9 = TextToNumber(line(9));
  const bool secondsLeft = line9 > 0 && std::trunc(line9 / 60) == TextToNumber(line(5));
  const bool logonMinute =
      !IsClock(logon) && !secondsLeft && IsWhole(Trim(line(9))) && line9 >= 0 && line9 < 1440;
  p.CallinfoLine9IsUsed = !secondsLeft && !logonMinute;
  if (p.CallinfoLine9IsUsed) {
    s.MinutesUsed = Int16(door, line(9));
  }
  if (logonMinute) {
    s.LoginMinute = static_cast<std::int16_t>(line9);
    s.LoginTimeText = TwoDigits(s.LoginMinute / 60) + ":" + TwoDigits(s.LoginMinute % 60);
  } else if (!IsClock(logon)) {
    // No logon time at all: the caller is taken to have logged on as the door starts.
    const platform::LocalTime now = door.Now();
    s.LoginTimeText = getsys::ClockText(now);
    s.LoginMinute = getsys::MinuteOfDay(now);
  }
  p.Conferences = line(12);
  p.FilesToday = Count(line(13));
  p.KbDailyLimit = TextToNumber(line(14));
  p.KbDownloadedToday = TextToNumber(line(15));
  p.CallinfoLine16 = TextToNumber(line(16));
  s.HomePhone = line(17);
  p.CallinfoLine18 = line(18);
  s.LastDateOn = line(18).substr(0, 8);
  std::replace(s.LastDateOn.begin(), s.LastDateOn.end(), '/', '-');
  s.ExpertText = line(19);
  s.Protocol = line(20);
  p.LastScanDate = line(21);
  s.TimesOn = Count(line(22));
  s.PageLength = Int16(door, line(23));
  p.CallinfoLine24 = line(24);
  s.Uploads = Count(line(25));
  s.Downloads = Count(line(26));
  p.CallinfoLine27 = line(27);
  p.CallinfoLine28 = line(28);
  if (Upper(Trim(line(28))) == "LOCAL") {
    s.BaudText = "LOCAL";
    s.LocalMode = 1;
  }
  s.ComPortText = line(29);
  s.ComPort = 0;
  for (char n = '1'; n <= '4'; ++n) {
    const std::string com = std::string("COM") + n;
    // The match is exact, with or without the colon: "COM2" and "COM2:" both give port 2. Other
    // text leaves 0, which makes the caller local below.
    if (line(29) == com || line(29) == com + ":") {
      s.ComPort = static_cast<std::int16_t>(n - '0');
    }
  }
  if (s.ComPort == 0) {
    s.LocalMode = 1;
    s.BaudText = "LOCAL";
  }
  p.BirthDate = line(30);
  s.NodeNumber = 1;
  s.NodeInDropFile = count >= 35;
  s.SpeedLineText = s.BaudText == "LOCAL" ? "" : s.BaudText;

  if (count >= 31) {
    s.DteSpeed = line(31);
    if (Trim(line(2)) == "7" && s.BaudText == "7" && TextToNumber(line(31)) > 0) {
      s.BaudText = Trim(line(31));
    }
    // Line 2's codes stop at 19200; the port's own speed is here.
    if (TextToNumber(line(31)) > 0) {
      s.SpeedLineText = Trim(line(31));
    }
  }
  if (count >= 32) {
    p.CallinfoLine32 = line(32);
  }
  if (count >= 33) {
    p.ErrorControlText = line(33);
    // The test looks at line 33 only when another line follows it.
    if (count >= 34 && line(33).find("MNP") != std::string::npos) {
      s.ErrorCorrected = -1;
    }
  }
  if (count >= 34) {
    p.CallinfoLine34 = line(34);
  }
  if (count >= 35) {
    s.NodeNumber = Int16(door, line(35));
  }
  if (count >= 36) {
    p.CallinfoLine36 = line(36);
  }
  // -1 stands for true, as for ErrorCorrected; no line of the file is consulted for it.
  s.LocalDisplay = -1;
}

}  // namespace lintel
