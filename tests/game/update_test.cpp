// extra init --update: newer display files reach a game directory; what the sysop edited stays.

#include "companion/update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "companion/extra.h"
#include "companion/init.h"
#include "game/records.h"
#include "platform/files.h"
#include "support/test_door.h"

namespace {

namespace companion = coinfever::companion;
using lintel::platform::Files;
using testing_support::TempDir;

const std::string kDataDir = std::string(COINFEVER_SOURCE_DIR) + "/data";

// A copy of the shipped display files, to be changed into a "newer version".
void CopyData(const TempDir& to) {
  for (const auto& entry : std::filesystem::directory_iterator(kDataDir)) {
    std::filesystem::copy_file(entry.path(), to.path() + "/" + entry.path().filename().string());
  }
}

int Extra(const std::vector<std::string>& args, std::string* out) {
  std::ostringstream o, e;
  lintel::platform::LocalTime now;
  now.year = 2026;
  now.month = 12;
  now.day = 23;
  const int status = companion::RunExtra({args, now, ""}, o, e);
  *out = o.str() + e.str();
  return status;
}

// Every file in the directory but the display files, the manifest and new versions.
std::map<std::string, std::string> GameDataFiles(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    bool display = name == companion::kManifestFile || name.ends_with(".new");
    for (std::string_view d : companion::kDisplayFiles) {
      display = display || name == d;
    }
    if (!display) {
      files[name] = dir.Read(name);
    }
  }
  return files;
}

TEST(Update, ReplacesUntouchedDisplayFilesAndKeepsEditedOnes) {
  TempDir oldData, newData, game;
  CopyData(oldData);
  CopyData(newData);
  std::string out;
  ASSERT_EQ(Extra({"init", "--data", oldData.path(), game.path()}, &out), 0) << out;
  ASSERT_TRUE(game.Exists(std::string(companion::kManifestFile)));

  // The sysop edits cf2.dat and sysop.cfg, and a session leaves a roster; the new version
  // changes cf1.dat and cf2.dat.
  game.Write("cf2.dat", "THE SYSOP'S OWN WELCOME\r\n");
  game.Write("sysop.cfg", "2000\r\n30\r\n700\r\n");
  const std::map<std::string, std::string> dataBefore = GameDataFiles(game);
  newData.Write("cf1.dat", "NEW MAIN SCREEN\r\n");
  newData.Write("cf2.dat", "NEW WELCOME\r\n");

  ASSERT_EQ(Extra({"init", "--update", "--data", newData.path(), game.path()}, &out), 0) << out;
  EXPECT_EQ(game.Read("cf1.dat"), "NEW MAIN SCREEN\r\n");
  EXPECT_EQ(game.Read("cf2.dat"), "THE SYSOP'S OWN WELCOME\r\n");
  EXPECT_EQ(game.Read("cf2.dat.new"), "NEW WELCOME\r\n");
  EXPECT_FALSE(game.Exists("cf1.dat.new"));
  EXPECT_NE(out.find("updated cf1.dat"), std::string::npos) << out;
  EXPECT_NE(out.find("kept    cf2.dat (edited here); the new version is cf2.dat.new"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("current cf3.dat"), std::string::npos) << out;
  EXPECT_EQ(GameDataFiles(game), dataBefore);

  // The next version: cf1.dat was the shipped one, so it is replaced again; cf2.dat still counts
  // as edited.
  newData.Write("cf1.dat", "NEWER MAIN SCREEN\r\n");
  newData.Write("cf2.dat", "NEWER WELCOME\r\n");
  ASSERT_EQ(Extra({"init", "--update", "--data", newData.path(), game.path()}, &out), 0) << out;
  EXPECT_EQ(game.Read("cf1.dat"), "NEWER MAIN SCREEN\r\n");
  EXPECT_EQ(game.Read("cf2.dat"), "THE SYSOP'S OWN WELCOME\r\n");
  EXPECT_EQ(game.Read("cf2.dat.new"), "NEWER WELCOME\r\n");
  EXPECT_EQ(GameDataFiles(game), dataBefore);
}

TEST(Update, WithoutAManifestOnlyIdenticalFilesCountAsShipped) {
  // A game directory set up before manifests: a file that differs from the new version may be
  // the sysop's, so it is kept; a missing display file is copied in.
  TempDir newData, game;
  CopyData(newData);
  std::string out;
  ASSERT_EQ(Extra({"init", "--data", newData.path(), game.path()}, &out), 0) << out;
  std::filesystem::remove(game.path() + "/" + std::string(companion::kManifestFile));
  std::filesystem::remove(game.path() + "/payoff.dat");
  newData.Write("cf1.dat", "NEW MAIN SCREEN\r\n");

  ASSERT_EQ(Extra({"init", "--update", "--data", newData.path(), game.path()}, &out), 0) << out;
  EXPECT_NE(game.Read("cf1.dat"), "NEW MAIN SCREEN\r\n");
  EXPECT_EQ(game.Read("cf1.dat.new"), "NEW MAIN SCREEN\r\n");
  EXPECT_NE(out.find("created payoff.dat"), std::string::npos) << out;
  EXPECT_EQ(game.Read("payoff.dat"), newData.Read("payoff.dat"));
}

TEST(Update, AnUntouchedHelpScreenOfAnEarlierVersionIsReplaced) {
  // The help screen as earlier versions shipped it, which said an early end did not save.
  const std::string current = Files(kDataDir).ReadAll("cfhelp.dat").value();
  std::string earlier = current;
  const std::string now = "ends the session and banks them just the same.";
  ASSERT_NE(earlier.find(now), std::string::npos);
  earlier.replace(earlier.find(now), now.size(), "ends the session without saving it.");
  struct Case {
    const char* name;
    bool manifest;  // the directory's manifest recorded the earlier file
    bool edited;    // the sysop changed it
  };
  const Case cases[] = {
      {"recorded by the manifest", true, false},
      {"set up before manifests", false, false},
      {"edited by the sysop", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir oldData, game;
    CopyData(oldData);
    oldData.Write("cfhelp.dat", earlier);
    std::string out;
    ASSERT_EQ(Extra({"init", "--data", oldData.path(), game.path()}, &out), 0) << out;
    if (!c.manifest) {
      std::filesystem::remove(game.path() + "/" + std::string(companion::kManifestFile));
    }
    const std::string installed = c.edited ? earlier + "MY OWN LINE\r\n" : earlier;
    game.Write("cfhelp.dat", installed);
    ASSERT_EQ(Extra({"init", "--update", "--data", kDataDir, game.path()}, &out), 0) << out;
    EXPECT_EQ(game.Read("cfhelp.dat"), c.edited ? installed : current);
    EXPECT_EQ(game.Exists("cfhelp.dat.new"), c.edited);
    if (c.edited) {
      EXPECT_EQ(game.Read("cfhelp.dat.new"), current);
    }
  }
}

TEST(Update, BadUsesAreNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  TempDir empty;
  const Case cases[] = {
      {"not init", {"maint", "--update"}, 2, "--update goes with init"},
      {"with --days", {"init", "--update", "--days", "3", empty.path()}, 2, "--days and --update"},
      {"no game directory",
       {"init", "--update", empty.path() + "/none"},
       1,
       "no such game directory"},
      {"not a game directory",
       {"init", "--update", empty.path()},
       1,
       " is not a game directory: it has no sysop.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(Extra(c.args, &out), c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(empty.path() + "/none"));
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));  // nothing half-made
}

}  // namespace
