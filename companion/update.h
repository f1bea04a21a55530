#pragma once

// Display files after an upgrade: the game directory's manifest records each display file as
// it was shipped (a checksum), so an update can tell a file the sysop edited from one nobody
// touched. Untouched files are replaced by the installed version's; edited ones are kept and the
// new version put beside them. Game data files are never touched.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/records.h"
#include "platform/files.h"

namespace coinfever::companion {

/// The manifest in the game directory: one line per display file, "<checksum> <name>".
inline constexpr std::string_view kManifestFile = "coinfever.manifest";
/// What an edited file's new version is called: its name plus this.
inline constexpr std::string_view kNewVersionSuffix = ".new";

/// Display files as earlier versions shipped them (name, checksum): an update replaces such a
/// file as untouched even where no manifest recorded it.
inline constexpr std::pair<std::string_view, std::string_view> kEarlierShipped[] = {
    {"cfhelp.dat", "a68ab9c907d5d693"},  // said an early end did not save the session
};

/// A display file's checksum as the manifest keeps it (64-bit FNV-1a, 16 hex digits).
std::string Checksum(std::string_view bytes);

/// Display file name to the checksum of its shipped bytes.
using Manifest = std::map<std::string, std::string>;
/// The manifest's text, parsed; lines that are not "<checksum> <name>" are skipped.
Manifest ParseManifest(std::string_view text);
std::string FormatManifest(const Manifest& manifest);
/// The game directory's manifest; empty when it has none (set up before manifests).
Manifest LoadManifest(lintel::platform::Files& files);
Status SaveManifest(lintel::platform::Files& files, const Manifest& manifest);

/// What UpdateDisplayFiles did, file by file.
struct UpdateReport {
  std::vector<std::string> updated;     // untouched since shipped, replaced by the new version
  std::vector<std::string> created;     // missing, copied in
  std::vector<std::string> current;     // already the installed version
  std::vector<std::string> keptEdited;  // edited by the sysop: kept, the new one beside it
  std::vector<std::string> missing;     // the data directory did not have them
};

/// Brings the display files of `data` (the installed version's) into `files`' directory.
/// A file counts as edited when it differs from the new version, from the checksum the
/// manifest recorded for it (or the manifest has none) and from every earlier shipped version. The
/// manifest is rewritten last.
Result<UpdateReport> UpdateDisplayFiles(lintel::platform::Files& files,
                                        lintel::platform::Files& data);

}  // namespace coinfever::companion
