#pragma once

// extra, Coinfever's companion program: the daily maintenance, the bulletins and the set-up of
// a game directory. The game runs "extra maint" and "extra bull" in its game directory.

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace coinfever::companion {

/// One run of the program: its arguments (without the program name), the moment it runs at,
/// and the path of the program itself (where the installed display files are looked for).
struct Invocation {
  std::vector<std::string> args;
  lintel::platform::LocalTime now;
  std::string programPath;
};

/// The help text, one line per command and option.
std::string HelpText();

/// The --version text: the program's name and the project's version.
std::string VersionText();

/// Runs the program; messages go to `out`, errors to `err`. Returns the exit status: 0 done,
/// 1 a file could not be read or written, 2 a bad command line.
int RunExtra(const Invocation& run, std::ostream& out, std::ostream& err);

}  // namespace coinfever::companion
