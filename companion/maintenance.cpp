/*
 * Counts a tournament down by the days since the last run and empties the roster when it is over.
 * RunMaintenance drives the rest: it reads the settings, takes the lock, completes leftover
 * journals, compares the stored date with today, archives and resets the roster if that is due,
 * then stores the results. A league calendar, when given, decides the restart and the days left in
 * place of the local count. Errors are returned through Result, and the steps done before them
 * stay done.
 */
#include "companion/maintenance.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "dropfiles/numbers.h"
#include "game/text.h"
#include "term/cp437.h"

namespace coinfever::companion {

namespace {

namespace err = lintel::platform::err;
using lintel::platform::Error;

// A failure handed on with its errno and detail.
template <class R>
Error Passed(const R& failed) {
  return Error{failed.code(), failed.sysErrno(), failed.detail()};
}

CalendarDate ToCalendarDate(const lintel::platform::LocalTime& t) {
  return {t.year, t.month, t.day};
}

// Keeps the last two decimal digits, zero-padded: 7 gives "07".
std::string TwoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

// Copies the roster to an archive name that is not taken yet, so an archive is never replaced
// (nor a link, or anything else another user put at the name, in the way).
Result<std::string> ArchiveRoster(lintel::platform::Files& files, const CalendarDate& today) {
  Result<std::string> bytes = files.ReadAll(kRosterFile, lintel::platform::Files::kLargeLimit);
  if (!bytes) {
    return Passed(bytes);
  }
  // Looks at the name itself without following a link, so a link whose target is gone still counts
  // as taken.
  auto taken = [&files](const std::string& name) {
    std::error_code ec;
    return std::filesystem::symlink_status(files.Resolve(name), ec).type() !=
           std::filesystem::file_type::not_found;
  };
  const std::string base = ArchiveName(today);
  std::string name = base;
  for (int n = 2; taken(name); ++n) {
    // Built from the base name each time, less the four characters of ".dat", so suffixes do not
    // pile up: cfplayer-2024-05-01.dat, then cfplayer-2024-05-01-2.dat, then
    // cfplayer-2024-05-01-3.dat.
    name = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".dat";
  }
  if (Status s = files.WriteAtomic(name, *bytes); !s) {
    return Passed(s);
  }
  return name;
}

// Refuses dates that have the right form but do not exist, such as 2023-02-30, before DaysBetween
// counts with them.
bool IsCalendarDate(const CalendarDate& d) {
  using namespace std::chrono;
  return year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                        day{static_cast<unsigned>(d.day)}}
      .ok();
}

// The journals of nodes that died, completed and logged as the door logs them.
void CompleteJournals(lintel::platform::Files& files, const lintel::platform::LocalTime& today,
                      MaintenanceReport& report) {
  report.journals = CompleteDeadJournals(files, {}, report.journalProblems);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", today.year, today.month,
                today.day, today.hour, today.minute, today.second);
  std::string framework;
  std::string activity;
  for (const JournalCompletion& done : report.journals) {
    framework += stamp + CompletionLogLine("extra maint", done) + "\n";
    activity += CompletionActivityLine(done, today);
  }
  for (const std::string& problem : report.journalProblems) {
    framework += stamp + ("extra maint: " + problem) + "\n";
  }
  // The results of both appends are dropped, so a log that cannot be written does not stop the
  // maintenance.
  if (!framework.empty()) {
    (void)files.Append("lintel.log", framework);
  }
  if (!activity.empty()) {
    (void)files.Append(kActivityLogFile, activity);
  }
}

}  // namespace

Result<ExtraConfig> ParseExtraConfig(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  const std::string first = lintel::Trim(text.substr(0, end));
  ExtraConfig config;
  const auto wrong = [&first] {
    const std::string shown =
        first.empty() ? "empty"
                      : "\"" + lintel::platform::ControlsReplaced(first.substr(0, 40)) + "\"";
    return Error{err::kTypeMismatch, 0,
                 "line 1: " + shown +
                     " is not a tournament length: a number of days from 1 to 99999 expected"};
  };
  // Digits alone, five at most, so the conversion below cannot fail or overflow: "30 days", "-5"
  // and "100000" stop here, while "0" gets through and is refused by the check for less than 1.
  if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos ||
      first.size() > 5) {
    return wrong();
  }
  std::from_chars(first.data(), first.data() + first.size(), config.tournamentDays);
  if (config.tournamentDays < 1) {
    return wrong();
  }
  return config;
}

std::string FormatExtraConfig(const ExtraConfig& config) {
  return std::to_string(config.tournamentDays) +
         "\r\n"
         "Line 1: days in a Coinfever tournament. When they have passed, \"extra maint\"\r\n"
         "archives the roster and a new tournament starts with every purse refilled.\r\n";
}

Result<ExtraConfig> LoadExtraConfig(lintel::platform::Files& files) {
  if (!files.Exists(kExtraConfigFile)) {
    return ExtraConfig{};
  }
  Result<std::string> text = files.ReadAll(kExtraConfigFile);
  if (!text) {
    return Error{text.code(), text.sysErrno()};
  }
  Result<ExtraConfig> config = ParseExtraConfig(*text);
  if (!config) {
    Error e = config.error();
    // The parser knows the line but not the file, so the path is put in front here.
    e.detail = lintel::platform::FromWorkingDir(files.Resolve(kExtraConfigFile)) + ": " + e.detail;
    return e;
  }
  return config;
}

int DaysBetween(const CalendarDate& from, const CalendarDate& to) {
  using namespace std::chrono;
  // Goes through day numbers, so month lengths and leap years are counted: 2024-02-28 to
  // 2024-03-01 is 2. Both dates must exist in the calendar.
  const sys_days a{year{from.year} / month{static_cast<unsigned>(from.month)} /
                   day{static_cast<unsigned>(from.day)}};
  const sys_days b{year{to.year} / month{static_cast<unsigned>(to.month)} /
                   day{static_cast<unsigned>(to.day)}};
  return static_cast<int>((b - a).count());
}

std::string ArchiveName(const CalendarDate& today) {
  return "cfplayer-" + std::to_string(today.year) + "-" + TwoDigits(today.month) + "-" +
         TwoDigits(today.day) + ".dat";
}

Result<MaintenanceReport> RunMaintenance(lintel::platform::Files& files,
                                         const lintel::platform::LocalTime& today,
                                         const league::Calendar* calendar) {
  // Read before the lock is taken: a bad extra.cfg ends the run with no game file changed, on a
  // league board as well.
  Result<ExtraConfig> config = LoadExtraConfig(files);
  if (!config) {
    return Passed(config);
  }
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return Passed(lock);
  }
  MaintenanceReport report;
  // Comes before the date check, so journals are completed even when today's countdown has already
  // been done.
  CompleteJournals(files, today, report);
  Result<std::string> lastText = LoadMaintDate(files);
  if (!lastText) {
    return Passed(lastText);
  }
  const CalendarDate now = ToCalendarDate(today);
  CalendarDate last;
  if (ParseDate(*lastText, last) && IsCalendarDate(last)) {
    // Today is already counted: the stored days are reported, nothing is counted down, and `ran`
    // stays false.
    if (last == now) {
      Result<float> days = LoadDayCount(files);
      if (!days) {
        return Passed(days);
      }
      report.daysLeft = *days;
      return report;
    }
    report.daysCounted = std::max(0, DaysBetween(last, now));
  }
  report.ran = true;

  Result<float> days = LoadDayCount(files);
  if (!days) {
    return Passed(days);
  }
  // With 5 days left and 3 counted, 2 remain and play goes on; with 2 left and 3 counted the
  // result is -1 and a new tournament starts. The overshoot is not carried over, as the new one
  // gets its full length.
  report.daysLeft = *days - static_cast<float>(report.daysCounted);
  bool startAfresh = report.daysLeft <= 0;
  std::optional<league::Tournament> shared;
  if (calendar != nullptr) {
    shared = league::TournamentOn(*calendar, now);
    Result<std::string> text = files.ReadAll(kLeagueTournamentFile);
    CalendarDate current;
    // The first ten characters are the date, which leaves out the line end written after it. A
    // marker that cannot be read or parsed means the board has not adopted the calendar yet, so
    // the roster is kept.
    const bool adopted =
        text && league::ParseIsoDate(std::string_view(*text).substr(0, 10), current);
    // Replaces the local decision entirely. A start equal to or earlier than the recorded one
    // keeps the roster, so a calendar that moves back does not wipe it.
    startAfresh = adopted && shared->start > current;
    report.daysLeft = static_cast<float>(shared->daysLeft);
  }
  if (startAfresh) {
    // The copy must succeed before the roster is emptied; if it fails, the run ends with the
    // players still in place.
    Result<std::string> archive = ArchiveRoster(files, now);
    if (!archive) {
      return Passed(archive);
    }
    if (Status s = SaveRoster(files, PlayerRoster{}); !s) {
      return Passed(s);
    }
    report.newTournament = true;
    report.archive = *archive;
    report.daysLeft =
        shared ? static_cast<float>(shared->daysLeft) : static_cast<float>(config->tournamentDays);
  }
  if (shared) {
    // Written after the roster reset: a marker stored first would, if the reset then failed, make
    // the old roster pass for the new tournament's and the next run would not restart it.
    if (Status s = files.WriteAtomic(kLeagueTournamentFile, league::IsoDate(shared->start) + "\n");
        !s) {
      return Error{s.code()};
    }
  }
  if (Status s = SaveDayCount(files, report.daysLeft); !s) {
    return Passed(s);
  }
  if (Status s = SaveMaintDate(files, DateText(today)); !s) {
    return Passed(s);
  }
  return report;
}

}  // namespace coinfever::companion
