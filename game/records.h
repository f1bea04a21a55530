#pragma once

// The game's files in the game directory: their records, their text forms (pure functions on
// strings) and their loading and saving through the platform's files.
//
// Several nodes may share one game directory. Every rewrite of cfplayer.dat, stats.dat and
// cfhigh.dat replaces the file atomically, and every read-modify-write of a game file is done
// while holding LockGameFiles(); the game and the companion program take the same lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/text.h"
#include "platform/error_code.h"
#include "platform/files.h"

namespace coinfever {

using lintel::platform::Result;
using lintel::platform::Status;

/// File names in the game directory.
inline constexpr std::string_view kSysopConfigFile = "sysop.cfg";
inline constexpr std::string_view kActivityLogFile = "cfever.log";
inline constexpr std::string_view kRosterFile = "cfplayer.dat";
inline constexpr std::string_view kStatsFile = "stats.dat";
inline constexpr std::string_view kHighScoreFile = "cfhigh.dat";
inline constexpr std::string_view kMaintFile = "maint.dat";
inline constexpr std::string_view kDayCountFile = "cfday.dat";
inline constexpr std::string_view kHighBulletinFile = "highbull.dat";
/// The lock file that serialises read-modify-writes of the game files between nodes.
inline constexpr std::string_view kLockFile = "cfever.lck";

// --- sysop.cfg ---

/// The game's own settings (five lines; lines 4 and 5 are free text the game ignores).
struct SysopConfig {
  std::int32_t jackpotBase = 0;
  float pullsPerSession = 0;
  std::int32_t startingCoins = 0;
};

/// Lines of sysop.cfg to settings. Fewer than five lines: error 62; a number line that is not
/// a number: error 13; a whole number outside 32 bits: error 6.
Result<SysopConfig> ParseSysopConfig(const std::vector<std::string>& lines);
/// Only the first line (the re-read after a jackpot); the same errors.
Result<std::int32_t> ParseJackpotBase(const std::vector<std::string>& lines);

// --- cfplayer.dat ---

/// One player.
struct RosterEntry {
  std::string name;        // as stored: StoredName of the caller's name
  std::string lastPlayed;  // MM-DD-YYYY
  std::int32_t coins = 0;
  bool operator==(const RosterEntry&) const = default;
};

/// The places of the top ten the bulletins show.
inline constexpr std::size_t kTopTenPlaces = 10;

/// The roster in file order; its count is entries.size(). There is no cap on the count.
struct PlayerRoster {
  std::vector<RosterEntry> entries;
};

/// A caller's name as the game writes it anywhere (log, game files): no control character
/// (bytes 0-31 and 127) reaches a file raw. A CR or LF becomes a blank, any other one a question
/// mark; bytes 128 and up are CP437 glyphs and stay.
std::string CleanName(std::string_view callerName);
/// A caller's name as the game files store and compare it: without the blanks around it,
/// CleanName, and since a double quote cannot be written inside a quoted field, each becomes an
/// apostrophe.
std::string StoredName(std::string_view callerName);
/// Whether a name read from a game file is the player `storedName` (a StoredName): the file's
/// name is compared in its stored form, so an entry written before a replacement still matches.
bool SameName(std::string_view fileName, std::string_view storedName);

/// Write-style text of cfplayer.dat to the roster: the count line, then the entries, every one
/// up to the end of the text (or a Ctrl-Z), whatever the count says (RosterCountLine tells what
/// it says). No count line, or an entry cut short: error 62; a count or coins that is not a
/// number: error 13; a negative count: error 9.
Result<PlayerRoster> ParseRoster(std::string_view text);
/// The count line of a roster's text that ParseRoster takes.
std::int32_t RosterCountLine(std::string_view text);
/// The roster in write style, CR LF line ends. Names go through StoredName, so the file always
/// reads back.
std::string FormatRoster(const PlayerRoster& roster);

/// Selection sort, descending by coins; among equal maxima the lowest slot is chosen and the
/// exchanges decide the order of equal balances (not a stable sort).
void SortRoster(PlayerRoster& roster);
/// The first `count` entries of SortRoster's order (all of them when there are fewer), found
/// by as many of its steps, in time proportional to count times the roster's size.
std::vector<RosterEntry> FirstInSortedOrder(const PlayerRoster& roster, std::size_t count);

// --- stats.dat ---

/// The machine's running counters.
struct GameStats {
  std::int32_t plays = 0;
  std::int32_t coinsPaidOut = 5;
  std::int32_t coinsPutIn = 5;
  std::int32_t wins = 1;
  std::int32_t losses = 1;
  bool operator==(const GameStats&) const = default;
};

/// The values after a jackpot, and of a fresh stats.dat.
inline constexpr GameStats kResetStats{0, 5, 5, 1, 1};

/// Five values, one a line. Fewer: error 62; not a number: error 13; outside 32 bits: error 6.
Result<GameStats> ParseStats(std::string_view text);
std::string FormatStats(const GameStats& stats);

// --- cfhigh.dat ---

/// The all-time high score.
struct HighScore {
  std::string name;
  float score = 0;
  std::string date;
  bool operator==(const HighScore&) const = default;
};

/// One write-style line: "name",score,"date". Missing items: error 62; a score that is not a
/// number: error 13.
Result<HighScore> ParseHighScore(std::string_view text);
/// The name goes through StoredName.
std::string FormatHighScore(const HighScore& high);

// --- maint.dat and cfday.dat ---

/// The maintenance date: the first line, bare or in double quotes. An empty file reads as an
/// empty date (earlier than any date).
Result<std::string> ParseMaintDate(std::string_view text);
/// The date in double quotes, as a write-style line.
std::string FormatMaintDate(std::string_view date);

/// A calendar date read from MM-DD-YYYY.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};
/// False for a text that is not a date in the MM-DD-YYYY form.
bool ParseDate(std::string_view text, CalendarDate& out);

/// The day count: one number. Missing: error 62; not a number: error 13.
Result<float> ParseDayCount(std::string_view text);
std::string FormatDayCount(float days);

// --- Files ---

/// Holds the game directory's exclusive lock until the returned object goes away. Never take it
/// twice in one process: a second lock on the same file waits for the first.
Result<lintel::platform::FileLock> LockGameFiles(lintel::platform::Files& files);

Result<SysopConfig> LoadSysopConfig(lintel::platform::Files& files);
Result<std::int32_t> LoadJackpotBase(lintel::platform::Files& files);

Result<PlayerRoster> LoadRoster(lintel::platform::Files& files);
/// The same, with what the file's count line says: the number of entries unless the file was
/// miscounted.
Result<PlayerRoster> LoadRoster(lintel::platform::Files& files, std::int32_t& countLine);
/// Replaces cfplayer.dat atomically.
Status SaveRoster(lintel::platform::Files& files, const PlayerRoster& roster);

Result<GameStats> LoadStats(lintel::platform::Files& files);
/// Replaces stats.dat atomically.
Status SaveStats(lintel::platform::Files& files, const GameStats& stats);
/// SaveStats with the temporary file made ready before the lock.
Status SaveStats(lintel::platform::Files& files, const GameStats& stats,
                 lintel::platform::Files::Prepared& ready);

Result<HighScore> LoadHighScore(lintel::platform::Files& files);
/// Replaces cfhigh.dat atomically.
Status SaveHighScore(lintel::platform::Files& files, const HighScore& high);

Result<std::string> LoadMaintDate(lintel::platform::Files& files);
/// Replaces maint.dat atomically.
Status SaveMaintDate(lintel::platform::Files& files, std::string_view date);

Result<float> LoadDayCount(lintel::platform::Files& files);
/// Replaces cfday.dat atomically.
Status SaveDayCount(lintel::platform::Files& files, float days);

}  // namespace coinfever
