#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

using getsys::Byte;
using getsys::Chars;
using getsys::CountWord;
using getsys::CText;
using getsys::Dword;
using getsys::Flag;
using getsys::Flag2;
using getsys::Text;
using getsys::Word;

namespace {

// The first three are record lengths in bytes, and every offset used below must stay inside them:
// the dword at 254 ends exactly at byte 258. The last one counts text lines.
constexpr std::size_t kPcbSysSize = 128;
constexpr std::size_t kUserRecordSize = 400;
constexpr std::size_t kUsersSysSize = 258;
constexpr std::size_t kPcbDatLines = 90;

// WWIV's record: its own pack and speed flags (ESC, blank) in the last two bytes, and times
// counted in seconds where PCBoard counts minutes; its logon-time fields hold the caller's
// time on, not a time of day.
bool WrittenByWwiv(std::string_view rec) {
  return Byte(rec, 126) == 27 && Byte(rec, 127) == ' ';
}

// A speed field holding digits, or "LOCAL".
bool HoldsSpeed(const std::string& text) {
  if (Upper(text) == "LOCAL") {
    return true;
  }
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Which session reads PCBOARD.SYS: a USERS.SYS session takes the caller's name, password and
// minutes used from USERS.SYS instead.
enum class PcbSession { PcboardSys, UsersSys };

// Record 1 of PCBOARD.SYS; a blank speed ends the door silently.
void ReadPcbSysRecord(Door& door, const std::string& path, PcbSession kind) {
  Session& s = door.session;
  if (getsys::FileLength(door, path) < static_cast<std::int64_t>(kPcbSysSize)) {
    if (kind == PcbSession::PcboardSys) {
      getsys::EndAfterReadError(door, "Error reading " + path, 2, getsys::MessageColor::AsIs);
    }
    getsys::EndAfterReadError(door, "Error reading PCBOARD.SYS", 4, getsys::MessageColor::AsIs);
  }
  const std::string rec = door.Check(door.files().ReadRecord(path, 1, kPcbSysSize));
  s.PcbSysRecord = rec;
  s.BaudText = Upper(Text(rec, 18, 5));
  s.DteSpeed = Text(rec, 13, 5);
  // A carrier field that holds no speed (Synchronet's connection type "Telne", WWIV's
  // "3840" cut short by its NUL): the port's speed is the caller's.
  if (!s.BaudText.empty() && !HoldsSpeed(s.BaudText) && HoldsSpeed(CText(rec, 13, 5))) {
    s.BaudText = CText(rec, 13, 5);
  }
  s.SpeedLineText = s.BaudText == "LOCAL" ? "" : s.BaudText;
  if (s.BaudText.empty()) {
    door.files().CloseAll();
    door.Exit("blank speed in PCBOARD.SYS");
  }

  s.LocalDisplay = Flag2(rec, 0);
  s.PrinterFlag = Flag2(rec, 2);
  s.PageFlag = Flag2(rec, 4);
  s.AlarmFlag = Flag2(rec, 6);
  s.SysopFlag = Text(rec, 8, 1);
  s.ErrorCorrected = Flag2(rec, 9);
  const bool graphics = Byte(rec, 11) == 'Y';
  s.GraphicsText = graphics ? "Y" : "N";
  s.AnsiColor = Flag(graphics);
  s.PcbNodeChat = Chars(rec, 12, 1);
  s.UserRecord = CountWord(rec, 23);  // PCBoard numbers up to 65535 users
  s.CallerIsSysop = s.UserRecord == 1 ? 1 : 0;
  // Text fields end at a NUL where the board wrote them as C strings (WWIV).
  s.FirstName = CText(rec, 25, 15);
  if (kind == PcbSession::PcboardSys) {
    s.Password = CText(rec, 40, 12);
    s.MinutesUsed = Word(rec, 54);
    s.UserName = CText(rec, 84, 25);
  }
  const bool wwiv = WrittenByWwiv(rec);
  s.pass.PcbTimesInSeconds = wwiv;
  s.LoginMinute = Word(rec, 52);
  s.LoginTimeText = Chars(rec, 56, 5);
  if (wwiv) {
    const platform::LocalTime now = door.Now();
    s.LoginMinute = getsys::MinuteOfDay(now);
    s.LoginTimeText = getsys::ClockText(now);
  }
  s.TimeAllowed = wwiv ? static_cast<std::int16_t>(Word(rec, 61) / 60) : Word(rec, 61);
  s.PcbBytesAllowed = Word(rec, 63) * 1024.0;
  s.pass.ConferenceExited = Chars(rec, 65, 1);
  s.MinutesAtEntry = wwiv ? Word(rec, 109) / 60 : Word(rec, 109);
  // Node 0: a board with one node (WWIV) names none.
  s.NodeNumber = Byte(rec, 111);
  s.NodeInDropFile = s.NodeNumber != 0;
  if (!s.NodeInDropFile) {
    s.NodeNumber = 1;
  }
  const std::uint8_t port = Byte(rec, 125);
  s.ComPort = static_cast<std::int16_t>(port >= '0' && port <= '9' ? port - '0' : 0);
}

// PCBOARD.DAT beside PCBOARD.SYS: line 29 names the user file, line 30 the caller log. False
// when there is none: today's boards write PCBOARD.SYS (and USERS.SYS) alone, and the session
// runs on what those hold.
bool ReadPcbDat(Door& door, const std::string& pcbSysPath) {
  Session& s = door.session;
  const std::string datPath = getsys::ReplaceEnd(Trim(pcbSysPath), 3, "DAT");
  if (const platform::Result<std::int64_t> length = door.files().Length(datPath);
      !length && length.code() == platform::err::kFileNotFound) {
    s.PcbDatPath.clear();
    return false;
  }
  s.PcbDatPath = datPath;
  const std::vector<std::string> lines = getsys::ReadLines(door, s.PcbDatPath, kPcbDatLines);
  s.PcbUsersPath = lines[28];
  s.PcbCallerLog = lines[29];
  return true;
}

// The caller's record of the PCBoard user file.
void ReadPcbUserRecord(Door& door, PcbSession kind) {
  Session& s = door.session;
  const std::string rec =
      door.Check(door.files().ReadRecord(s.PcbUsersPath, s.UserRecord, kUserRecordSize));
  const std::string date = Text(rec, 87, 6);  // YYMMDD
  // "950409" becomes "04-09-95". The size checks keep substr from throwing on a short date, and a
  // blank one gives "--".
  s.LastDateOn = (date.size() > 2 ? date.substr(2, 2) : "") + "-" +
                 (date.size() > 4 ? date.substr(4, 2) : "") + "-" + date.substr(0, 2);
  s.pass.LastScanDate = Chars(rec, 101, 6);
  s.pass.ExpirationDate = Chars(rec, 185, 6);
  // A USERS.SYS session needs only the dates above; ReadUsersSys fills the fields below from its
  // own record.
  if (kind == PcbSession::UsersSys) {
    return;
  }
  s.City = Text(rec, 25, 24);
  s.DataPhone = Text(rec, 61, 13);
  s.HomePhone = Text(rec, 74, 13);
  s.ExpertText = Chars(rec, 98, 1);
  s.Protocol = Chars(rec, 99, 1);
  s.SecurityLevel = Byte(rec, 107);
  s.TimesOn = CountWord(rec, 108);
  s.PageLength = Byte(rec, 110);
  s.Uploads = CountWord(rec, 111);
  s.Downloads = CountWord(rec, 113);
  s.Comment = Chars(rec, 123, 30);
  s.pass.PcbUsedToday = Word(rec, 183);
}

// What the user file would have given, for a session without one.
void WithoutUserFile(Door& door) {
  Session& s = door.session;
  s.LastDateOn = getsys::ShortDate(door.Now());
  s.TimesOn = 1;
}

// The caller's USERS.SYS record.
void ReadUsersSysRecord(Door& door, const std::string& path) {
  Session& s = door.session;
  const std::string rec = door.Check(door.files().ReadRecord(path, 1, kUsersSysSize));
  s.UsersSysRecord = rec;
  s.UserName = CText(rec, 40, 26);
  s.City = CText(rec, 66, 25);
  s.Password = CText(rec, 91, 13);
  s.DataPhone = CText(rec, 104, 14);
  s.HomePhone = CText(rec, 118, 14);
  s.ExpertText = Byte(rec, 140) == 1 ? "Y" : "N";
  s.Protocol = Chars(rec, 141, 1);
  s.SecurityLevel = Word(rec, 145);
  s.TimesOn = CountWord(rec, 147);
  s.PageLength = Byte(rec, 149);
  s.Uploads = CountWord(rec, 150);
  s.Downloads = CountWord(rec, 152);
  s.Comment = CText(rec, 158, 31);
  s.pass.PcbUsedToday = Word(rec, 220);
  s.pass.MessagesLeft = static_cast<std::int16_t>(Dword(rec, 254) & 0xFFFF);
}

}  // namespace

void ReadPcboardSys(Door& door) {
  Session& s = door.session;
  s.DropFormat = DropFormat::PcboardSys;
  ReadPcbSysRecord(door, s.DropFilePath, PcbSession::PcboardSys);
  if (ReadPcbDat(door, s.DropFilePath)) {
    ReadPcbUserRecord(door, PcbSession::PcboardSys);
    return;
  }
  WithoutUserFile(door);
  // Synchronet writes the caller's USERS.SYS beside it: the session takes the caller from
  // there and hands both back.
  const std::string usersSys = getsys::ReplaceEnd(s.DropFilePath, 11, "USERS.SYS");
  if (door.files().Exists(usersSys)) {
    s.PcbUsersSysPath = usersSys;
    ReadUsersSysRecord(door, usersSys);
  }
}

void ReadUsersSys(Door& door) {
  Session& s = door.session;
  s.DropFormat = DropFormat::UsersSys;
  const std::string pcbSysPath = getsys::ReplaceEnd(s.DropFilePath, 9, "PCBOARD.SYS");
  ReadPcbSysRecord(door, pcbSysPath, PcbSession::UsersSys);
  if (ReadPcbDat(door, pcbSysPath)) {
    ReadPcbUserRecord(door, PcbSession::UsersSys);
  } else {
    WithoutUserFile(door);
  }
  ReadUsersSysRecord(door, s.DropFilePath);
}

}  // namespace lintel
