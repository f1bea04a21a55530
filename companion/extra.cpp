/*
 * Runs one invocation of the companion program, from its arguments to an exit status. RunExtra
 * first lets LeagueCommand claim the league form, then Parse fills a CommandLine and checks which
 * options go together, so the commands after it work from settings that already fit each other.
 * Init, replay and the league are dispatched before the check for a game directory; the remaining
 * commands pass that check first. Results go to the output stream and problems to the error
 * stream. File errors that come with a code go through Fail, which prints them and supplies the
 * status to return.
 */
#include "companion/extra.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "coinfever/version.h"
#include "companion/bulletins.h"
#include "companion/init.h"
#include "companion/league/league_files.h"
#include "companion/maintenance.h"
#include "companion/update.h"
#include "dropfiles/errors.h"
#include "game/text.h"
#include "platform/access.h"
#include "platform/accounts.h"
#include "platform/linux/node_console/client.h"

namespace coinfever::companion {

// The terminal extra runs on: watch and replay use it directly.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

namespace {

constexpr int kDone = 0;
// Also returned when the arguments were understood but could not be carried out: no game
// directory, an unknown user or group, or display files that were not found.
constexpr int kFileFailure = 1;
constexpr int kUsage = 2;
// Replays cut a caller's long think short.
constexpr double kReplayMaxPause = 2.0;

// Filled by Parse alone. An empty string means the option or argument was not given, and later
// checks rely on that; days is optional for the same reason, so that init can tell a given length
// from the default.
struct CommandLine {
  std::string command;
  std::string dir = ".";
  std::string initDir;
  std::string target;  // watch: the node number; replay: the recording
  int node = 0;        // watch: the target as a number
  std::optional<int> days;
  std::string dataDir;
  std::string group;  // init: the group that shares the directory
  std::string user;   // init: the user it is handed to (root only)
  bool help = false;
  bool version = false;
  bool update = false;
};

// Parses the arguments; an empty result text means success, otherwise it says what is wrong.
std::string Parse(const std::vector<std::string>& args, const std::string& me, CommandLine& cl) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not see
    // it again. The value is taken whatever it looks like: "--dir --help" names a directory called
    // "--help". With no argument left, it returns false and changes nothing.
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
    } else if (a == "--group") {
      // An empty name is refused here because everything after this reads an empty group as "no
      // --group given"; --user is handled the same way.
      if (!value(cl.group) || cl.group.empty()) {
        return "--group needs a group name";
      }
    } else if (a == "--user") {
      if (!value(cl.user) || cl.user.empty()) {
        return "--user needs a user name";
      }
    } else if (a == "--days") {
      std::string n;
      if (!value(n)) {
        return "--days needs a number of days";
      }
      // The value goes through the parser for extra.cfg, so the option and the file accept a
      // tournament length by one rule.
      Result<ExtraConfig> parsed = ParseExtraConfig(n);
      if (!parsed) {
        return "--days needs a whole number of days, 1 or more";
      }
      // Tested before the plain arguments, so anything starting with a dash counts as an option:
      // "watch -1" stops here as an unknown option, and a recording named "-x" has to be given as
      // "./-x".
      cl.days = parsed->tournamentDays;
    } else if (a.starts_with("-")) {
      return "unknown option " + a;
    } else if (cl.command.empty()) {
      // The first plain argument is the command; what a second one means depends on it, so the
      // command must come before its directory, node or recording. A third, or a second after
      // maint, bull or nodes, is unexpected.
      cl.command = a;
    } else if (cl.command == "init" && cl.initDir.empty()) {
      cl.initDir = a;
    } else if ((cl.command == "watch" || cl.command == "replay") && cl.target.empty()) {
      cl.target = a;
    } else {
      return "unexpected argument " + a;
    }
  }
  // Help and version need no command, so they leave before the checks below. Errors found in the
  // loop still win: "--help --bogus" reports the unknown option.
  if (cl.help || cl.version) {
    return {};
  }
  if (cl.command != "maint" && cl.command != "bull" && cl.command != "init" &&
      cl.command != "nodes" && cl.command != "watch" && cl.command != "replay") {
    return cl.command.empty() ? "no command given" : "unknown command " + cl.command;
  }
  if (cl.command == "watch") {
    // The whole text must be one number of 1 or more. "12" gives node 12; "12x" stops at the x,
    // before the end, and is refused; "0" parses but is below 1; an empty text or a number too
    // large for an int comes back with an error code.
    auto [end, ec] =
        std::from_chars(cl.target.data(), cl.target.data() + cl.target.size(), cl.node);
    if (cl.target.empty() || ec != std::errc() || end != cl.target.data() + cl.target.size() ||
        cl.node < 1) {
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
    return "--update goes with init (" + me + " init --update DIR)";
  }
  // Update never touches ownership, so --group and --user are refused with it instead of being
  // silently ignored. When both were given, the message names --group.
  if ((!cl.group.empty() || !cl.user.empty()) && (cl.command != "init" || cl.update)) {
    return std::string(cl.group.empty() ? "--user" : "--group") + " goes with init (" + me +
           " init DIR --group GROUP); an update keeps the directory's owner and group";
  }
  if (cl.update && cl.days) {
    return "--days and --update do not go together; edit line 1 of extra.cfg instead";
  }
  return {};
}

// Prints one line for a failed operation and returns kFileFailure, so that callers can return its
// result directly. The caller's own detail comes first. Without one, the failure remembered by
// files is added, but only if its code equals this one, so that a different, unrelated failure is
// not given as the cause.
int Fail(std::ostream& err, const std::string& me, const std::string& what, int code,
         const lintel::platform::Files& files, const std::string& detail = {}) {
  err << me << ": " << what << ": " << lintel::ErrorText(code) << " (error " << code << ")";
  if (!detail.empty()) {
    err << ": " << detail;
  } else if (const lintel::platform::FileFailure& failed = files.failure(); failed.code == code) {
    err << ": " << failed.Text();
  }
  err << "\n";
  return kFileFailure;
}

int Maintain(lintel::platform::Files& files, const lintel::platform::LocalTime& now,
             const std::string& me, std::ostream& out, std::ostream& err) {
  // A member of a league sends its scores and follows the league's calendar.
  const bool inLeague = league::InLeague(files);
  // This must come before RunMaintenance, which is handed the calendar. Outside a league, or when
  // the sync yields none, the calendar stays empty and RunMaintenance gets a null pointer. The
  // pointer refers to this local, which lives until the function returns.
  const std::optional<league::Calendar> calendar =
      inLeague ? league::SyncBeforeMaintenance(files, now, out) : std::nullopt;
  Result<MaintenanceReport> report = RunMaintenance(files, now, calendar ? &*calendar : nullptr);
  if (!report) {
    return Fail(err, me, "maintenance", report.code(), files, report.detail());
  }
  for (const JournalCompletion& done : report->journals) {
    out << CompletionLogLine("Maintenance", done) << ".\n";
  }
  // Journal problems are reported but do not end the run or change its exit status.
  for (const std::string& problem : report->journalProblems) {
    err << "extra: " << problem << "\n";
  }
  // A second run on the same day does not stop here: the bulletins and the league's part below are
  // still done.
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
    // Returning here also skips the league's bulletins.
    return Fail(err, me, "bulletins", s.code(), files, s.detail());
  }
  if (inLeague) {
    league::BulletinsAfterMaintenance(files, now, out);
  }
  return kDone;
}

// Works with two directories: files is the game directory being brought up to date, data the
// source of the display files. An empty dataDir means that none was named and none was found, so
// it is refused before anything is opened.
int Update(lintel::platform::Files& files, const std::string& dir, const std::string& dataDir,
           const std::string& me, std::ostream& out, std::ostream& err) {
  if (dataDir.empty()) {
    err << me << ": no data directory found for the display files; give one with --data DIR\n";
    return kFileFailure;
  }
  lintel::platform::Files data(dataDir);
  Result<UpdateReport> report = UpdateDisplayFiles(files, data);
  if (!report) {
    return Fail(err, me, "init --update " + dir, report.code(), files);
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
  // Missing files turn the status into a failure, although the files listed above have already
  // been dealt with.
  if (!report->missing.empty()) {
    err << me << ": display files not found in " << dataDir << ":";
    for (const std::string& name : report->missing) {
      err << " " << name;
    }
    err << "\n";
    return kFileFailure;
  }
  return kDone;
}

// The game directory's path as a message names it: absolute, so "." says where.
std::string Named(const std::string& dir) {
  // The path is tidied as text, without following links: "../b" seen from /games/a becomes
  // /games/b. If the current directory cannot be determined, the name is shown as it was typed.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(dir, ec);
  return ec ? dir : full.lexically_normal().string();
}

// A command that works on a game directory refuses one that is not: "" or the message.
std::string NotAGameDirectory(const std::string& dir, const std::string& me) {
  // With an error code passed in, is_directory does not throw; a path that cannot be examined
  // counts as no directory.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    return Named(dir) + ": no such game directory (" + me + " init DIR makes one)";
  }
  if (!IsGameDirectory(lintel::platform::Files(dir))) {
    return Named(dir) + " is not a game directory: it has no " + std::string(kSysopConfigFile) +
           " (" + me + " init DIR makes one; --dir DIR names another)";
  }
  return {};
}

// Who init hands the game directory to: the user and group the command line names, else the
// caller's own group. "" or what is wrong.
std::string ResolveSharing(const CommandLine& cl, lintel::platform::Sharing& share) {
  namespace p = lintel::platform;
  // The order of the steps decides the group: it starts as the caller's effective group, --user
  // replaces it with that user's group, and --group, handled last, overrides both. The owner is
  // set only by --user. All checks use the effective ids, the ones the system applies when files
  // change hands.
  const bool root = p::EffectiveUser() == 0;
  share.group = p::EffectiveGroup();
  if (!cl.user.empty()) {
    if (!root) {
      return "--user " + cl.user +
             " needs root: only root may hand a directory to another user (or run init as " +
             cl.user + ")";
    }
    const std::optional<p::Account> user = p::FindUser(cl.user);
    if (!user) {
      return "unknown user " + cl.user + " (not in /etc/passwd)";
    }
    share.owner = user->id;
    share.group = user->group;
  }
  if (!cl.group.empty()) {
    const std::optional<p::Account> group = p::FindGroup(cl.group);
    if (!group) {
      return "unknown group " + cl.group + " (not in /etc/group; the coinfever package makes " +
             "the group coinfever)";
    }
    // Root may name any existing group; anybody else must be a member of it.
    if (!root && !p::InGroup(group->id)) {
      return "you are not in group " + group->name +
             ", so you may not give it a directory (as root: adduser " +
             p::UserName(p::EffectiveUser()) + " " + group->name + ", then log in again)";
    }
    share.group = group->id;
  }
  return {};
}

int Init(const CommandLine& cl, const Invocation& run, std::ostream& out, std::ostream& err) {
  const std::string& me = run.programName;
  // A directory given after init wins over --dir.
  const std::string dir = !cl.initDir.empty() ? cl.initDir : cl.dir;
  // This may be empty when nothing is found. Update refuses that, while a plain init carries on,
  // makes the files it can and reports the display files as missing at the end.
  const std::string dataDir = !cl.dataDir.empty() ? cl.dataDir : FindDataDir(run.programPath);
  std::error_code ec;
  if (cl.update) {
    if (const std::string problem = NotAGameDirectory(dir, me); !problem.empty()) {
      err << me << ": init --update: " << problem << "\n";
      return kFileFailure;
    }
    lintel::platform::Files files(dir);
    return Update(files, dir, dataDir, me, out, err);
  }
  lintel::platform::Sharing share;
  // Resolved before the directory is made, so a mistyped user or group leaves nothing behind on
  // the disk.
  if (const std::string problem = ResolveSharing(cl, share); !problem.empty()) {
    err << me << ": init " << dir << ": " << problem << "\n";
    return kFileFailure;
  }
  // Must be asked before create_directories, after which the answer would be yes in any case. The
  // error code is shared, but create_directories sets it anew, so the test below concerns the
  // creation only; a directory that already exists is no error there.
  const bool existed = std::filesystem::is_directory(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << me << ": cannot create " << dir << ": " << ec.message() << "\n";
    return kFileFailure;
  }
  // The directory first, so that every file made in it takes the group. A directory of
  // somebody else's stays as it is unless the command line named whom to give it to.
  const bool named = !cl.group.empty() || !cl.user.empty();
  const std::optional<lintel::platform::Ownership> owner = lintel::platform::OwnerOf(dir);
  // If the owner cannot be read, the directory does not count as the caller's own, and an existing
  // one is changed only when --group or --user was given.
  const bool mine = owner && owner->uid == lintel::platform::EffectiveUser();
  const std::string groupName = lintel::platform::GroupName(share.group);
  if (named || !existed || mine) {
    if (const std::string problem = lintel::platform::ShareDirectory(dir, share);
        !problem.empty()) {
      err << me << ": cannot give " << dir << " to group " << groupName << ": " << problem << "\n";
      return kFileFailure;
    }
    out << "shared  " << dir << " with group " << groupName
        << (share.owner ? " (owner " + lintel::platform::UserName(*share.owner) + ")" : "")
        << ": set-group-ID, the group may read and write\n";
    // This is the case of root running init without --group or --user from a session in group 0:
    // the sharing succeeds, but only for group root.
    if (share.group == 0 && !share.owner) {
      out << "note    the boards' users are not in group root: give the directory to theirs with "
          << me << " init " << dir << " --group coinfever\n";
    }
  } else {
    out << "left    " << dir << " as it is (another user's; --group GROUP gives it to a group)\n";
  }
  lintel::platform::Files files(dir);
  Result<InitReport> report =
      InitGameDir(files, dataDir, cl.days.value_or(kDefaultTournamentDays), run.now);
  if (!report) {
    return Fail(err, me, "init " + dir, report.code(), files);
  }
  for (const std::string& name : report->created) {
    out << "created " << name << "\n";
  }
  for (const std::string& name : report->kept) {
    out << "kept    " << name << "\n";
  }
  int status = kDone;
  // The same condition as for the directory, so a directory left as it is keeps its files' groups
  // too.
  if (named || !existed || mine) {
    // Kept files are shared along with the created ones, so running init again with --group also
    // hands over files from an earlier run.
    std::vector<std::string> names = report->created;
    names.insert(names.end(), report->kept.begin(), report->kept.end());
    // The report does not supply these two names here, so they are added by hand, and only if they
    // exist.
    for (std::string_view made : {kManifestFile, kLockFile}) {
      if (files.Exists(made)) {
        names.emplace_back(made);
      }
    }
    for (const std::string& name : names) {
      // One file that cannot be shared does not stop the others; each failure is printed and the
      // status remembered for the end.
      if (const std::string problem = lintel::platform::ShareFile(files.Resolve(name), share);
          !problem.empty()) {
        err << me << ": cannot give " << name << " to group " << groupName << ": " << problem
            << "\n";
        status = kFileFailure;
      }
    }
  }
  // Checked last, so that the files that could be made are already in place and shared when the
  // shortfall is reported.
  if (!report->missing.empty()) {
    err << me << ": display files not found"
        << (dataDir.empty() ? " (no data directory found; give one with --data DIR)"
                            : " in " + dataDir)
        << ":";
    for (const std::string& name : report->missing) {
      err << " " << name;
    }
    err << "\n";
    return kFileFailure;
  }
  return status;
}

}  // namespace

// Looks only at whether the file exists, not at what is in it.
bool IsGameDirectory(const lintel::platform::Files& files) {
  return files.Exists(kSysopConfigFile);
}

std::string HelpText(const std::string& me) {
  // The usage forms, one a line; the long one goes on under its command.
  const std::string_view forms[] = {
      "[--dir DIR] maint|bull|nodes",
      "[--dir DIR] watch N",
      "replay FILE",
      "init [DIR] [--days N] [--group GROUP] [--user USER]",
      "     [--data DIR]",
      "init --update [DIR] [--data DIR]",
      "[--dir DIR] league join|sync|hub|status|leave [OPTIONS]",
      "--help|--version",
  };
  std::string text;
  for (std::string_view form : forms) {
    // A form that starts with a blank continues the one above, so the program name is replaced by
    // as many blanks as it has letters. For "extra" that is five, and with the form's own five
    // blanks "[--data DIR]" lands exactly under "[DIR]" of the init line.
    const std::string name = form.starts_with(' ') ? std::string(me.size(), ' ') : me;
    text += (text.empty() ? "Usage: " : "       ") + name + " " + std::string(form) + "\n";
  }
  return text +
         "Coinfever's companion program: maintenance, bulletins, game directories, nodes.\n"
         "  maint         the daily maintenance: today's date to maint.dat, the tournament\n"
         "                counted down, a new one started when it is over\n"
         "  bull          write the bulletins: highbull.dat and the top-ten list\n"
         "  init [DIR]    make DIR a game directory: every file the game needs, never\n"
         "                overwriting one; DIR setgid to its group, files group-writable\n"
         "  nodes         list the running nodes: caller, minutes left, what each is doing\n"
         "  watch N       be node N's sysop console on this terminal (Ctrl-] detaches)\n"
         "  replay FILE   play a session recorded with cfever30 --record\n" +
         league::LeagueHelpText() +
         "  --dir DIR     the game directory (default: the current directory)\n"
         "  --days N      with init: days in a tournament, kept in extra.cfg (default 30)\n"
         "  --group GROUP with init: the group that shares the directory (default: yours)\n"
         "  --user USER   with init, as root: hand the directory and its files to USER\n"
         "                (and USER's group, unless --group names one)\n"
         "  --update      with init: bring newer display files in; an edited one is kept,\n"
         "                the new one beside it as NAME.new; game data is never touched\n"
         "  --data DIR    with init: where the display files are (default: the installed\n"
         "                ones, found from the program's own path)\n"
         "  --help        show this help\n"
         "  --version     show the version and the licence\n";
}

std::string VersionText(const std::string& me) {
  // The qualification is needed: a plain VersionText(me) would find this function first and call
  // itself without end.
  return coinfever::VersionText(me);
}

// "extra [--dir DIR] league VERB ...": the league's verbs take options of their own.
bool LeagueCommand(const std::vector<std::string>& args, std::string& dir,
                   std::vector<std::string>& rest) {
  std::size_t i = 0;
  // Only a leading --dir with its value is skipped to find the word league: "--dir g league sync"
  // gives dir "g" and rest "sync". If the word is not there, dir may already have been changed;
  // RunExtra then ignores it and Parse reads the arguments afresh.
  if (args.size() >= 2 && args[0] == "--dir") {
    dir = args[1];
    i = 2;
  }
  if (i >= args.size() || args[i] != "league") {
    return false;
  }
  rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  // A --dir after the verb works as well and overrides the leading one; the first such pair is
  // taken out, so "sync --dir g" leaves just "sync". A --dir at the very end has no value and
  // stays in rest. Writing the bound as j + 1 keeps an empty rest from wrapping around.
  for (std::size_t j = 0; j + 1 < rest.size(); ++j) {
    if (rest[j] == "--dir") {
      dir = rest[j + 1];
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(j),
                 rest.begin() + static_cast<std::ptrdiff_t>(j) + 2);
      break;
    }
  }
  return true;
}

int RunExtra(const Invocation& run, std::ostream& out, std::ostream& err) {
  const std::string& me = run.programName;
  std::string leagueDir = ".";
  std::vector<std::string> leagueArgs;
  // Must come before Parse, which knows neither the command league nor its options and would
  // refuse them.
  if (LeagueCommand(run.args, leagueDir, leagueArgs)) {
    lintel::platform::Files files(leagueDir);
    return league::RunLeague(leagueArgs, files, run.now, out, err);
  }
  CommandLine cl;
  if (const std::string problem = Parse(run.args, me, cl); !problem.empty()) {
    err << me << ": " << problem << " (" << me << " --help lists the commands)\n";
    return kUsage;
  }
  if (cl.help) {
    out << HelpText(me);
    return kDone;
  }
  if (cl.version) {
    out << VersionText(me);
    return kDone;
  }
  // Comes before the directory check below, because init is what makes a game directory; its
  // --update form does that check itself.
  if (cl.command == "init") {
    return Init(cl, run, out, err);
  }
  if (cl.command == "replay") {
    // The replay is given the output descriptor, not this stream, so text still buffered in the
    // stream has to go out first to keep its place. Watch does the same below.
    out.flush();
    return ReplayRecording(cl.target, kReplayMaxPause, kStandardOutput, err, me);
  }
  if (const std::string problem = NotAGameDirectory(cl.dir, me); !problem.empty()) {
    err << me << ": " << cl.command << ": " << problem << "\n";
    return kFileFailure;
  }
  if (cl.command == "nodes") {
    return ListNodes(cl.dir, out, err, me);
  }
  if (cl.command == "watch") {
    out.flush();
    return WatchNode(cl.dir, cl.node, kStandardInput, kStandardOutput, err, me);
  }
  lintel::platform::Files files(cl.dir);
  if (cl.command == "maint") {
    return Maintain(files, run.now, me, out, err);
  }
  // Only bull can reach this point: Parse refused unknown commands and the other known ones have
  // returned above.
  if (Status s = WriteBulletins(files); !s) {
    return Fail(err, me, "bulletins", s.code(), files, s.detail());
  }
  out << "Bulletins written.\n";
  return kDone;
}

}  // namespace coinfever::companion
