/*
 * Tests whether a user can write everything a session writes, and turns the answer into lines a
 * sysop can act on. GameDirectoryProblems probes the directory and then the files in it, and gives
 * back nothing or a complaint with its fix; the start of a session refuses the caller on the same
 * answer. CheckDoor asks it for the current user and for the one named by --as, adds notes on what
 * a session would create, and hands everything to CheckStartDoor, whose report goes to stdout.
 */
#include "dropfiles/check.h"

#include <cstdio>
#include <string>

#include "game/game.h"
#include "game/play.h"
#include "game/records.h"
#include "platform/access.h"

namespace coinfever {
namespace {

// Every file a session writes in the game directory: the game's own, the framework's logs and
// what the maintenance and bulletin jobs it runs write.
constexpr std::string_view kWrittenFiles[] = {
    kRosterFile,      kStatsFile, kHighScoreFile, kMaintFile,     kDayCountFile, kHighBulletinFile,
    kActivityLogFile, kLockFile,  "cftopten.dat", "CFEVER20.BUL", "lintel.log",  "LINTEL.ERR"};

// The files a first session would create (the game directory's own are made by extra init).
constexpr std::string_view kCreatedFiles[] = {kActivityLogFile, kLockFile, "lintel.log"};

// The group a fix gives the game directory: its own, unless that is root's, which no board's
// user should need; then the package's.
std::string FixGroup(unsigned gid) {
  return gid == 0 ? std::string("coinfever") : lintel::platform::GroupName(gid);
}

}  // namespace

// Returns no line or exactly two: the complaint, then the fix. Both are worded from the first
// block found, so the order of the probes decides what the sysop reads.
std::vector<std::string> GameDirectoryProblems(lintel::platform::Files& files,
                                               const lintel::platform::UserIdentity& user) {
  namespace p = lintel::platform;
  std::string dir = p::FromWorkingDir(files.baseDir());
  // A base directory of "." can leave "/." at the end of the path; "/bbs/cf/." is shown, and put
  // in the commands, as "/bbs/cf".
  if (dir.ends_with("/.")) {
    dir.resize(dir.size() - 2);
  }
  std::vector<p::WriteBlock> blocks;
  // The directory is probed before its files, so when it is blocked itself it is the front block
  // that the reason and the fix are taken from.
  if (std::optional<p::WriteBlock> b = p::WriteBlocked(dir, user)) {
    blocks.push_back(*b);
  }
  for (std::string_view name : kWrittenFiles) {
    if (std::optional<p::WriteBlock> b =
            p::WriteBlocked(p::FromWorkingDir(files.Resolve(name)), user)) {
      blocks.push_back(*b);
    }
  }
  std::vector<std::string> out;
  if (blocks.empty()) {
    return out;
  }
  std::string line = "game directory " + dir + " cannot be written by user " + user.name +
                     " (uid " + std::to_string(user.uid) + ", groups " + p::GroupNames(user) +
                     "): " + p::Describe(blocks.front());
  // Further blocks are listed by file name alone: "/bbs/cf/lintel.log" adds "lintel.log".
  if (blocks.size() > 1) {
    line += "; the same for";
    for (std::size_t i = 1; i < blocks.size(); ++i) {
      const std::string& path = blocks[i].path;
      line += (i > 1 ? ", " : " ") + path.substr(path.rfind('/') + 1);
    }
  }
  out.push_back(line);
  // If the owner cannot be read, the directory is taken as the user's own, which leads a user
  // other than root to the plain chmod advice.
  const p::Ownership own = p::OwnerOf(dir).value_or(p::Ownership{user.uid, user.gid});
  std::string fix;
  // This case is tested first because no change of owner, group or mode makes a read-only mount
  // writable.
  if (blocks.front().why == p::kReadOnlyFileSystem) {
    fix = "fix: the file system of " + dir + " is mounted read-only: mount it read-write";
  } else if (own.uid == user.uid && user.uid != 0) {
    fix = "fix: chmod -R u+rwX " + dir;  // the owner's own bits stand in the way
  } else {
    const std::string group = FixGroup(own.gid);
    fix = "fix: chgrp -R " + group + " " + dir + " && chmod -R g+rwX " + dir;
    // Group write helps only a member. When the directory's group is root's, the group advised is
    // another one, so membership of own.gid proves nothing and the advice to join is given as
    // well.
    if (user.uid != 0 && (own.gid == 0 || !p::InGroup(user, own.gid))) {
      fix += ", and add " + user.name + " to group " + group + " (usermod -aG " + group + " " +
             user.name + ", then restart the board)";
    }
  }
  out.push_back(fix);
  return out;
}

bool CheckDoor(lintel::Door& door) {
  namespace p = lintel::platform;
  Game game(door, MakeUniformRandom());
  game.SetDoorIdentity();
  const std::vector<std::string> gameFiles = {std::string(kSysopConfigFile),
                                              std::string(kRosterFile),
                                              std::string(kStatsFile),
                                              std::string(kHighScoreFile),
                                              std::string(kMaintFile),
                                              std::string(kDayCountFile),
                                              "cf1.dat",
                                              "cf2.dat",
                                              "cf3.dat"};
  p::Files& files = door.files();
  lintel::ProgramCheck program;
  // The current user is always checked; --as adds a second user instead of replacing the first. A
  // name that cannot be looked up becomes a problem, and the check goes on.
  std::vector<p::UserIdentity> users{p::CurrentUser()};
  if (const std::string as = door.platform().process().Launch().checkAs; !as.empty()) {
    if (p::Result<p::UserIdentity> other = p::LookUpUser(as)) {
      users.push_back(*other);
    } else {
      program.problems.push_back("--as " + as + ": " + other.detail());
    }
  }
  // The size is still 1 when the --as lookup failed, so root gets this note then too.
  if (users.size() == 1 && users.front().uid == 0) {
    program.notes.push_back(
        "game directory: checked for root, who writes anything; --as USER checks it for the "
        "user the board runs doors as");
  }
  for (const p::UserIdentity& user : users) {
    const std::vector<std::string> found = GameDirectoryProblems(files, user);
    if (found.empty()) {
      program.notes.push_back("game directory: user " + user.name + " can write every game file");
    }
    program.problems.insert(program.problems.end(), found.begin(), found.end());
  }
  // Missing files are notes and not problems, since a session makes them itself.
  for (std::string_view name : kCreatedFiles) {
    if (!files.Exists(name)) {
      program.notes.push_back("a session would create " + p::FromWorkingDir(files.Resolve(name)));
    }
  }
  if (const std::string run = p::FromWorkingDir(files.Resolve("run")); !p::Exists(run)) {
    program.notes.push_back("a session would create " + run + "/ (the node console's sockets)");
  }
  std::string report;
  // The findings gathered above go in through `program`, and the text comes back in `report`. The
  // result becomes the exit code in main.
  const bool ok = lintel::CheckStartDoor(door, gameFiles, report, program);
  std::fputs(report.c_str(), stdout);
  return ok;
}

}  // namespace coinfever
