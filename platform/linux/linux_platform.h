#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lintel::platform {

/// The platform's own settings, given as "--" options before the door's command tail.
struct LinuxOptions {
  /// Port number to device path; ports 1-4 default to /dev/ttyS0-3.
  std::map<int, std::string> comDevices;
  /// The caller is on the door's stdin/stdout instead of a serial device.
  bool stdioLine = false;
  /// The caller is on this inherited, connected socket.
  int socketFd = -1;
  /// The caller is on a connection to this "host:port" or "unix:path", which the board serves.
  std::string connect;
  /// --telnet: Auto unless the sysop said on or off.
  LaunchSettings::Telnet telnet = LaunchSettings::Telnet::Auto;
  /// "auto" (the controlling terminal unless the caller is on it), "none", or a terminal path.
  std::string console = "auto";
  /// The caller's character set (--charset).
  Charset charset = Charset::Cp437;
  /// --console was given: the sysop chose the console, the start-up rules do not.
  bool consoleGiven = false;
  /// Game and drop files are resolved from here.
  std::string baseDir = ".";
  /// A caller who takes no byte of output for this long counts as gone (carrier lost).
  double stallSeconds = 120;
  /// Each session's caller stream is recorded here (asciicast v2); empty: not recorded.
  std::string recordDir;
  /// Everything after the options, joined by blanks.
  std::string commandTail;
  /// Start-up from the board's drop file, without a configuration file.
  std::string dropFile;
  std::string bbsName;
  std::string sysop;
  int node = 0;
  /// Diagnose the set-up instead of starting a session.
  bool check = false;
  /// With --check: also check the game directory for this user (--as USER).
  std::string checkAs;
  /// Sysop messages of a session go to stderr too, whatever it is (--log-stderr).
  bool logStderr = false;
  bool help = false;
  bool version = false;
  std::string error;  // set when the options could not be parsed
};

/// Parses argv[1..]; options come first, the first word that is not one starts the tail.
LinuxOptions ParseLinuxOptions(int argc, const char* const* argv);
/// One line per option, for --help.
std::string LinuxOptionsHelp(const std::string& program);

/// Writes a command-line error to stderr: "PROGRAM: MESSAGE" and a line end. On the stderr pipe
/// Synchronet gives a native door (SBBSNODE set), the board logs each line and sends it on to
/// the caller with its trailing white space cut to a NUL byte; there the line goes without its
/// line end, so the caller gets the text alone.
void TellUsageError(std::string_view program, std::string_view message);

/// The launch settings the options give.
LaunchSettings LaunchFrom(const LinuxOptions& options);
/// True when this process leads the session of its controlling terminal, as a board's child on
/// a fresh pseudo-terminal does (a door started from a shell never does: the shell leads).
bool LeadsOwnTerminalSession();

/// The real platform. Installs the signal handling (SIGPIPE ignored; SIGHUP and SIGTERM
/// reported as carrier loss) and restores the terminal on every way out.
std::unique_ptr<Platform> MakeLinuxPlatform(const LinuxOptions& options);

}  // namespace lintel::platform
