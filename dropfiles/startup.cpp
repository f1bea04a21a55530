#include "door/door.h"
#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"

namespace lintel {

namespace {

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// The length limit tells a switch from a path: "/5" is a switch, "/etc" is not. A lone "/" also
// counts as one.
bool IsIrqSwitch(std::string_view word) {
  return !word.empty() && word[0] == '/' && word.size() <= 2;
}

// A start-up failure that is not an error code: the sysop is told on every channel there is.
void TellStartupFailure(Door& door, const std::string& what) {
  if (door.state.checking) {
    door.state.checkProblems.push_back(what);
    return;
  }
  (void)door.WriteFrameworkLog("start-up failure: " + what);
  door.platform().process().TellSysop(what, false);
}

// "Sysop Name" as first name and last name.
void SplitName(const std::string& name, std::string& first, std::string& last) {
  const std::string trimmed = Trim(name);
  const std::size_t blank = trimmed.find(' ');
  // Without a blank, find gives npos and substr takes the whole name, leaving the last name empty.
  // "One Two Three" splits into "One" and "Two Three".
  first = trimmed.substr(0, blank);
  last = blank == std::string::npos ? std::string() : Trim(trimmed.substr(blank + 1));
}

// The board's and the sysop's names for a session started from the drop file: the options,
// else what the drop file carries, else plain defaults.
void NamesWithoutConfiguration(Session& s, const platform::LaunchSettings& launch) {
  const PassThrough& p = s.pass;
  s.BbsName = !launch.bbsName.empty()        ? launch.bbsName
              : !Trim(p.DropBbsName).empty() ? Trim(p.DropBbsName)
                                             : "the BBS";
  if (!launch.sysop.empty()) {
    SplitName(launch.sysop, s.SysopFirstName, s.SysopLastName);
  } else if (!Trim(p.DorinfoSysopFirst).empty()) {
    s.SysopFirstName = Trim(p.DorinfoSysopFirst);
    s.SysopLastName = Trim(p.DorinfoSysopLast);
  } else if (!Trim(p.DoorSysSysopName).empty()) {
    SplitName(p.DoorSysSysopName, s.SysopFirstName, s.SysopLastName);
  } else if (s.DropFormat == DropFormat::ChainTxt && !Trim(p.ChainLine23).empty()) {
    SplitName(p.ChainLine23, s.SysopFirstName, s.SysopLastName);
  } else {
    s.SysopFirstName = "Sysop";
    s.SysopLastName.clear();
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A logon time the board wrote on a 12-hour clock without AM or PM (ENiGMA's "04:58" at
// 16:58): read as 24-hour it would lie 12 hours or more before the door's start, so it is
// taken as the most recent moment it can name.
void TakeMostRecentLogon(Session& s) {
  const std::string& t = s.LoginTimeText;
  if (t.size() != 5 || !IsDigit(t[0]) || !IsDigit(t[1]) || t[2] != ':' || !IsDigit(t[3]) ||
      !IsDigit(t[4])) {
    return;  // no plain "hh:mm" (an AM or PM, seconds, no time at all)
  }
  const int hour = (t[0] - '0') * 10 + (t[1] - '0');
  const int age = ((s.StartMinute - s.LoginMinute) % 1440 + 1440) % 1440;
  if (hour >= 1 && hour <= 12 && age >= 720) {
    s.LoginMinute = static_cast<std::int16_t>((s.LoginMinute + 720) % 1440);
  }
}

// The node: --node wins over what the drop file says; a file that names none without it is
// taken as node 1 and the sysop is told.
void SettleNode(Door& door, const platform::LaunchSettings& launch) {
  Session& s = door.session;
  if (launch.node > 0) {
    s.NodeNumber = static_cast<std::int16_t>(launch.node);
    return;
  }
  if (s.NodeInDropFile) {
    return;
  }
  const std::string warning =
      "drop file " + s.DropFilePath +
      " carries no node number: node 1 is assumed; on a board with several nodes give --node N";
  if (door.state.checking) {
    door.state.checkWarnings.push_back(warning);
  } else {
    (void)door.WriteFrameworkLog("warning: " + warning);
  }
}

StreamKind StreamOf(platform::LaunchSettings::Stream stream) {
  switch (stream) {
    case platform::LaunchSettings::Stream::Stdio:
      return StreamKind::Stdio;
    case platform::LaunchSettings::Stream::Socket:
      return StreamKind::Socket;
    case platform::LaunchSettings::Stream::Connect:
      return StreamKind::Connect;
    case platform::LaunchSettings::Stream::None:
      break;
  }
  return StreamKind::None;
}

}  // namespace

DropFormat ChooseDropFormat(std::string_view dropFilePath) {
  // Matching endings of the upper-cased path accepts any case, folder and prefix:
  // "/bbs/mydoor.sys" counts as DOOR.SYS.
  const std::string path = Upper(dropFilePath);
  if (EndsWith(path, "PCBOARD.SYS")) {
    return DropFormat::PcboardSys;
  }
  if (EndsWith(path, "USERS.SYS")) {
    return DropFormat::UsersSys;
  }
  if (EndsWith(path, "DOOR.SYS")) {
    return DropFormat::DoorSys;
  }
  if (EndsWith(path, "CALLINFO.BBS")) {
    return DropFormat::CallinfoBbs;
  }
  if (EndsWith(path, "CHAIN.TXT")) {
    return DropFormat::ChainTxt;
  }
  // DORINFO1.DEF is 12 characters long, so this window holds the whole name whatever its eighth
  // character is.
  const std::string_view last12 =
      std::string_view(path).substr(path.size() > 12 ? path.size() - 12 : 0);
  if (last12.find("DORINFO") != std::string_view::npos) {
    return DropFormat::DorinfoDef;
  }
  if (EndsWith(path, "SFDOORS.DAT")) {
    return DropFormat::SfdoorsDat;
  }
  if (EndsWith(path, "USERINFO.DAT")) {
    return DropFormat::UserinfoDat;
  }
  if (EndsWith(path, "DOOR32.SYS")) {
    return DropFormat::Door32Sys;
  }
  return DropFormat::None;
}

bool IsDropFileName(std::string_view path) {
  // Only the part after the last slash is judged, so a folder called DORINFO does not make a
  // configuration file look like a drop file.
  const std::size_t slash = path.rfind('/');
  const std::string name = Upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (const char* ending : {"PCBOARD.SYS", "USERS.SYS", "DOOR.SYS", "CALLINFO.BBS", "CHAIN.TXT",
                             "SFDOORS.DAT", "USERINFO.DAT", "DOOR32.SYS"}) {
    if (EndsWith(name, ending)) {
      return true;
    }
  }
  // DORINFO.DEF, DORINFO1.DEF ... DORINFOZ.DEF, with any prefix.
  const std::size_t at = name.rfind("DORINFO");
  if (at == std::string::npos) {
    return false;
  }
  // What follows DORINFO must be ".DEF", or one character and then ".DEF": "1.DEF" has 5
  // characters and passes, "12.DEF" has 6 and fails.
  const std::string_view rest = std::string_view(name).substr(at + 7);
  return rest == ".DEF" || (rest.size() == 5 && rest.substr(1) == ".DEF");
}

// Walks the tail word by word, with i at a word's start and j just past its end. Leading and
// trailing blanks never reach the path, because a gap is copied only when another path word
// follows it.
CommandLine ParseCommandTail(std::string_view tail) {
  // A Linux path starts with "/", so only a word of its own can be the switch.
  CommandLine out;
  // Only the first switch sets the IRQ; later ones are still kept out of the path.
  bool irqSeen = false;
  // Where the last path word ended, so that the blanks inside a path are kept as given.
  std::size_t pathEnd = std::string_view::npos;
  bool switchInPath = false;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && tail[i] == ' ') {
      ++i;
    }
    std::size_t j = i;
    while (j < tail.size() && tail[j] != ' ') {
      ++j;
    }
    const std::string_view word = tail.substr(i, j - i);
    if (word.empty()) {
      break;
    }
    if (IsIrqSwitch(word)) {
      if (!irqSeen) {
        irqSeen = true;
        const double digit = TextToNumber(word.substr(1));
        out.comIrq = static_cast<std::int16_t>(digit >= 0 && digit <= 9 ? digit : 0);
      }
      switchInPath = pathEnd != std::string_view::npos;
    } else {
      // In "my  dir" pathEnd is 2 and i is 4, so both blanks are copied; "my /5 dir" becomes "my
      // dir".
      if (pathEnd != std::string_view::npos) {
        // A switch between path words leaves one blank in its place.
        out.configPath += switchInPath ? std::string_view(" ") : tail.substr(pathEnd, i - pathEnd);
      }
      out.configPath += word;
      pathEnd = j;
      switchInPath = false;
    }
    i = j;
  }
  return out;
}

void Door::StartDoor() {
  Session& s = session;
  platform::ScreenModel& screen = local();

  if (DosVersion().major < 3) {
    LocalBeep();
    screen.Clear();
    screen.NewLine();
    LocalPrintLine("This program requires the use of DOS 3.x and above!!");
    LocalBeep();
    PauseSeconds(5);
    EndDoor("N");
  }

  state.checking = state.checking || platform().process().Launch().check;
  s.TimeAdjust = 0;
  // The sysop keys are attached (OnSysopKey) but act only once enabled below.
  state.sysopKeysEnabled = false;
  SetTerminalConstants();

  const platform::LocalTime now = Now();
  s.StartMinute = getsys::MinuteOfDay(now);
  s.LastKeyTime = static_cast<float>(now.secondsSinceMidnight);

  const CommandLine command = ParseCommandTail(platform().process().CommandTail());
  const platform::LaunchSettings launch = platform().process().Launch();
  s.ComIrq = command.comIrq;
  // The board's drop file itself, named by --drop or given where the configuration file goes.
  std::string dropFile = launch.dropFile;
  if (!dropFile.empty() && !command.configPath.empty()) {
    TellStartupFailure(*this, "--drop " + dropFile + " and the configuration file " +
                                  command.configPath + " both given: use one of them");
    Exit("drop file and configuration file");
  }
  if (dropFile.empty() && IsDropFileName(command.configPath)) {
    dropFile = command.configPath;
  }
  if (command.configPath.empty() && dropFile.empty()) {
    screen.SetColor(7, 0);
    screen.Clear();
    LocalBeep();
    BigText("ERROR!", "", 8, 20, MakeAttribute(12, 0));
    screen.Locate(20, 20);
    screen.Print("No Configuration file has been specified!");
    Present();
    TellStartupFailure(*this,
                       "no configuration file and no drop file given (see --help for both forms)");
    if (Watched()) {
      PauseSeconds(5);
    }
    Exit("no configuration file");
  }

  state.handler = ErrorHandler::Framework;
  if (dropFile.empty()) {
    state.failureSubject = "configuration file";
    state.failurePath = command.configPath;
    const std::vector<std::string> config = Check(files().ReadLines(command.configPath));
    if (config.size() < 4) {
      state.failureDetail =
          "configuration file " + platform::FromWorkingDir(files().Resolve(command.configPath)) +
          ": line " + std::to_string(config.size() + 1) +
          " is missing: a configuration file needs 4 lines (the drop file's path, the BBS "
          "name, the sysop's first name, the sysop's last name)";
      RaiseError(platform::err::kInputPastEnd);
    }
    // The path keeps its case: Linux names are case-sensitive, and the rules compare it
    // upper-cased.
    s.DropFilePath = Trim(config[0]);
    s.BbsName = Trim(config[1]);
    s.SysopFirstName = Trim(config[2]);
    s.SysopLastName = Trim(config[3]);
  } else {
    s.DropFilePath = dropFile;
  }
  state.failureSubject = "drop file";
  state.failurePath = s.DropFilePath;

  const DropFormat format = ChooseDropFormat(s.DropFilePath);
  {
    getsys::DropFileHandlerScope scope(*this);
    switch (format) {
      case DropFormat::PcboardSys:
        ReadPcboardSys(*this);
        break;
      case DropFormat::UsersSys:
        ReadUsersSys(*this);
        break;
      case DropFormat::DoorSys:
        ReadDoorSys(*this);
        break;
      case DropFormat::CallinfoBbs:
        ReadCallinfoBbs(*this);
        break;
      case DropFormat::ChainTxt:
        ReadChainTxt(*this);
        break;
      case DropFormat::DorinfoDef:
        ReadDorinfoDef(*this);
        break;
      case DropFormat::SfdoorsDat:
        ReadSfdoorsDat(*this);
        break;
      case DropFormat::UserinfoDat:
        s.SavedDropPath = s.DropFilePath;
        s.DropFilePath = getsys::ReplaceEnd(s.DropFilePath, 12, "DOOR.SYS");
        ReadDoorSys(*this);
        // What USERINFO.DAT gives goes into the DOOR.SYS beside as changes.
        KeepDropFileAsRead(*this);
        s.DropFilePath = s.SavedDropPath;
        ReadUserinfoDat(*this);
        break;
      case DropFormat::Door32Sys:
        ReadDoor32Sys(*this);
        break;
      case DropFormat::None:
        LocalBeep();
        screen.NewLine();
        LocalPrintLine("Configuration error!  You must specify the path to one of the following:");
        LocalPrintLine("USER.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
        LocalPrintLine("DORINFOx.DEF, SFDOORS.DAT or CHAIN.TXT.");
        Present();
        TellStartupFailure(
            *this, (dropFile.empty() ? "configuration file " + command.configPath + ": line 1 (" +
                                           s.DropFilePath + ") names"
                                     : "drop file " + s.DropFilePath + ": the name is") +
                       " no drop file of a known format (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, "
                       "CHAIN.TXT, ...)");
        if (Watched()) {
          TickWait(2);
        }
        Exit("configuration error");
    }
  }

  state.dropFileRead = true;
  if (!dropFile.empty()) {
    NamesWithoutConfiguration(s, launch);
  }
  SettleNode(*this, launch);
  if (format == DropFormat::DoorSys || format == DropFormat::UserinfoDat ||
      format == DropFormat::CallinfoBbs || format == DropFormat::PcboardSys ||
      format == DropFormat::UsersSys) {
    TakeMostRecentLogon(s);
  }
  s.LocalMode = s.BaudText == "LOCAL" ? 1 : 0;
  ReportNode(platform::NodeReport::Phase::Starting);
  if (launch.stream != platform::LaunchSettings::Stream::None) {
    // A stream named on the command line is the caller's, whatever the port line says.
    s.Stream = StreamOf(launch.stream);
    s.StreamFd = launch.socketFd;
    s.StreamTarget = launch.connect;
    s.LocalMode = 0;
    if (s.BaudText == "LOCAL" && !s.SpeedLineText.empty() && Upper(s.SpeedLineText) != "LOCAL") {
      s.BaudText = s.SpeedLineText;  // the port line said local; the speed line has the speed
    }
  }
  if (s.DropFormat != DropFormat::UserinfoDat) {
    KeepDropFileAsRead(*this);  // with the node and speed settled; USERINFO.DAT's is kept above
  }
  state.failureSubject.clear();
  state.failurePath.clear();
  state.sysopKeysEnabled = true;
  state.timeCheckArmed = true;
  state.nextTimeCheck = platform().clock().Monotonic() + 30;

  if (state.checking) {
    return;  // the check opens nothing and sends nothing
  }
  if (s.LocalMode == 0) {
    ComOpen(s.ComPort, s.ComIrq, 8, 0, 0, 2);
    state.carrierEventArmed = true;
    state.carrierEventOn = true;
    ChooseCharset();
  }
  LogSessionStart();
  ClearScreen();
  ReportNode(platform::NodeReport::Phase::Playing);
}

}  // namespace lintel
