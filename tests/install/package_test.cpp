// The Debian package as a sysop gets it: built with cpack, checked by lintian, unpacked into a
// scratch root, and played there with nothing but the unpacked programs and display files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "coinfever/version.h"
#include "game/records.h"
#include "platform/files.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/test_door.h"

namespace {

namespace fs = std::filesystem;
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

}  // namespace
