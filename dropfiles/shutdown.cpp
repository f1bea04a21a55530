/*
 * Ends a session: gives the drop file back to the BBS in the format it was read in, says goodbye,
 * hangs up if asked, and exits. EndDoor sets the order: closing step, closing of files, goodbye
 * text, drop file, hang-up, exit. RefuseSession reports why a caller is turned away and then takes
 * the same path. Flags in the shared door state keep the closing step and the drop file write from
 * running twice.
 */
#include <cmath>
#include <utility>

#include "door/door.h"
#include "dropfiles/numbers.h"
#include "dropfiles/putsys.h"

namespace lintel {

namespace {

// Blanks that centre a goodbye line: the measured text is cut to 78 characters and the margin
// rounded to the nearest integer, halves to the even neighbour.
std::string Margin(std::size_t measuredLength) {
  // A length of 25 gives 27.5, so 28 blanks; 27 gives 26.5, so 26. The cap at 78 keeps the margin
  // at 1 or more.
  const double n =
      std::nearbyint((80.0 - static_cast<double>(std::min<std::size_t>(measuredLength, 78))) / 2);
  return std::string(static_cast<std::size_t>(n), ' ');
}

// Writes the DOOR.SYS beside a USERINFO.DAT.
void WriteDoorSysBeside(Door& door) {
  Session& s = door.session;
  s.SavedDropPath = s.DropFilePath;
  // Cuts the 12 characters of "USERINFO.DAT" and keeps the directory; a path shorter than that
  // becomes plain "DOOR.SYS".
  s.DropFilePath =
      s.DropFilePath.substr(0, s.DropFilePath.size() >= 12 ? s.DropFilePath.size() - 12 : 0) +
      "DOOR.SYS";
  WriteDoorSys(door);
  s.DropFilePath = s.SavedDropPath;
}

}  // namespace

void Door::SetClosingStep(std::function<void(SessionEnd)> step) {
  closingStep_ = std::move(step);
}

void Door::ReturnDropFile() {
  if (state.dropFileReturning) {
    return;
  }
  // Set before any writing, so a second call made while a writer is still running returns at once.
  state.dropFileReturning = true;
  Session& s = session;
  if (!s.TimeFieldsComputed) {
    ComputeTimeFields();
  }
  state.handler = ErrorHandler::Framework;
  switch (s.DropFormat) {
    case DropFormat::PcboardSys:
      WritePcboardSys(*this);
      break;
    case DropFormat::UsersSys:
      WriteUsersSys(*this);
      break;
    case DropFormat::DoorSys:
      WriteDoorSys(*this);
      break;
    case DropFormat::CallinfoBbs:
      WriteCallinfoBbs(*this);
      break;
    case DropFormat::ChainTxt:
      WriteChainTxt(*this);
      break;
    case DropFormat::DorinfoDef:
      WriteDorinfoDef(*this);
      break;
    case DropFormat::SfdoorsDat:
      WriteSfdoorsDat(*this);
      break;
    case DropFormat::UserinfoDat:
      WriteDoorSysBeside(*this);
      break;
    case DropFormat::Door32Sys:
      break;  // the BBS does not read it back
    case DropFormat::None:
      LocalBeep();
      LocalPrintLine("Error writing " + s.DropFilePath);
      break;
  }
}

void Door::EndDoor(std::string_view modeIn, SessionEnd how) {
  Session& s = session;
  const std::string mode = Upper(modeIn);
  state.ending = true;  // no event may interrupt the ending
  ReportNode(platform::NodeReport::Phase::Ending);
  // The flag goes up before the call, so a step that itself ends the door is not run again.
  if (closingStep_ && !state.closingStepRun) {
    state.closingStepRun = true;
    closingStep_(how);
  }
  files().CloseAll();

  if (mode == "Y") {
    NewLines(2);
    const std::string bbs = Trim(s.BbsName);
    // 20 is the length of "Thank you for using "; the two ^ marks are left out of the measure.
    ShowText(Margin(20 + s.DoorName.size()) + "Thank you for using ^" + s.DoorName + "^", 14, 0, 0,
             0, 0, 0, 1, 0, 0);
    NewLines(1);
    ShowText(Margin(18 + bbs.size() + 9) + "Please wait while |" + bbs + "| reloads.", 11, 0, 0, 0,
             0, 0, 1, 0, 0);
    ShowText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0);
    NewLines(2);
  }
  if (mode == "G") {
    // Must precede ReturnDropFile: the PCBoard writers blank the record and add the caller log
    // lines when this is set.
    s.LogoffMode = -1;
  }

  ReturnDropFile();

  if (s.LogoffMode == -1) {
    NewLines(1);
    ShowText("Minutes Used:" + NumberToText(static_cast<std::int64_t>(s.MinutesUsed)), 11, 0, 0, 0,
             0, 0, 1, 0, 0);
    NewLines(1);
    ShowText("Thanks for calling, " + s.FirstName + "!", 10, 0, 0, 0, 0, 0, 1, 0, 0);
    if (s.LocalMode == 0) {
      // Off before DTR drops, so the carrier loss caused here does not raise the event.
      state.carrierEventOn = false;
      TickWait(2);
      ComSetDtr(0);
      TickWait(2);
      ComSetDtr(1);
      TickWait(2);
      ComSendString("ATH1" + s.LineEnd);
      TickWait(2);
    }
  }
  if (s.LocalMode == 0) {
    ComClose();
  }
  files().CloseAll();
  Exit("EndDoor " + mode);
}

void Door::RefuseSession(std::string_view callerLine, const std::vector<std::string>& detail) {
  const std::string node = "node " + std::to_string(session.NodeNumber);
  for (const std::string& line : detail) {
    const bool logged = WriteFrameworkLog(node + " refused: " + line);
    platform().process().TellSysop(line, !logged);
  }
  ShowText(callerLine, 7, 0, 0, 0, 0, 0, 1, 0, 0);
  if (Watched()) {
    // The sysop at the console reads why, below the caller's line (the caller sees none of it).
    for (const std::string& line : detail) {
      // A line of 200 characters prints as 79, 79 and 42; an empty one prints nothing.
      for (std::size_t at = 0; at < line.size(); at += 79) {
        LocalPrintLine(line.substr(at, 79));
      }
    }
    PauseSeconds(5);
  }
  // "N" skips the goodbye text and leaves LogoffMode as it was.
  EndDoor("N");
}

}  // namespace lintel
