#include "door/door.h"
#include "dropfiles/getsys.h"
#include "dropfiles/getsys_common.h"
#include "dropfiles/numbers.h"

namespace lintel {

namespace {

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool IsIrqSwitch(std::string_view word) {
  return !word.empty() && word[0] == '/' && word.size() <= 2;
}

}  // namespace

DropFormat ChooseDropFormat(std::string_view dropFilePath) {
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

CommandLine ParseCommandTail(std::string_view tail) {
  // A Linux path starts with "/", so only a word of its own can be the switch.
  CommandLine out;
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

  s.TimeAdjust = 0;
  // The sysop keys are attached (OnSysopKey) but act only once enabled below.
  state.sysopKeysEnabled = false;
  SetTerminalConstants();

  const platform::LocalTime now = Now();
  s.StartMinute = getsys::MinuteOfDay(now);
  s.LastKeyTime = static_cast<float>(now.secondsSinceMidnight);

  const CommandLine command = ParseCommandTail(platform().process().CommandTail());
  s.ComIrq = command.comIrq;
  if (command.configPath.empty()) {
    screen.SetColor(7, 0);
    screen.Clear();
    LocalBeep();
    BigText("ERROR!", "", 8, 20, MakeAttribute(12, 0));
    screen.Locate(20, 20);
    screen.Print("No Configuration file has been specified!");
    Present();
    PauseSeconds(5);
    Exit("no configuration file");
  }

  state.handler = ErrorHandler::Framework;
  const std::vector<std::string> config = Check(files().ReadLines(command.configPath));
  if (config.size() < 4) {
    RaiseError(platform::err::kInputPastEnd);
  }
  // The path keeps its case: Linux names are case-sensitive, and the rules compare it
  // upper-cased.
  s.DropFilePath = Trim(config[0]);
  s.BbsName = Trim(config[1]);
  s.SysopFirstName = Trim(config[2]);
  s.SysopLastName = Trim(config[3]);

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
        TickWait(2);
        Exit("configuration error");
    }
  }

  s.LocalMode = s.BaudText == "LOCAL" ? 1 : 0;
  ReportNode(platform::NodeReport::Phase::Starting);
  state.sysopKeysEnabled = true;
  state.timeCheckArmed = true;
  state.nextTimeCheck = platform().clock().Monotonic() + 30;

  if (s.LocalMode == 0) {
    ComOpen(s.ComPort, s.ComIrq, 8, 0, 0, 2);
    state.carrierEventArmed = true;
    state.carrierEventOn = true;
    ChooseCharset();
  }
  ClearScreen();
  ReportNode(platform::NodeReport::Phase::Playing);
}

}  // namespace lintel
