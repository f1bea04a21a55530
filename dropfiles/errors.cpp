#include "dropfiles/errors.h"

#include <cstdio>

#include "door/door.h"
#include "dropfiles/numbers.h"

namespace lintel {

const char* ErrorText(int code) {
  switch (code) {
    case 5:
      return "Illegal Function Call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of Memory";
    case 9:
      return "Subscript out of range";
    case 11:
      return "Division by Zero";
    case 13:
      return "Type Mismatch";
    case 14:
      return "Out of String Space";
    case 24:
      return "Device Timeout";
    case 52:
      return "Bad File Number";
    case 53:
      return "File not found";
    case 54:
      return "Bad File Mode";
    case 55:
      return "File already OPEN";
    case 57:
      return "Device I/O Error";
    case 58:
      return "File Already Exists";
    case 61:
      return "Disk Full";
    case 62:
      return "Input Past End";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Undefined error";
  }
}

// The month comes before the day, and the fields are padded with zeros: 9 hours, 5 minutes and 0
// seconds give "09:05:00". snprintf cuts off whatever would not fit a buffer.
std::string ErrorLogLine(int code, int location, const platform::LocalTime& when) {
  char date[16];
  char time[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", when.month, when.day, when.year);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return "Lintel: ERROR # " + NumberToText(static_cast<std::int64_t>(code)) + " " + " in Line" +
         NumberToText(static_cast<std::int64_t>(location)) + " " + " ON " + date + " AT " + time +
         "\r\n";
}

// The detail has to be recorded before Exit, because CheckStartDoor reads checkProblems once the
// exit reaches it. Were Exit to return, a check would fall through to the handlers below and write
// to the logs.
void Door::RaiseError(int code, int location) {
  if (state.checking) {
    state.checkProblems.push_back(FailureDetail(code));
    Exit("error " + std::to_string(code));
  }
  if (state.handler == ErrorHandler::DropFile) {
    HandleDropFileError(code, location);
  }
  HandleFrameworkError(code, location);
}

// The window is set back to rows 1 to 25 before clearing, so a smaller window left by the game
// does not confine the banner.
void Door::HandleFrameworkError(int code, int location) {
  state.ending = true;
  platform::ScreenModel& screen = local();
  screen.SetWindow(1, 25);
  screen.SetColor(7, 0);
  screen.Clear();
  BigText("ERROR!", "", 8, 15, MakeAttribute(12, 0));
  if (Watched()) {
    PauseSeconds(5);  // a banner nobody watches would only hold the node
  }
  ReportError(code, location);
}

void Door::HandleDropFileError(int code, int location) {
  ReportError(code, location);
}

void Door::ReportError(int code, int location) {
  state.ending = true;
  platform::ScreenModel& screen = local();
  screen.SetColor(28, 0);
  LocalBeep();
  screen.NewLine();
  screen.Print(ErrorText(code));
  screen.SetColor(15, 0);
  screen.Print("  Aborting.......");
  screen.NewLine();
  const std::string detail = FailureDetail(code);
  screen.SetColor(7, 0);
  // The error's text is on the line above: the screen shows what failed and why.
  const std::size_t what = detail.find("): ");
  const std::string shown = what == std::string::npos ? std::string() : detail.substr(what + 3);
  for (std::size_t at = 0; at < shown.size(); at += 79) {
    screen.Print(shown.substr(at, 79));
    screen.NewLine();
  }
  Present();
  if (Watched()) {
    PauseSeconds(2);
  }
  LocalBeep();
  // LINTEL.ERR keeps its fixed line; the detail goes to the framework log beside it. When
  // neither can be written (a full disk, a read-only directory) the system log gets it.
  const bool errLogged =
      static_cast<bool>(files().Append("LINTEL.ERR", ErrorLogLine(code, location, Now())));
  const bool detailLogged =
      WriteFrameworkLog("node " + std::to_string(session.NodeNumber) + " failure: " + detail);
  platform().process().TellSysop(detail, !errLogged && !detailLogged);
  // Whatever failed, the board gets its drop file back once it was read, rather than finding
  // a stale one or none.
  if (state.dropFileRead) {
    ReturnDropFile();
  }
  ComClose();
  Exit("error " + std::to_string(code));
}

}  // namespace lintel
