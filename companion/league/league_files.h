#pragma once

// League play on disk: league.cfg in the game directory, the packets in the directories the
// mailer serves, this board's league state, and the `extra league` verbs. The mailer carries the
// packets; nothing here opens a network connection.
//
// Files in the game directory:
//   league.cfg           the league's settings (league.h)
//   league.dat           this board's state: the last sequence numbers written and taken
//   league-standings.cfl a member's newest standings, as taken from the hub
//   leagbull.dat         the league bulletin (ANSI), cfleague.txt the same as plain text
//   league-hub/          the hub's newest packet from each member, per tournament
//   league-refused/      packets refused, kept for the sysop to look at
// Every import writes what it took and what it refused, and why, to lintel.log.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "companion/league/league.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace coinfever::league {

inline constexpr std::string_view kConfigFile = "league.cfg";
inline constexpr std::string_view kStateFile = "league.dat";
inline constexpr std::string_view kStandingsFile = "league-standings.cfl";
inline constexpr std::string_view kBulletinFile = "leagbull.dat";
inline constexpr std::string_view kListFile = "cfleague.txt";
inline constexpr std::string_view kHubStore = "league-hub";
inline constexpr std::string_view kRefusedDir = "league-refused";

/// Whether the game directory has a league.cfg.
bool InLeague(const lintel::platform::Files& files);

/// A member's part of `extra maint`, before the day's maintenance: sends the scores and takes
/// the newest standings; then gives the calendar the maintenance follows (none until the hub's
/// first standings). What fails is reported on `out` and in lintel.log and stops no maintenance.
std::optional<Calendar> SyncBeforeMaintenance(lintel::platform::Files& files,
                                              const lintel::platform::LocalTime& now,
                                              std::ostream& out);
/// After the maintenance: the league bulletins for the new day.
void BulletinsAfterMaintenance(lintel::platform::Files& files,
                               const lintel::platform::LocalTime& now, std::ostream& out);

/// `extra league VERB [OPTIONS]`: join, leave, status, sync, hub. Returns the exit status: 0
/// done, 1 a file could not be read or written or a packet could not be sent, 2 a bad command
/// line or league.cfg.
int RunLeague(const std::vector<std::string>& args, lintel::platform::Files& files,
              const lintel::platform::LocalTime& now, std::ostream& out, std::ostream& err);

/// The help lines of the league verbs.
std::string LeagueHelpText();

}  // namespace coinfever::league
