#pragma once

// extra, Coinfever's companion program: the daily maintenance, the bulletins and the set-up of
// a game directory. The game runs "extra maint" and "extra bull" in its game directory.

#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace coinfever::companion {

/// One run of the program: its arguments (without the program name), the moment it runs at,
/// and the path of the program itself (where the installed display files are looked for).
struct Invocation {
  std::vector<std::string> args;
  lintel::platform::LocalTime now;
  std::string programPath;
  /// The name it was started by, which its messages and help use: "coinfever-extra" as
  /// installed for sysops, "extra" where the game runs it.
  std::string programName = "extra";
};

/// The help text for the program started as `me`: the usage forms, then one line (or two) per
/// command and option, within 80 columns.
std::string HelpText(const std::string& me = "extra");

/// The --version text: the program's name, the project's version, the version the game's
/// screens show and the licence.
std::string VersionText(const std::string& me = "extra");

/// A game directory holds the game's configuration, sysop.cfg (extra init makes it); the
/// commands that work on one refuse a directory without it.
bool IsGameDirectory(const lintel::platform::Files& files);

/// Runs the program; messages go to `out`, errors to `err`. Returns the exit status: 0 done,
/// 1 a file could not be read or written, 2 a bad command line.
int RunExtra(const Invocation& run, std::ostream& out, std::ostream& err);

}  // namespace coinfever::companion
