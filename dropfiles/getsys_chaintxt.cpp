#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Count;
using getsys::Int16;
using getsys::Int32;

void ReadChainTxt(Door& door) {
  Session& s = door.session;
  PassThrough& p = s.pass;
  s.DropFormat = DropFormat::ChainTxt;
  const std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 21);
  const getsys::NumberedLines line{door, lines};

  // A file without the logon time: the caller is taken to have logged on as the door starts.
  s.LoginMinute = getsys::MinuteOfDay(door.Now());
  s.UserRecord = Int32(door, line(1));
  s.Alias = line(2);
  s.UserName = Trim(line(3));
  if (const std::size_t blank = s.UserName.find(' '); blank != std::string::npos) {
    s.FirstName = s.UserName.substr(0, blank);
  }
  p.ChainLine4 = line(4);
  p.ChainLine5 = line(5);
  p.ChainLine6 = line(6);
  p.ChainLine7 = line(7);
  s.LastDateOn = Trim(line(8));
  p.ChainLine9 = line(9);
  s.PageLength = Int16(door, line(10));
  s.SecurityLevel = Int32(door, line(11));
  s.CallerIsSysop = Int16(door, line(13));
  if (line(14).find('1') != std::string::npos) {
    s.AnsiColor = -1;
  }
  // Line 16 counts seconds, which pass 32767 for any caller with more than nine hours.
  s.MinutesAtEntry = getsys::WideMinutesFromSeconds(door, line(16));
  p.ChainLine17 = line(17);
  p.ChainLine18 = line(18);
  p.ChainLine19 = line(19);
  p.ChainLine20 = line(20);
  const bool keyboard = line(20).find("KB") != std::string::npos;
  s.BaudText = keyboard ? "LOCAL" : Trim(line(20));
  // WWIV writes the port's speed in line 31 also when line 20 says the caller is local.
  s.SpeedLineText = !keyboard ? s.BaudText : lines.size() > 30 ? Trim(line(31)) : "";
  s.ComPortText = line(21);
  s.ComPort = Int16(door, line(21));

  if (lines.size() > 21) {
    if (lines.size() < 30) {
      getsys::RaiseMissingLine(door, s.DropFilePath, lines.size() + 1, 30);
    }
    p.DropBbsName = line(22);
    p.ChainLine23 = line(23);
    s.LoginSeconds = Int32(door, line(24));
    // The minutes used are counted from the logon minute; without it they would count from
    // midnight.
    s.LoginMinute = static_cast<std::int16_t>(s.LoginSeconds / 60 % 1440);
    s.MinutesUsed = getsys::MinutesFromSeconds(door, line(25));
    p.KbUploadedTotal = TextToNumber(line(26));
    s.Uploads = Count(line(27));
    p.KbDownloadedTotal = TextToNumber(line(28));
    s.Downloads = Count(line(29));
    s.DataBitsText = line(30);
  }
  s.LocalDisplay = -1;
  // No line carries the node: every node of a board writes the same file.
  s.NodeNumber = 1;
  s.NodeInDropFile = false;
}

}  // namespace lintel
