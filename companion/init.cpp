/*
 * Finds the shipped display files and fills a game directory without replacing what is there.
 * FindDataDir looks in the installed places first and then climbs from the program towards the
 * root. InitGameDir copies the display files, then creates the game's own files, and last renders
 * the bulletins from those, so this order has to stay. Its InitReport tells the caller which names
 * were created, kept or missing.
 */
#include "companion/init.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "companion/bulletins.h"
#include "companion/maintenance.h"
#include "companion/update.h"
#include "game/text.h"

namespace coinfever::companion {

namespace {

namespace fs = std::filesystem;
using lintel::platform::Error;

// Tests the first display file only, as a sign that this is the right directory; InitGameDir
// reports others that are absent. The error_code form makes an unreadable path count as false
// instead of throwing.
bool HasDisplayFiles(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / kDisplayFiles[0], ec);
}

// The source directory a build tree was configured from, as its CMakeCache.txt records it.
std::string SourceDirOfBuildTree(const fs::path& buildDir) {
  lintel::platform::Files files(buildDir.string());
  Result<std::vector<std::string>> lines = files.ReadLines("CMakeCache.txt");
  // No readable cache simply means this is not a build tree; the empty result lets the search go
  // on.
  if (!lines) {
    return {};
  }
  constexpr std::string_view kKey = "coinfever_SOURCE_DIR:STATIC=";
  for (const std::string& line : *lines) {
    if (line.starts_with(kKey)) {
      return line.substr(kKey.size());
    }
  }
  return {};
}

}  // namespace

std::string FormatDefaultSysopConfig() {
  return WriteNumber(static_cast<std::int64_t>(kDefaultSysopConfig.jackpotBase)) + "\r\n" +
         WriteNumber(kDefaultSysopConfig.pullsPerSession) + "\r\n" +
         WriteNumber(static_cast<std::int64_t>(kDefaultSysopConfig.startingCoins)) + "\r\n" +
         "Line 1: jackpot base; line 2: pulls per session; line 3: coins a new player gets.\r\n"
         "Lines 4 and 5 are not read by the game.\r\n";
}

std::string FindDataDir(const std::string& programPath) {
  std::error_code ec;
  // Resolves symbolic links, so a link to the program placed elsewhere still leads to the
  // directory it really lives in. If that fails, the path is used as given.
  fs::path dir = fs::weakly_canonical(fs::path(programPath), ec).parent_path();
  if (ec || dir.empty()) {
    dir = fs::path(programPath).parent_path();
  }
  // Installed: the program in its private directory, or in <prefix>/bin.
  for (const fs::path& installed : {(dir / COINFEVER_DATA_FROM_PROGRAM).lexically_normal(),
                                    dir.parent_path() / "share" / "coinfever"}) {
    // For /usr/bin/extra the second candidate is /usr/share/coinfever.
    if (HasDisplayFiles(installed)) {
      return installed.string();
    }
  }
  for (fs::path d = dir; !d.empty(); d = d.parent_path()) {
    const std::string source = SourceDirOfBuildTree(d);
    // The recorded source path is checked as well, so a cache that names a source tree since moved
    // away is passed over.
    if (!source.empty() && HasDisplayFiles(fs::path(source) / "data")) {
      return (fs::path(source) / "data").string();
    }
    if (HasDisplayFiles(d / "data")) {
      return (d / "data").string();
    }
    // The root directory is its own parent, so without this test the loop would never end there. A
    // relative path ends by becoming empty.
    if (d == d.parent_path()) {
      break;
    }
  }
  return {};
}

Result<InitReport> InitGameDir(lintel::platform::Files& files, const std::string& dataDir,
                               int tournamentDays, const lintel::platform::LocalTime& today) {
  InitReport report;
  // Each file is made only when no file of that name exists in any letter case.
  auto make = [&](std::string_view name, const std::function<Status()>& write) -> Status {
    if (files.Exists(name)) {
      report.kept.emplace_back(name);
      return {};
    }
    if (Status s = write(); !s) {
      return s;
    }
    report.created.emplace_back(name);
    return {};
  };

  // With no data directory the "." is only a placeholder: the loop below then supplies "file not
  // found" itself and never reads through data.
  lintel::platform::Files data(dataDir.empty() ? std::string(".") : dataDir);
  // The manifest records the display files that are as shipped, for a later update.
  Manifest manifest = LoadManifest(files);
  const Manifest before = manifest;
  for (std::string_view name : kDisplayFiles) {
    Result<std::string> bytes =
        dataDir.empty() ? Result<std::string>(Error{lintel::platform::err::kFileNotFound})
                        : data.ReadAll(name);
    if (files.Exists(name)) {
      report.kept.emplace_back(name);
      // A file already there that equals the shipped one byte for byte is recorded as unedited.
      // One that differs gets no new entry, so its checksum is not mistaken for a shipped one.
      if (Result<std::string> present = files.ReadAll(name);
          bytes && present && *present == *bytes) {
        manifest[std::string(name)] = Checksum(*bytes);
      }
      continue;
    }
    if (!bytes) {
      report.missing.emplace_back(name);
      continue;
    }
    if (Status s = files.WriteAtomic(name, *bytes); !s) {
      return Error{s.code()};
    }
    report.created.emplace_back(name);
    manifest[std::string(name)] = Checksum(*bytes);
  }
  // Saved once, after the copies. If a copy fails before this, the next init finds the finished
  // ones identical and records them then.
  if (manifest != before) {
    if (Status s = SaveManifest(files, manifest); !s) {
      return Error{s.code()};
    }
  }

  // The roster, high score and day count in this table must exist before the bulletins are loaded
  // below. The functions hold references to locals and run only inside this call.
  const struct {
    std::string_view name;
    std::function<Status()> write;
  } gameFiles[] = {
      {kSysopConfigFile,
       [&] { return files.WriteAtomic(kSysopConfigFile, FormatDefaultSysopConfig()); }},
      {kRosterFile, [&] { return SaveRoster(files, PlayerRoster{}); }},
      {kStatsFile, [&] { return SaveStats(files, kResetStats); }},
      {kHighScoreFile,
       [&] {
         return SaveHighScore(files, HighScore{"", 0, DateText(today)});
       }},
      {kMaintFile, [&] { return SaveMaintDate(files, ""); }},
      {kDayCountFile, [&] { return SaveDayCount(files, static_cast<float>(tournamentDays)); }},
      {kExtraConfigFile,
       [&] {
         return files.WriteAtomic(kExtraConfigFile, FormatExtraConfig(ExtraConfig{tournamentDays}));
       }},
  };
  for (const auto& file : gameFiles) {
    if (Status s = make(file.name, file.write); !s) {
      return Error{s.code()};
    }
  }
  // The bulletins, so the top-ten offer has something to show before the first session ends.
  Result<BulletinData> bulletin = LoadBulletinData(files);
  if (!bulletin) {
    return Error{bulletin.code()};
  }
  // All three texts are rendered from what is now on disk, so an older roster that was kept
  // appears in them; make then writes only those whose file is absent.
  const std::pair<std::string_view, std::string> bulletins[] = {
      {kHighBulletinFile, RenderHighBulletin(*bulletin)},
      {kTopTenListFile, RenderTopTenList(*bulletin)},
      {kTopTenPointerFile, TopTenPointerText()},
  };
  for (const auto& [name, text] : bulletins) {
    if (Status s = make(name, [&] { return files.WriteAtomic(name, text); }); !s) {
      return Error{s.code()};
    }
  }
  return report;
}

}  // namespace coinfever::companion
