#pragma once

// Setting up a game directory: every file the game reads, with defaults a sysop can start from.

#include <string>
#include <vector>

#include "game/records.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace coinfever::companion {

/// The settings sysop.cfg is created with.
inline constexpr SysopConfig kDefaultSysopConfig{1000, 25, 500};

/// The display files the game shows; they come from the data directory.
inline constexpr std::string_view kDisplayFiles[] = {
    "cf1.dat",    "cf2.dat", "cf3.dat",     "cfhelp.dat",
    "payoff.dat", "cf4.dat", "oneplay.dat", "bankrupt.dat",
};

/// The text sysop.cfg is created with: the three settings, then two lines of explanation (the
/// game reads and ignores lines 4 and 5).
std::string FormatDefaultSysopConfig();

/// Where the display files are: <prefix>/share/coinfever for a program installed in
/// <prefix>/lib/coinfever or <prefix>/bin, or the source tree's data/ for a program in a build
/// tree (found through CMakeCache.txt or a parent directory). Empty when none of them holds the
/// display files.
std::string FindDataDir(const std::string& programPath);

/// What InitGameDir did, file by file.
struct InitReport {
  std::vector<std::string> created;
  std::vector<std::string> kept;     // already there, left as they were
  std::vector<std::string> missing;  // display files the data directory did not have
};

/// Creates every file the game needs in `files`' directory (which must exist) and never
/// overwrites one that exists: the display files copied from `dataDir`, sysop.cfg, cfplayer.dat
/// with the count 0, stats.dat with the reset values, cfhigh.dat with nobody's 0, an empty
/// maint.dat (so the first caller runs the maintenance), cfday.dat with a full tournament,
/// extra.cfg with its length, and the bulletins.
Result<InitReport> InitGameDir(lintel::platform::Files& files, const std::string& dataDir,
                               int tournamentDays, const lintel::platform::LocalTime& today);

}  // namespace coinfever::companion
