#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

namespace {

constexpr std::size_t kPcbSysSize = 128;
constexpr std::size_t kUsersSysSize = 258;

enum class CallerLog { Always, RemoteOnly };

// The file's bytes; a file the BBS removed meanwhile reads as empty, as opening it for update
// would create it.
std::string ReadForUpdate(Door& door, std::string_view path) {
  platform::Result<std::string> bytes = door.files().ReadAll(path);
  if (!bytes && bytes.code() == platform::err::kFileNotFound) {
    return {};
  }
  return door.Check(std::move(bytes));
}

// Replaces record 1 of the file and keeps every byte after it (a PCBOARD.SYS may be 144 or 148
// bytes long). The whole file is written beside and renamed, so the BBS never finds it cut.
void WriteFirstRecord(Door& door, std::string_view path, std::string_view record) {
  std::string bytes = ReadForUpdate(door, path);
  if (bytes.size() < record.size()) {
    bytes.resize(record.size(), '\0');
  }
  bytes.replace(0, record.size(), record);
  door.Check(door.files().WriteAtomic(path, bytes, platform::Files::Links::Followed));
}

std::string PcboardRecord(const Session& s) {
  std::string rec;
  if (s.LogoffMode != 0) {
    rec.assign(kPcbSysSize, ' ');
  } else {
    rec = s.PcbSysRecord;
    rec.resize(kPcbSysSize, '\0');
  }
  putsys::PutText(rec, 0, putsys::Flag2(s.LocalDisplay));
  putsys::PutText(rec, 2, putsys::Flag2(s.PrinterFlag));
  putsys::PutText(rec, 4, putsys::Flag2(s.PageFlag));
  putsys::PutText(rec, 6, putsys::Flag2(s.AlarmFlag));
  rec[8] = putsys::FirstOrBlank(s.SysopFlag);
  if (s.LogoffMode != 0) {
    return rec;
  }
  rec[11] = putsys::FirstOrBlank(s.GraphicsText);
  rec[12] = putsys::FirstOrBlank(s.PcbNodeChat);
  putsys::PutWord(rec, 54, s.MinutesUsed);
  // Kilobytes: the byte count rounded, then divided with the remainder dropped.
  const auto bytesAllowed = static_cast<std::int64_t>(std::nearbyint(s.PcbBytesAllowed));
  putsys::PutWord(rec, 63, bytesAllowed / 1024);
  putsys::PutWord(rec, 109,
                  s.pass.PcbTimesInSeconds
                      ? std::min<std::int64_t>(std::int64_t{s.MinutesLeft} * 60, 32767)
                      : s.MinutesLeft);
  return rec;
}

std::string TwoDigits(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", value % 100);
  return buf;
}

std::string TrimTrailing(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

void AppendCallerLog(Door& door) {
  const Session& s = door.session;
  const std::string path =
      s.PcbCallerLog + (s.NodeNumber > 0 ? TrimmedNumber(std::int64_t{s.NodeNumber}) : "");
  const platform::LocalTime now = door.Now();
  const std::string date =
      TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year);
  const std::string time = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
  const std::vector<std::string> lines = {
      "      Logged off from (" + s.DoorName + ")",
      "      Minutes Used:" + NumberToText(std::int64_t{s.MinutesUsed}),
      date + " (" + time + ") (" + TrimmedNumber(std::int64_t{s.NodeNumber}) + ") " +
          TrimTrailing(s.UserName) + " Off Normally",
      std::string(62, '*'),
  };
  // All four lines land together or not at all.
  door.Check(door.files().WriteAtomic(path,
                                      putsys::PlaceCallerLogLines(ReadForUpdate(door, path), lines),
                                      platform::Files::Links::Followed));
}

void WritePcboardFile(Door& door, std::string_view path, CallerLog log) {
  const Session& s = door.session;
  WriteFirstRecord(door, path, PcboardRecord(s));
  // Without PCBOARD.DAT there is no caller log to write.
  if (s.LogoffMode != 0 && !s.PcbCallerLog.empty() &&
      (log == CallerLog::Always || s.LocalMode == 0)) {
    AppendCallerLog(door);
  }
}

std::string UsersRecord(const Session& s) {
  std::string rec = s.UsersSysRecord;
  rec.resize(kUsersSysSize, '\0');
  rec[39] = 1;
  rec[141] = putsys::FirstOrBlank(s.Protocol);
  putsys::PutWord(rec, 145, s.SecurityLevel);
  rec[149] = static_cast<char>(std::clamp<int>(s.PageLength, 0, 255));
  putsys::PutWord(rec, 150, s.Uploads);
  putsys::PutWord(rec, 152, s.Downloads);
  putsys::PutWord(rec, 220, std::int64_t{s.pass.PcbUsedToday} + s.MinutesElapsed + s.TimeAdjust);
  // Bytes 250 to 253 go back as read: cutting them to 16 bits would corrupt a count that
  // passed 32767. Likewise the messages left at 254, unless the session holds another count.
  const std::int32_t messagesRead = putsys::GetDword(s.UsersSysRecord, 254);
  const bool messagesAsRead = s.pass.MessagesLeft == messagesRead ||
                              s.pass.MessagesLeft == static_cast<std::int16_t>(messagesRead);
  if (!messagesAsRead) {
    putsys::PutDword(rec, 254, s.pass.MessagesLeft);
  }
  return rec;
}

}  // namespace

void WritePcboardSys(Door& door) {
  const Session& s = door.session;
  WritePcboardFile(door, s.DropFilePath, CallerLog::Always);
  if (!s.PcbUsersSysPath.empty()) {
    WriteFirstRecord(door, s.PcbUsersSysPath, UsersRecord(s));
  }
}

void WriteUsersSys(Door& door) {
  const Session& s = door.session;
  WritePcboardFile(door, putsys::ReplaceTail(s.DropFilePath, 9, "PCBOARD.SYS"),
                   CallerLog::RemoteOnly);
  WriteFirstRecord(door, s.DropFilePath, UsersRecord(s));
}

}  // namespace lintel
