// The set-up check: start-up runs as for a session, but opens no line, sends nothing and
// logs nothing; what it would do and every problem it would stop on are reported instead.

#include "dropfiles/check.h"

#include "dropfiles/getsys.h"
#include "dropfiles/numbers.h"
#include "platform/descriptor.h"
#include "term/cp437.h"

namespace lintel {
namespace {

// The fields the text drop files fill, line by line.
const char* const kDoorSysFields[] = {"port",
                                      "speed",
                                      "data bits",
                                      "node",
                                      "DTE speed",
                                      "local display",
                                      "printer",
                                      "page bell",
                                      "caller alarm",
                                      "caller's name",
                                      "city",
                                      "home phone",
                                      "data phone",
                                      "password",
                                      "security level",
                                      "times on",
                                      "last date on",
                                      "seconds left",
                                      "minutes left",
                                      "graphics",
                                      "page length",
                                      "expert mode",
                                      "conferences",
                                      "conference exited",
                                      "expiration date",
                                      "user record",
                                      "protocol",
                                      "uploads",
                                      "downloads",
                                      "kB downloaded today",
                                      "kB daily limit",
                                      "birth date",
                                      "main directory",
                                      "general directory",
                                      "sysop's name",
                                      "alias",
                                      "event time",
                                      "error-corrected",
                                      "ANSI in NG mode",
                                      "record locking",
                                      "default colour",
                                      "time credits",
                                      "last new-files scan",
                                      "login time",
                                      "last call time",
                                      "daily file limit",
                                      "files today",
                                      "kB uploaded",
                                      "kB downloaded",
                                      "comment",
                                      "doors opened",
                                      "messages left"};
const char* const kDoor32Fields[] = {"comm type (0 local, 1 serial, 2 telnet)",
                                     "comm handle",
                                     "speed",
                                     "BBS software",
                                     "user record",
                                     "caller's name",
                                     "alias",
                                     "security level",
                                     "minutes left",
                                     "emulation (1 ANSI)",
                                     "node"};
const char* const kDorinfoFields[] = {
    "BBS name",       "sysop's first name",  "sysop's last name",  "port", "speed",
    "network flag",   "caller's first name", "caller's last name", "city", "graphics (1 ANSI)",
    "security level", "minutes left",        "serial driver"};

const char* FormatName(DropFormat f) {
  switch (f) {
    case DropFormat::PcboardSys:
      return "PCBOARD.SYS";
    case DropFormat::UsersSys:
      return "USERS.SYS";
    case DropFormat::DoorSys:
      return "DOOR.SYS";
    case DropFormat::CallinfoBbs:
      return "CALLINFO.BBS";
    case DropFormat::ChainTxt:
      return "CHAIN.TXT";
    case DropFormat::DorinfoDef:
      return "DORINFOx.DEF";
    case DropFormat::SfdoorsDat:
      return "SFDOORS.DAT";
    case DropFormat::UserinfoDat:
      return "USERINFO.DAT (with the DOOR.SYS beside it)";
    case DropFormat::Door32Sys:
      return "DOOR32.SYS";
    case DropFormat::None:
      break;
  }
  return "none";
}

template <std::size_t N>
const char* FieldOf(const char* const (&table)[N], std::size_t index) {
  return index < N ? table[index] : "not read";
}

// Reads the file from disk again and pairs each line with its name by position alone; from the
// session it takes just the format, the path and the password.
void ListLines(Door& door, std::string& out) {
  const Session& s = door.session;
  const DropFormat f = s.DropFormat;
  if (f == DropFormat::PcboardSys || f == DropFormat::UsersSys) {
    out += "  (a binary record: no lines to list)\n";
    return;
  }
  platform::Result<std::vector<std::string>> lines = door.files().ReadLines(s.DropFilePath);
  if (!lines) {
    return;
  }
  for (std::size_t i = 0; i < lines->size(); ++i) {
    // Stays empty for the text formats without a table, such as CALLINFO.BBS and CHAIN.TXT, whose
    // lines then show a number and a value but no name.
    const char* field = "";
    if (f == DropFormat::DoorSys || f == DropFormat::UserinfoDat) {
      field = FieldOf(kDoorSysFields, i);
    } else if (f == DropFormat::Door32Sys) {
      field = FieldOf(kDoor32Fields, i);
    } else if (f == DropFormat::DorinfoDef) {
      field = FieldOf(kDorinfoFields, i);
    }
    const std::string value = Trim((*lines)[i]);
    // The password is found by value, not by position, so formats without a table are covered too,
    // and another line with the same text is masked with it. Both sides are trimmed because a
    // reader may keep the blanks, as the CALLINFO.BBS one does. An empty password must match
    // nothing, or every blank line would be masked.
    const bool secret = !s.Password.empty() && value == Trim(s.Password);
    out += "  line " + std::to_string(i + 1) + (*field != '\0' ? std::string(" ") + field : "") +
           ": " +
           (secret ? std::string("(password, not shown)")
                   : "\"" + platform::ControlsReplaced(value) + "\"") +
           "\n";
  }
}

// What the line would speak on the stream, and why.
std::string TelnetOn(Door& door, int socketFd) {
  const platform::LaunchSettings::Telnet given = door.platform().process().Launch().telnet;
  const char* why = given == platform::LaunchSettings::Telnet::Auto ? "" : ", as --telnet says";
  return platform::SpeaksTelnet(given, socketFd)
             ? std::string(" (telnet") + why + ")"
             : std::string(" (raw bytes, no telnet") + why + ")";
}

// Returns the description and appends whatever would stop the line to `problems`. Local mode is
// settled first, then a stream, and the serial port last, so a port number has no effect once a
// stream is set.
std::string LineOf(Door& door, std::vector<std::string>& problems) {
  const Session& s = door.session;
  if (s.LocalMode != 0) {
    return "local (nobody on a line; the sysop plays at the console)";
  }
  switch (s.Stream) {
    case StreamKind::Stdio:
      return "the caller on standard input and output" + TelnetOn(door, -1);
    case StreamKind::Socket:
      if (!platform::IsOpenSocket(s.StreamFd)) {
        problems.push_back("socket " + std::to_string(s.StreamFd) +
                           " is not an open socket: start the door with --stdio, --socket FD "
                           "or --connect HOST:PORT for the stream the board gives it");
        return "the caller on socket " + std::to_string(s.StreamFd);
      }
      return "the caller on socket " + std::to_string(s.StreamFd) + TelnetOn(door, s.StreamFd);
    case StreamKind::Connect:
      return "a connection to " + s.StreamTarget + TelnetOn(door, -1) + "; not tried by the check";
    case StreamKind::None:
      break;
  }
  // Port 0 is only described here, not added as a problem, so the check can still end with "ok".
  if (s.ComPort == 0) {
    return "remote, but no port: output for the caller goes nowhere";
  }
  // The port has to map to a device before access can be tested. Port 2 without one asks for
  // "--com 2=DEVICE"; with one, an empty answer from AccessProblem means there is nothing to
  // report.
  const std::string device = door.platform().line().DeviceFor(s.ComPort);
  if (device.empty()) {
    problems.push_back("serial port " + std::to_string(s.ComPort) +
                       " has no device: give one with --com " + std::to_string(s.ComPort) +
                       "=DEVICE");
  } else if (std::string why = platform::AccessProblem(device, platform::Access::ReadWrite);
             !why.empty()) {
    problems.push_back("serial device " + device + ": " + why);
  }
  return "serial port " + std::to_string(s.ComPort) + (device.empty() ? "" : " (" + device + ")");
}

}  // namespace

bool CheckStartDoor(Door& door, const std::vector<std::string>& gameFiles, std::string& out,
                    const ProgramCheck& program) {
  // Has to be set before StartDoor: with it, RaiseError stores the failure in checkProblems and
  // exits at once; without it, the error screen, the pauses and the LINTEL.ERR entry would follow.
  door.state.checking = true;
  bool started = false;
  try {
    door.StartDoor();
    started = true;
  } catch (const DoorExit& e) {
    // RaiseError has already stored a fuller text than `how`, so the exit itself is reported only
    // when no problem was recorded; otherwise one failure would be listed twice.
    if (door.state.checkProblems.empty()) {
      door.state.checkProblems.push_back("start-up ends: " + e.how);
    }
  }
  Session& s = door.session;
  std::vector<std::string> problems = door.state.checkProblems;
  const CommandLine command = ParseCommandTail(door.platform().process().CommandTail());
  const platform::LaunchSettings launch = door.platform().process().Launch();
  // A drop file given at launch, or a drop-file name in the command tail, means no configuration
  // file: the tail "GAME.CFG /5" names GAME.CFG, while "DOOR.SYS" reports none.
  if (launch.dropFile.empty() && !command.configPath.empty() &&
      !IsDropFileName(command.configPath)) {
    out += "configuration file: " + command.configPath + "\n";
  } else {
    out += "configuration file: none (the board's drop file is used as it is)\n";
  }
  out += "drop file: " + (s.DropFilePath.empty() ? std::string("(none)") : s.DropFilePath) + "\n";
  // Worked out from the path again, since the session's own format is still None when start-up
  // ended before a reader ran.
  out += "format: " + std::string(FormatName(ChooseDropFormat(s.DropFilePath))) + "\n";
  // After a failed start, a format other than None shows that a reader had begun, so the lines are
  // still listed and may show what it stopped on.
  if (started || s.DropFormat != DropFormat::None) {
    ListLines(door, out);
  }
  // The caller and session values count only after a full start. LineOf may add problems, so it
  // has to run before the list is printed.
  if (started) {
    out += "caller: \"" + platform::ControlsReplaced(s.UserName) + "\", node " +
           std::to_string(s.NodeNumber) + ", " + std::to_string(s.MinutesAtEntry) + " minutes\n";
    out += "BBS: \"" + s.BbsName + "\", sysop: \"" +
           Trim(s.SysopFirstName + " " + s.SysopLastName) + "\"\n";
    out += "session: " + LineOf(door, problems) + "\n";
  }
  // Checked after a failed start as well, so one run names the missing files along with the
  // start-up problem.
  for (const std::string& name : gameFiles) {
    if (!door.files().Exists(name)) {
      problems.push_back("game file " + name + " is missing in the game directory " +
                         door.files().baseDir() + " (run extra init there)");
    }
  }
  for (const std::string& note : program.notes) {
    out += note + "\n";
  }
  problems.insert(problems.end(), program.problems.begin(), program.problems.end());
  // Warnings are printed but never enter `problems`, so they leave the verdict alone.
  for (const std::string& w : door.state.checkWarnings) {
    out += "warning: " + w + "\n";
  }
  // A "fix: " line carries its own label and is indented under the entry before it. It is an entry
  // like the others, so it too makes the list non-empty.
  for (const std::string& p : problems) {
    out += (p.starts_with("fix: ") ? "  " : "problem: ") + p + "\n";
  }
  // `started` needs no test here: a failed start has left at least one entry, through the catch
  // above.
  out += problems.empty() ? "ok: a session would start\n" : "not ok: a session would not start\n";
  return problems.empty();
}

}  // namespace lintel
