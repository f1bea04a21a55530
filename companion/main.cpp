// extra: Coinfever's companion program.
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "companion/extra.h"
#include "platform/test_today.h"

namespace {

// Takes the local time from the system clock, then lets a date override replace year, month and
// day; the hour, minute, second and secondsSinceMidnight stay those of the real clock. At 14:30:05
// the last is 50400 + 1800 + 5 = 52205.
lintel::platform::LocalTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  lintel::platform::LocalTime now;
  now.year = tm.tm_year + 1900;
  now.month = tm.tm_mon + 1;
  now.day = tm.tm_mday;
  now.hour = tm.tm_hour;
  now.minute = tm.tm_min;
  now.second = tm.tm_sec;
  now.secondsSinceMidnight = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
  if (lintel::platform::DateOverride date; lintel::platform::TodayFromEnvironment(date)) {
    now.year = date.year;
    now.month = date.month;
    now.day = date.day;
  }
  return now;
}

// The program's own path, so the installed display files can be found beside it.
std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    return self.string();
  }
  // When the /proc link cannot be read, argv0 is resolved against the current directory, and
  // passed on unchanged if that fails too.
  const std::filesystem::path given = std::filesystem::absolute(argv0, ec);
  return ec ? std::string(argv0) : given.string();
}

}  // namespace

int main(int argc, char** argv) {
  coinfever::companion::Invocation run;
  run.args.assign(argv + 1, argv + argc);
  run.now = Now();
  run.programPath = ProgramPath(argc > 0 ? argv[0] : "extra");
  // "./extra" gives "extra"; an empty name leaves the one Invocation starts with.
  if (const std::string name = std::filesystem::path(argc > 0 ? argv[0] : "").filename();
      !name.empty()) {
    run.programName = name;
  }
  return coinfever::companion::RunExtra(run, std::cout, std::cerr);
}
