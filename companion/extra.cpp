#include "companion/extra.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "coinfever/version.h"
#include "companion/bulletins.h"
#include "companion/init.h"
#include "companion/maintenance.h"
#include "companion/node_console.h"
#include "companion/update.h"
#include "dropfiles/errors.h"
#include "game/text.h"

namespace coinfever::companion {

namespace {

constexpr int kDone = 0;
constexpr int kFileFailure = 1;
constexpr int kUsage = 2;
// Replays cut a caller's long think short.
constexpr double kReplayMaxPause = 2.0;

struct CommandLine {
  std::string command;
  std::string dir = ".";
  std::string initDir;
  std::string target;  // watch: the node number; replay: the recording
  std::optional<int> days;
  std::string dataDir;
  bool help = false;
  bool version = false;
  bool update = false;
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
    } else if (a == "--update") {
      cl.update = true;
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
    } else if ((cl.command == "watch" || cl.command == "replay") && cl.target.empty()) {
      cl.target = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  if (cl.help || cl.version) {
    return {};
  }
  if (cl.command != "maint" && cl.command != "bull" && cl.command != "init" &&
      cl.command != "nodes" && cl.command != "watch" && cl.command != "replay") {
    return cl.command.empty() ? "no command given" : "unknown command " + cl.command;
  }
  if (cl.command == "watch") {
    int node = 0;
    auto [end, ec] = std::from_chars(cl.target.data(), cl.target.data() + cl.target.size(), node);
    if (cl.target.empty() || ec != std::errc() || end != cl.target.data() + cl.target.size() ||
        node < 1) {
      return "watch needs a node number, not \"" + cl.target + "\"";
    }
  }
  if (cl.command == "replay" && cl.target.empty()) {
    return "replay needs a recording file";
  }
  if (cl.days && cl.command != "init") {
    return "--days goes with init; for a running game, edit line 1 of extra.cfg";
  }
  if (cl.update && cl.command != "init") {
    return "--update goes with init (extra init --update DIR)";
  }
  if (cl.update && cl.days) {
    return "--days and --update do not go together; edit line 1 of extra.cfg instead";
  }
  return {};
}

int Fail(std::ostream& err, const std::string& what, int code,
         const lintel::platform::Files& files) {
  err << "extra: " << what << ": " << lintel::ErrorText(code) << " (error " << code << ")";
  if (const lintel::platform::FileFailure& failed = files.failure(); failed.code == code) {
    err << ": " << failed.Text();
  }
  err << "\n";
  return kFileFailure;
}

int Maintain(lintel::platform::Files& files, const lintel::platform::LocalTime& now,
             std::ostream& out, std::ostream& err) {
  Result<MaintenanceReport> report = RunMaintenance(files, now);
  if (!report) {
    return Fail(err, "maintenance", report.code(), files);
  }
  for (const JournalCompletion& done : report->journals) {
    out << CompletionLogLine("Maintenance", done) << ".\n";
  }
  for (const std::string& problem : report->journalProblems) {
    err << "extra: " << problem << "\n";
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
    return Fail(err, "bulletins", s.code(), files);
  }
  return kDone;
}

int Update(lintel::platform::Files& files, const std::string& dir, const std::string& dataDir,
           std::ostream& out, std::ostream& err) {
  if (dataDir.empty()) {
    err << "extra: no data directory found for the display files; give one with --data DIR\n";
    return kFileFailure;
  }
  lintel::platform::Files data(dataDir);
  Result<UpdateReport> report = UpdateDisplayFiles(files, data);
  if (!report) {
    return Fail(err, "init --update " + dir, report.code(), files);
  }
  for (const std::string& name : report->updated) {
    out << "updated " << name << "\n";
  }
  for (const std::string& name : report->created) {
    out << "created " << name << "\n";
  }
  for (const std::string& name : report->current) {
    out << "current " << name << "\n";
  }
  for (const std::string& name : report->keptEdited) {
    out << "kept    " << name << " (edited here); the new version is " << name << kNewVersionSuffix
        << "\n";
  }
  if (!report->missing.empty()) {
    err << "extra: display files not found in " << dataDir << ":";
    for (const std::string& name : report->missing) {
      err << " " << name;
    }
    err << "\n";
    return kFileFailure;
  }
  return kDone;
}

int Init(const CommandLine& cl, const Invocation& run, std::ostream& out, std::ostream& err) {
  const std::string dir = !cl.initDir.empty() ? cl.initDir : cl.dir;
  std::error_code ec;
  if (cl.update && !std::filesystem::is_directory(dir, ec)) {
    err << "extra: init --update " << dir << ": no such game directory (extra init " << dir
        << " makes one)\n";
    return kFileFailure;
  }
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << "extra: cannot create " << dir << ": " << ec.message() << "\n";
    return kFileFailure;
  }
  const std::string dataDir = !cl.dataDir.empty() ? cl.dataDir : FindDataDir(run.programPath);
  lintel::platform::Files files(dir);
  if (cl.update) {
    return Update(files, dir, dataDir, out, err);
  }
  Result<InitReport> report =
      InitGameDir(files, dataDir, cl.days.value_or(kDefaultTournamentDays), run.now);
  if (!report) {
    return Fail(err, "init " + dir, report.code(), files);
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
         "  nodes         list the running nodes: caller, minutes left and in the door, what "
         "each is doing\n"
         "  watch N       be node N's sysop console on this terminal (Ctrl-] detaches)\n"
         "  replay FILE   play a session recorded with cfever30 --record\n"
         "  --dir DIR     the game directory (default: the current directory)\n"
         "  --days N      with init: days in a tournament, stored in extra.cfg (default 30)\n"
         "  --update      with init: bring newer display files in; edited ones are kept and the "
         "new one put beside them as NAME.new; game data files are never touched\n"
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
  if (cl.command == "nodes") {
    return ListNodes(cl.dir, out, err);
  }
  if (cl.command == "watch") {
    out.flush();
    return WatchNode(cl.dir, std::stoi(cl.target), STDIN_FILENO, STDOUT_FILENO, err);
  }
  if (cl.command == "replay") {
    out.flush();
    return ReplayRecording(cl.target, kReplayMaxPause, STDOUT_FILENO, err);
  }
  lintel::platform::Files files(cl.dir);
  if (cl.command == "maint") {
    return Maintain(files, run.now, out, err);
  }
  if (Status s = WriteBulletins(files); !s) {
    return Fail(err, "bulletins", s.code(), files);
  }
  out << "Bulletins written.\n";
  return kDone;
}

}  // namespace coinfever::companion
