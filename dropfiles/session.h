#pragma once

// The session record: the one block of data the game and the door framework share for the
// whole run. Flags keep the door's encoding: -1 true, 0 false (LocalMode uses 1).

#include <cstdint>
#include <string>
#include <vector>

namespace lintel {

enum class DropFormat {
  None,
  PcboardSys,
  UsersSys,
  DoorSys,
  CallinfoBbs,
  ChainTxt,
  DorinfoDef,
  SfdoorsDat,
  UserinfoDat,
  Door32Sys,
};

/// How the caller is connected when the drop file names a stream instead of a serial port.
enum class StreamKind { None, Stdio, Socket, Connect };

/// Values a drop file carries that the door hands back unchanged. Counts that the door only
/// passes through are held wide enough for what real BBS software writes.
struct PassThrough {
  std::string DropBbsName;
  std::string DorinfoSysopFirst;
  std::string DorinfoSysopLast;
  std::string DorinfoBaudLine;
  std::string DorinfoExtra;
  bool DorinfoHasExtra = false;
  std::string DoorSysBaud;
  std::string Conferences;
  std::string ConferenceExited;
  std::string ExpirationDate;
  double KbDownloadedToday = 0;
  double KbDailyLimit = 0;
  std::string BirthDate;
  std::string MainDir;
  std::string GenDir;
  std::string DoorSysSysopName;
  std::string EventTime;
  std::string AnsiNgText;
  std::string RecordLockingText;
  std::int32_t BbsDefaultColor = 0;
  std::int32_t TimeCredits = 0;
  std::string LastScanDate;
  std::string LastCallTime;
  std::int32_t MaxDailyFiles = 0;
  std::int32_t FilesToday = 0;
  double KbUploadedTotal = 0;
  double KbDownloadedTotal = 0;
  std::int32_t DoorsOpened = 0;
  std::int32_t MessagesLeft = 0;
  std::string CallinfoLine9;
  /// Line 9 held the minutes used; other boards put their own count there (seconds left, the
  /// logon minute), which goes back as read.
  bool CallinfoLine9IsUsed = true;
  std::string CallinfoLine10;
  std::string CallinfoLine11;
  double CallinfoLine16 = 0;
  std::string CallinfoLine18;
  std::string CallinfoLine24;
  std::string CallinfoLine27;
  std::string CallinfoLine28;
  std::string CallinfoLine32;
  std::string ErrorControlText;
  std::string CallinfoLine34;
  std::string CallinfoLine36;
  std::string ChainLine4;
  std::string ChainLine5;
  std::string ChainLine6;
  std::string ChainLine7;
  std::string ChainLine9;
  std::string ChainLine17;
  std::string ChainLine18;
  std::string ChainLine19;
  std::string ChainLine20;  // the speed line as read, written back as read
  std::string ChainLine23;
  std::int32_t SfLine8 = 0;
  std::string SfLine9;
  std::string SfAnsiText;
  std::int32_t SfLine16 = 0;
  std::string SfLine17;
  std::string SfLine18;
  std::string SfLine19;
  std::string SfLine20;
  std::string SfLine22;
  std::string SfLine23;
  std::int32_t SfLine25 = 0;
  std::int32_t SfLine26 = 0;
  std::int32_t PcbUsedToday = 0;
  /// PCBOARD.SYS from WWIV: minutes left and allowed are held in seconds.
  bool PcbTimesInSeconds = false;
};

struct Session {
  // Door identity, set by the game before StartDoor.
  std::string DoorName;
  std::string DoorVersion;
  std::string ProgramId;
  std::int16_t IdleLimit = 0;

  // Configuration and command line.
  std::string DropFilePath;  // as configured (case kept); rules compare its upper-cased form
  std::string BbsName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::int16_t ComIrq = 0;

  // Connection.
  std::string BaudText;
  std::string DteSpeed;
  std::int16_t ComPort = 0;
  std::int16_t NodeNumber = 0;
  /// False when the drop file carries no node and the reader assumed node 1.
  bool NodeInDropFile = true;
  /// The caller's speed as the drop file's speed line gives it, also where the port line made
  /// the session local: a stream named on the command line makes it the caller's again.
  std::string SpeedLineText;
  std::string ComPortText;
  std::int16_t LocalMode = 0;
  std::int16_t ErrorCorrected = 0;
  std::int16_t DataBits = 0;
  std::string DataBitsText;
  /// Set when the drop file hands the caller over as a stream (DOOR.SYS "COM0:STDIO",
  /// "COM0:SOCKETn", DOOR32.SYS); `StreamFd` is the socket descriptor.
  StreamKind Stream = StreamKind::None;
  int StreamFd = -1;
  std::string StreamTarget;  // host:port of a Connect stream

  // The caller.
  std::string UserName;
  std::string FirstName;
  std::string LastName;
  std::string Alias;
  std::string City;
  std::string HomePhone;
  std::string DataPhone;
  std::string Password;  // only ever written back to the drop file it came from
  std::int32_t SecurityLevel = 0;
  /// Held as wide as large boards number their users.
  std::int32_t UserRecord = 0;
  std::int16_t CallerIsSysop = 0;
  std::int32_t TimesOn = 0;
  std::string LastDateOn;
  std::string ExpertText;
  std::string Protocol;
  std::string GraphicsText;
  std::int16_t AnsiColor = 0;
  std::int16_t PageLength = 0;
  std::int32_t Uploads = 0;
  std::int32_t Downloads = 0;
  std::string Comment;

  // Time accounting (whole minutes; a minute of day counts from midnight). Minutes at entry and
  // left are held as wide as a board giving unlimited time writes them, so they go back as read
  // when nothing changed them; the sysop's adjustments stop at the 16-bit limit (32767 left).
  std::int32_t MinutesAtEntry = 0;
  std::int32_t MinutesLeft = 0;
  std::int16_t MinutesUsed = 0;
  std::string LoginTimeText;
  std::int16_t LoginMinute = 0;
  std::int32_t LoginSeconds = 0;
  std::int16_t StartMinute = 0;
  float LastKeyTime = 0;
  std::int16_t NowMinute = 0;
  std::int16_t MinutesElapsed = 0;
  std::int16_t TimeAdjust = 0;
  std::int16_t TimeAllowed = 0;
  std::string SecondsLeftText;
  /// Set once a status update has computed the time fields.
  bool TimeFieldsComputed = false;

  // Sysop toggles.
  std::int16_t LocalDisplay = 0;
  std::int16_t PrinterFlag = 0;
  std::int16_t PageFlag = 0;
  std::int16_t AlarmFlag = 0;
  std::string SysopFlag;
  std::string PcbNodeChat;

  // Terminal constants and shared terminal state.
  std::string LineEnd;
  std::string EscChar;
  std::string DefaultColor;
  std::string ClearSequence;
  std::string KeyUp, KeyDown, KeyLeft, KeyRight;
  std::string KeyPgUp, KeyPgDn, KeyIns, KeyDel;
  std::int16_t AnsiMode = 0;
  std::string InputLine;
  std::int16_t CurRow = 1;
  std::int16_t CurCol = 1;

  // Drop-file bookkeeping.
  lintel::DropFormat DropFormat = lintel::DropFormat::None;
  std::int16_t LogoffMode = 0;
  std::string SavedDropPath;
  std::string PcbDatPath;
  std::string PcbUsersPath;
  /// The USERS.SYS a PCBOARD.SYS session found beside it (Synchronet writes both).
  std::string PcbUsersSysPath;
  std::string PcbCallerLog;
  double PcbBytesAllowed = 0;
  std::string PcbSysRecord;    // 128 bytes as read
  std::string UsersSysRecord;  // 258 bytes as read
  /// A text drop file as read, each line with its own line end, and what the writer makes of
  /// it before the session changes anything: a line the session left as it was goes back as
  /// these bytes.
  std::string DropLinesPath;
  std::vector<std::string> DropRawLines;
  std::vector<std::string> DropWrittenAsRead;
  bool CapturingDropLines = false;

  PassThrough pass;
};

}  // namespace lintel
