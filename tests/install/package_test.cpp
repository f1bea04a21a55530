// The Debian package as a sysop gets it: built with cpack, checked by lintian, unpacked into a
// scratch root, and played there with nothing but the unpacked programs and display files; and,
// as root, installed on this machine and played by the users of two boards on one game
// directory, as the README sets it up.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "coinfever/version.h"
#include "game/records.h"
#include "platform/files.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/test_door.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::DoorProcess;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Builds the package into `out`; its path, or empty with the failure recorded.
std::string BuildPackage(const std::string& out) {
  const std::string config = std::string(COINFEVER_BINARY_DIR) + "/CPackConfig.cmake";
  const testing_support::CommandResult built =
      RunCommand("cpack -G DEB -B " + ShellQuote(out) + " --config " + ShellQuote(config));
  EXPECT_EQ(built.status, 0) << built.output;
  const testing_support::CommandResult arch = RunCommand("dpkg --print-architecture");
  EXPECT_EQ(arch.status, 0) << arch.output;
  const std::string name = std::string("coinfever_") + coinfever::kVersion + "_" +
                           arch.output.substr(0, arch.output.find('\n')) + ".deb";
  EXPECT_TRUE(fs::is_regular_file(out + "/" + name)) << name << "\n" << built.output;
  return fs::is_regular_file(out + "/" + name) ? out + "/" + name : std::string();
}

TEST(Package, InstallsEverythingAndPlaysFromItsOwnFiles) {
  TempDir scratch;
  const std::string deb = BuildPackage(scratch.path() + "/out");
  ASSERT_FALSE(deb.empty());

  const testing_support::CommandResult lint =
      RunCommand("lintian --fail-on error " + ShellQuote(deb));
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output.find("E: "), std::string::npos) << lint.output;

  const std::string root = scratch.path() + "/root";
  const testing_support::CommandResult unpacked =
      RunCommand("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  for (const char* path : {
           "usr/games/cfever30",
           "usr/lib/coinfever/extra",
           "usr/games/coinfever-extra",
           "usr/share/coinfever/cf1.dat",
           "usr/share/man/man6/cfever30.6.gz",
           "usr/sbin/coinfever-extra",
           "usr/share/man/man6/coinfever-extra.6.gz",
           "usr/share/doc/coinfever/README.md",
           "usr/share/doc/coinfever/copyright",
           "usr/share/doc/coinfever/examples/node1.cfg",
       }) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(fs::exists(root + "/" + path));
  }
  // extra is not on the PATH under its own name: only the public link is.
  EXPECT_FALSE(fs::exists(root + "/usr/games/extra"));
  EXPECT_FALSE(fs::exists(root + "/usr/bin/extra"));
  EXPECT_FALSE(fs::exists(root + "/usr/share/man/man6/extra.6.gz"));

  const std::string extra = root + "/usr/games/coinfever-extra";
  for (const std::string& program : {extra, root + "/usr/games/cfever30"}) {
    SCOPED_TRACE(program);
    const testing_support::CommandResult version = RunCommand(ShellQuote(program) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find(coinfever::kVersion), std::string::npos) << version.output;
  }

  // A game directory made by the unpacked extra, from the unpacked display files.
  const std::string game = scratch.path() + "/game";
  const testing_support::CommandResult init =
      RunCommand(ShellQuote(extra) + " init " + ShellQuote(game));
  ASSERT_EQ(init.status, 0) << init.output;
  lintel::platform::Files files(game);
  lintel::platform::Files shipped(root + "/usr/share/coinfever");
  EXPECT_EQ(*files.ReadAll("cf1.dat"), *shipped.ReadAll("cf1.dat"));

  const std::string name = "PACKAGED CALLER";
  testing_support::WriteLines(game + "/DOOR.SYS", testing_support::StdioDoorSys(name));
  testing_support::WriteLines(game + "/node1.cfg", {"DOOR.SYS", "Package BBS", "Test", "Sysop"});
  DoorProcess door(root + "/usr/games/cfever30", game, {"--console", "none", "node1.cfg"});
  auto pressEnterShown = [&] { return door.RowHas(23, "to Continue"); };
  // The first caller of the day: cfever30 finds the unpacked extra in its private directory.
  ASSERT_TRUE(door.WaitFor([&] {
    return door.RowHas(9, "-- MAINTENANCE COMPLETE --") && pressEnterShown();
  })) << door.received();
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnterShown(); }));
  door.Type("\r");
  ASSERT_TRUE(
      door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnterShown(); }));
  door.Type("\r");
  ASSERT_TRUE(door.WaitFor([&] { return door.RowFrom(9, 5).starts_with(" 25 "); }));
  door.Type("1");
  ASSERT_TRUE(door.WaitFor([&] { return door.RowFrom(9, 5).starts_with(" 24 "); }));
  door.Type("Q");
  ASSERT_TRUE(door.WaitForText(7, "Enter (Y/N) -->"));
  door.Type("n");
  EXPECT_EQ(door.WaitExit(), 0);

  // The maintenance and the bulletins the door ran came from the package's extra.
  auto roster = coinfever::LoadRoster(files);
  ASSERT_TRUE(roster.ok());
  ASSERT_EQ(roster->entries.size(), 1u);
  EXPECT_EQ(roster->entries[0].name, name);
  EXPECT_EQ(*coinfever::LoadMaintDate(files), roster->entries[0].lastPlayed);
  EXPECT_NE(files.ReadAll("highbull.dat")->find(name), std::string::npos);
}

// Plays one session as `user` through runuser, as a board that runs its doors as that user:
// the caller's DOOR.SYS in a node directory of the user's, the game directory given with --dir.
// A pull and a quit; false with the failure recorded when the session did not get there.
bool PlayAs(const std::string& user, const std::string& caller, const std::string& nodeDir,
            const std::string& game) {
  std::filesystem::create_directories(nodeDir);
  testing_support::WriteLines(nodeDir + "/DOOR.SYS", testing_support::StdioDoorSys(caller));
  EXPECT_EQ(RunCommand("chown -R " + user + " " + ShellQuote(nodeDir)).status, 0);
  DoorProcess door("/usr/sbin/runuser", nodeDir,
                   {"-u", user, "--", "/usr/games/cfever30", "--console", "none", "--dir", game,
                    "--drop", nodeDir + "/DOOR.SYS"});
  auto pressEnterShown = [&] { return door.RowHas(23, "to Continue"); };
  // The first caller of the day sees the maintenance the board's user ran.
  const bool started = door.WaitFor([&] {
    return (door.RowHas(9, "-- MAINTENANCE COMPLETE --") || door.ScreenHas("Step right up")) &&
           pressEnterShown();
  });
  EXPECT_TRUE(started) << user << ":\n" << door.received();
  if (!started) {
    return false;
  }
  if (door.RowHas(9, "-- MAINTENANCE COMPLETE --")) {
    door.Type("\r");
    EXPECT_TRUE(door.WaitFor([&] { return door.ScreenHas("Step right up") && pressEnterShown(); }));
  }
  door.Type("\r");
  EXPECT_TRUE(
      door.WaitFor([&] { return door.ScreenHas("This tournament ends in") && pressEnterShown(); }));
  door.Type("\r");
  if (!door.WaitFor([&] { return door.RowFrom(9, 5).starts_with(" 25 "); })) {
    ADD_FAILURE() << user << " never reached the machine:\n" << door.received();
    return false;
  }
  door.Type("1");
  EXPECT_TRUE(door.WaitFor([&] { return door.RowFrom(9, 5).starts_with(" 24 "); }));
  door.Type("Q");
  EXPECT_TRUE(door.WaitForText(7, "Enter (Y/N) -->"));
  door.Type("n");
  return door.WaitExit() == 0;
}

// What is wrong with the sharing of `dir` and everything in it: every entry the group's,
// readable and writable by it (a directory searchable too), nothing writable by others. Empty
// when all is as it should be.
std::string SharingProblems(const std::string& dir, gid_t group) {
  std::string problems;
  // The top directory is set-group-ID (init makes it so); the run directory the node console
  // makes below it takes the group by its own means.
  auto check = [&](const fs::path& path, mode_t directoryBits) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      problems += path.string() + ": gone\n";
      return;
    }
    const bool directory = S_ISDIR(st.st_mode);
    const mode_t want = directory ? directoryBits : (S_IRGRP | S_IWGRP);
    if (st.st_gid != group || (st.st_mode & want) != want || (st.st_mode & S_IWOTH) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      problems += path.string() + ": mode " + mode + ", gid " + std::to_string(st.st_gid) + "\n";
    }
  };
  check(dir, S_ISGID | S_IRWXG);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_socket()) {
      check(entry.path(), S_IRWXG);
    }
  }
  return problems;
}

// The machine as the test found it: the package, the users, the group and the game directory
// go again, whatever the test reached.
struct InstalledPackage {
  std::vector<std::string> users;
  bool groupWasThere = RunCommand("getent group coinfever").status == 0;
  ~InstalledPackage() {
    for (const std::string& user : users) {
      RunCommand("userdel " + user);
    }
    RunCommand("dpkg --purge coinfever; rm -rf /var/lib/coinfever");
    if (!groupWasThere) {
      RunCommand("getent group coinfever && groupdel coinfever");
    }
  }
};

TEST(Package, InstalledAsRootTheBoardsUsersShareOneGameDirectory) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: installs the package on this machine and adds users";
  }
  if (RunCommand("dpkg-query -W -f='${Status}' coinfever").output.find("installed") !=
          std::string::npos ||
      fs::exists("/var/lib/coinfever")) {
    GTEST_SKIP() << "coinfever is installed here already (or /var/lib/coinfever exists): left "
                    "as it is";
  }
  const std::vector<std::string> users = {"cftest-bbs1", "cftest-bbs1b", "cftest-bbs2"};
  for (const std::string& user : users) {
    if (RunCommand("getent passwd " + user).status == 0) {
      GTEST_SKIP() << "user " << user << " exists already";
    }
  }
  TempDir scratch;
  const std::string deb = BuildPackage(scratch.path() + "/out");
  ASSERT_FALSE(deb.empty());
  InstalledPackage installed;
  // Installed twice: the second run of the maintainer scripts finds the group and keeps it.
  for (int i = 0; i < 2; ++i) {
    const CommandResult dpkg = RunCommand("dpkg -i " + ShellQuote(deb));
    ASSERT_EQ(dpkg.status, 0) << dpkg.output;
  }
  const CommandResult group = RunCommand("getent group coinfever");
  ASSERT_EQ(group.status, 0) << "no group coinfever after the install";
  const gid_t gid = static_cast<gid_t>(
      std::stoul(group.output.substr(group.output.find(':', group.output.find(':') + 1) + 1)));
  EXPECT_LT(gid, 1000u) << "coinfever is not a system group: " << group.output;

  // The README's steps, as root with root's own PATH (no /usr/games in it, no sudo): the
  // boards' users into the group, then the game directory.
  const std::string rootPath =
      "env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ";
  installed.users = users;
  // Two users of one board (each in the group) and a second board's user, whose own group is
  // coinfever.
  for (const std::string& user : {users[0], users[1]}) {
    ASSERT_EQ(
        RunCommand("useradd --system --no-create-home --shell /usr/sbin/nologin " + user).status,
        0);
    const CommandResult added = RunCommand(rootPath + "adduser " + user + " coinfever");
    ASSERT_EQ(added.status, 0) << added.output;
  }
  ASSERT_EQ(RunCommand("useradd --system --no-create-home --shell /usr/sbin/nologin -g coinfever " +
                       users[2])
                .status,
            0);
  const std::string game = "/var/lib/coinfever";
  const CommandResult init =
      RunCommand(rootPath + "coinfever-extra init " + game + " --group coinfever");
  ASSERT_EQ(init.status, 0) << init.output;
  EXPECT_EQ(SharingProblems(game, gid), "");

  // Each user plays on the same directory, in its own node directory.
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::vector<std::string> callers = {"FIRST CALLER", "SECOND CALLER", "OTHER BOARD"};
  for (std::size_t i = 0; i < users.size(); ++i) {
    SCOPED_TRACE(users[i]);
    ASSERT_TRUE(PlayAs(users[i], callers[i], scratch.path() + "/" + users[i], game));
    EXPECT_EQ(SharingProblems(game, gid), "");
  }
  lintel::platform::Files files(game);
  auto roster = coinfever::LoadRoster(files);
  ASSERT_TRUE(roster.ok());
  std::vector<std::string> played;
  for (const coinfever::RosterEntry& entry : roster->entries) {
    played.push_back(entry.name);
  }
  std::sort(played.begin(), played.end());
  std::vector<std::string> expected = callers;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(played, expected);
  EXPECT_NE(files.ReadAll("highbull.dat")->find("OTHER BOARD"), std::string::npos);
  // The files the sessions made are theirs and the group's: the game log by the first.
  struct stat st {};
  ASSERT_EQ(::stat((game + "/cfever.log").c_str(), &st), 0);
  EXPECT_EQ(
      RunCommand("getent passwd " + users[0]).output.find(":" + std::to_string(st.st_uid) + ":"),
      users[0].size() + 2)
      << "cfever.log belongs to uid " << st.st_uid;

  // A purge leaves the group to the boards' users while they are in it, and takes it away
  // once nobody is; the game directory stays the sysop's.
  CommandResult purged = RunCommand("dpkg --purge coinfever");
  EXPECT_EQ(purged.status, 0) << purged.output;
  EXPECT_EQ(RunCommand("getent group coinfever").status, 0) << "a group in use went";
  const CommandResult again = RunCommand("dpkg -i " + ShellQuote(deb));
  ASSERT_EQ(again.status, 0) << again.output;
  for (const std::string& user : users) {
    ASSERT_EQ(RunCommand("userdel " + user).status, 0);
  }
  installed.users.clear();
  const CommandResult purge = RunCommand("dpkg --purge coinfever");
  EXPECT_EQ(purge.status, 0) << purge.output;
  EXPECT_NE(RunCommand("getent group coinfever").status, 0) << "the empty group outlived the purge";
  EXPECT_TRUE(fs::exists(game + "/cfplayer.dat"));
}

}  // namespace
