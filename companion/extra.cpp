#include "companion/extra.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "coinfever/version.h"
#include "companion/bulletins.h"
#include "companion/init.h"
#include "companion/maintenance.h"
#include "dropfiles/errors.h"
#include "game/text.h"

namespace coinfever::companion {

namespace {

constexpr int kDone = 0;
constexpr int kFileFailure = 1;
constexpr int kUsage = 2;

struct CommandLine {
  std::string command;
  std::string dir = ".";
  std::string initDir;
  std::optional<int> days;
  std::string dataDir;
  bool help = false;
  bool version = false;
};

// Parses the arguments; an empty result text means success, otherwise it says what is wrong.
std::string Parse(const std::vector<std::string>& args, CommandLine& cl) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--dir") {
      if (!value(cl.dir)) {
        return "--dir needs a directory";
      }
    } else if (a == "--data") {
      if (!value(cl.dataDir)) {
        return "--data needs a directory";
      }
    } else if (a == "--days") {
      std::string n;
      if (!value(n)) {
        return "--days needs a number of days";
      }
      Result<ExtraConfig> parsed = ParseExtraConfig(n);
      if (!parsed) {
        return "--days needs a whole number of days, 1 or more";
      }
      cl.days = parsed->tournamentDays;
    } else if (a.starts_with("-")) {
      return "unknown option " + a;
    } else if (cl.command.empty()) {
      cl.command = a;
    } else if (cl.command == "init" && cl.initDir.empty()) {
      cl.initDir = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (cl.help || cl.version) {
    return {};
  }
  if (cl.command != "maint" && cl.command != "bull" && cl.command != "init") {
    return cl.command.empty() ? "no command given" : "unknown command " + cl.command;
  }
  if (cl.days && cl.command != "init") {
    return "--days goes with init; for a running game, edit line 1 of extra.cfg";
  }
  return {};
}

int Fail(std::ostream& err, const std::string& what, int code) {
  err << "extra: " << what << ": " << lintel::ErrorText(code) << " (error " << code << ")\n";
  return kFileFailure;
}

int Maintain(lintel::platform::Files& files, const lintel::platform::LocalTime& now,
             std::ostream& out, std::ostream& err) {
  Result<MaintenanceReport> report = RunMaintenance(files, now);
  if (!report) {
    return Fail(err, "maintenance", report.code());
  }
  if (!report->ran) {
    out << "Maintenance already done today.\n";
  } else if (report->newTournament) {
    out << "The tournament is over: roster kept in " << report->archive << "; a new tournament of"
        << NumberText(report->daysLeft) << " days begins.\n";
  } else {
    out << "Maintenance done:" << NumberText(report->daysLeft)
        << " days left in this tournament.\n";
  }
  // The bulletins show the days left and, after a new tournament, the empty list.
  if (Status s = WriteBulletins(files); !s) {
    return Fail(err, "bulletins", s.code());
  }
  return kDone;
}

int Init(const CommandLine& cl, const Invocation& run, std::ostream& out, std::ostream& err) {
  const std::string dir = !cl.initDir.empty() ? cl.initDir : cl.dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << "extra: cannot create " << dir << ": " << ec.message() << "\n";
    return kFileFailure;
  }
  const std::string dataDir = !cl.dataDir.empty() ? cl.dataDir : FindDataDir(run.programPath);
  lintel::platform::Files files(dir);
  Result<InitReport> report =
      InitGameDir(files, dataDir, cl.days.value_or(kDefaultTournamentDays), run.now);
  if (!report) {
    return Fail(err, "init " + dir, report.code());
  }
  for (const std::string& name : report->created) {
    out << "created " << name << "\n";
  }
  for (const std::string& name : report->kept) {
    out << "kept    " << name << "\n";
  }
  if (!report->missing.empty()) {
    err << "extra: display files not found"
        << (dataDir.empty() ? " (no data directory found; give one with --data DIR)"
                            : " in " + dataDir)
        << ":";
    for (const std::string& name : report->missing) {
      err << " " << name;
    }
    err << "\n";
    return kFileFailure;
  }
  return kDone;
}

}  // namespace

std::string HelpText() {
  return "Usage: extra [OPTIONS] COMMAND  (Coinfever's companion program)\n"
         "  maint         daily maintenance: today's date to maint.dat, count the tournament "
         "down, start a new one when it is over\n"
         "  bull          write the bulletins: highbull.dat and the top-ten list (CFEVER20.BUL)\n"
         "  init [DIR]    create every file the game needs in DIR (default: --dir), never "
         "overwriting one\n"
         "  --dir DIR     the game directory (default: the current directory)\n"
         "  --days N      with init: days in a tournament, stored in extra.cfg (default 30)\n"
         "  --data DIR    with init: where the display files are (default: found beside the "
         "program)\n"
         "  --help        show this help\n"
         "  --version     show the version\n";
}

std::string VersionText() {
  return std::string("extra (Coinfever) ") + kVersion + "\n";
}

int RunExtra(const Invocation& run, std::ostream& out, std::ostream& err) {
  CommandLine cl;
  if (const std::string problem = Parse(run.args, cl); !problem.empty()) {
    err << "extra: " << problem << " (extra --help lists the commands)\n";
    return kUsage;
  }
  if (cl.help) {
    out << HelpText();
    return kDone;
  }
  if (cl.version) {
    out << VersionText();
    return kDone;
  }
  if (cl.command == "init") {
    return Init(cl, run, out, err);
  }
  lintel::platform::Files files(cl.dir);
  if (cl.command == "maint") {
    return Maintain(files, run.now, out, err);
  }
  if (Status s = WriteBulletins(files); !s) {
    return Fail(err, "bulletins", s.code());
  }
  out << "Bulletins written.\n";
  return kDone;
}

}  // namespace coinfever::companion
