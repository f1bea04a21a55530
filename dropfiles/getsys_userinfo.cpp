#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

void ReadUserinfoDat(Door& door) {
  Session& s = door.session;
  s.DropFormat = DropFormat::UserinfoDat;
  const std::vector<std::string> lines = getsys::ReadLines(door, s.DropFilePath, 18);
  const getsys::NumberedLines line{door, lines};

  // Read after the DOOR.SYS beside it: these values replace the ones it gave.
  s.UserName = line(1);
  s.BaudText = line(2);
  s.pass.AnsiNgText = line(4);
  s.ErrorCorrected = getsys::Flag(Trim(line(5)) == "Y");
  s.LoginTimeText = Trim(line(6).substr(0, 5));
  s.LoginMinute = getsys::MinuteOfDayFromText(door, s.LoginTimeText);
  s.MinutesAtEntry = getsys::Int32(door, line(8));
  s.Alias = line(15);
}

}  // namespace lintel
