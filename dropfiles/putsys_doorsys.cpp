#include <cstdint>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

void WriteDoorSys(Door& door) {
  const Session& s = door.session;
  const PassThrough& p = s.pass;
  using putsys::YesNo;
  auto n = [](std::int64_t value) { return TrimmedNumber(value); };
  auto kb = [](double value) { return TrimmedNumber(value); };

  // Lines 1 and 2 go back as read even for a local session, so the BBS finds its own port.
  const std::vector<std::string> lines = {
      s.ComPortText,
      p.DoorSysBaud,
      n(s.DataBits),
      n(s.NodeNumber),
      s.DteSpeed,
      YesNo(s.LocalDisplay),
      YesNo(s.PrinterFlag),
      YesNo(s.PageFlag),
      // The caller alarm is never handed back: it goes back off whatever the board wrote. (The
      // file as read is kept with its own flag, so a line that said "Y" counts as changed.)
      s.CapturingDropLines ? YesNo(s.AlarmFlag) : "N",
      s.UserName,
      s.City,
      s.HomePhone,
      s.DataPhone,
      s.Password,
      n(s.SecurityLevel),
      n(s.TimesOn),
      s.LastDateOn,
      s.SecondsLeftText,
      n(s.MinutesLeft),
      s.GraphicsText,
      n(s.PageLength),
      s.ExpertText,
      p.Conferences,
      putsys::TrimLeading(p.ConferenceExited),
      p.ExpirationDate,
      n(s.UserRecord),
      s.Protocol,
      n(s.Uploads),
      n(s.Downloads),
      kb(p.KbDownloadedToday),
      kb(p.KbDailyLimit),
      p.BirthDate,
      p.MainDir,
      p.GenDir,
      p.DoorSysSysopName,
      s.Alias,
      p.EventTime,
      YesNo(s.ErrorCorrected),
      p.AnsiNgText,
      p.RecordLockingText,
      n(p.BbsDefaultColor),
      n(p.TimeCredits),
      p.LastScanDate,
      s.LoginTimeText,
      p.LastCallTime,
      n(p.MaxDailyFiles),
      n(p.FilesToday),
      kb(p.KbUploadedTotal),
      kb(p.KbDownloadedTotal),
      s.Comment,
      n(p.DoorsOpened),
      n(p.MessagesLeft),
  };
  putsys::WriteLinesFile(door, s.DropFilePath, lines);
}

}  // namespace lintel
