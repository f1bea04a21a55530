#pragma once

// The daily maintenance: Coinfever is played in tournaments of a set number of days. cfday.dat
// holds the days left in the running one; each maintenance counts them down by the days since
// the last maintenance, and when they run out the roster is archived and started afresh, so
// bankrupt players are back in the game.

#include <string>
#include <string_view>

#include "companion/league/league.h"
#include "game/journal.h"
#include "game/records.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace coinfever::companion {

/// The companion's own settings file in the game directory.
inline constexpr std::string_view kExtraConfigFile = "extra.cfg";
/// On a board in a league: the start (YYYY-MM-DD) of the league tournament its roster is in.
inline constexpr std::string_view kLeagueTournamentFile = "league-tournament.dat";
/// Days in a tournament when extra.cfg does not say.
inline constexpr int kDefaultTournamentDays = 30;

/// The companion's settings.
struct ExtraConfig {
  int tournamentDays = kDefaultTournamentDays;
};

/// extra.cfg's text: line 1 is the number of days in a tournament (1 or more); later lines are
/// free text. A first line that is not such a number: error 13.
Result<ExtraConfig> ParseExtraConfig(std::string_view text);
/// The text extra.cfg is created with.
std::string FormatExtraConfig(const ExtraConfig& config);
/// extra.cfg from the game directory; the defaults when the file does not exist.
Result<ExtraConfig> LoadExtraConfig(lintel::platform::Files& files);

/// What one maintenance run did.
struct MaintenanceReport {
  /// False when maint.dat already held today's date: another node did today's work.
  bool ran = false;
  int daysCounted = 0;  // the days since the last maintenance that were counted down
  float daysLeft = 0;   // cfday.dat afterwards
  bool newTournament = false;
  std::string archive;  // where the old roster went, when a new tournament started
  /// Journals of sessions that did not end, completed first (each logged in lintel.log, and in
  /// cfever.log when it stored a session), and those that could not be.
  std::vector<JournalCompletion> journals;
  std::vector<std::string> journalProblems;
};

/// Whole days from `from` to `to` (negative when `to` is earlier).
int DaysBetween(const CalendarDate& from, const CalendarDate& to);

/// The name of the archive a roster ending on `today` is kept in: cfplayer-YYYY-MM-DD.dat.
std::string ArchiveName(const CalendarDate& today);

/// Runs the daily maintenance for `today` while holding the game files' lock, so nodes that
/// run it at the same time count the days down once. First, in that hold, it completes the
/// journals of nodes that died (before a new tournament could archive their players). A
/// maintenance date that is empty or not a date counts nothing (the first maintenance); a date
/// after today (the clock was set back) counts nothing either. maint.dat is written last, so a run
/// that fails is repeated by the next one.
///
/// With a league's `calendar` the days left are the league tournament's, and the roster starts
/// afresh when today is in a later league tournament than the one it is in
/// (kLeagueTournamentFile; a board that has none yet adopts the calendar without a new start).
Result<MaintenanceReport> RunMaintenance(lintel::platform::Files& files,
                                         const lintel::platform::LocalTime& today,
                                         const league::Calendar* calendar = nullptr);

}  // namespace coinfever::companion
