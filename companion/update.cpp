/*
 * Compares checksums to decide, for each display file, whether the installed version may replace
 * the one in the game directory. UpdateDisplayFiles loads the manifest, sorts each file into one
 * list of the report, changes the manifest in memory as it goes and saves it at the end. The
 * parsing and formatting functions must agree on the line format, since each update reads what the
 * last one wrote.
 */
#include "companion/update.h"

#include <cstdint>

#include "companion/init.h"

namespace coinfever::companion {

namespace {

// Name and checksum must match in the same entry; the sum of one file does not vouch for another.
bool EarlierShipped(std::string_view name, std::string_view sum) {
  for (const auto& [shippedName, shippedSum] : kEarlierShipped) {
    if (shippedName == name && shippedSum == sum) {
      return true;
    }
  }
  return false;
}

// Lower case alone, as Checksum writes it.
bool IsChecksum(std::string_view text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string Checksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  // Unsigned, so bytes above 127 are not sign-extended before the XOR; the multiplication wraps
  // modulo 2^64, as the hash requires.
  for (unsigned char c : bytes) {
    h = (h ^ c) * 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay and the length is always
  // the 16 that IsChecksum demands.
  for (int i = 15; i >= 0; --i, h >>= 4) {
    out[static_cast<std::size_t>(i)] = kHex[h & 15];
  }
  return out;
}

Manifest ParseManifest(std::string_view text) {
  Manifest manifest;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // FormatManifest ends lines with CR LF; a CR left on would become part of the name and no
    // lookup would find it.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // Splits at the first space, so a name may itself contain spaces. If a name occurs twice, the
    // later line wins.
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos && IsChecksum(line.substr(0, space)) &&
        space + 1 < line.size()) {
      manifest[std::string(line.substr(space + 1))] = std::string(line.substr(0, space));
    }
  }
  return manifest;
}

std::string FormatManifest(const Manifest& manifest) {
  std::string text =
      "# Display files as shipped (checksum, name): extra init --update keeps edited ones.\r\n";
  // The heading above is skipped on reading because its first word, "#", is not a checksum.
  for (const auto& [name, sum] : manifest) {
    text += sum + " " + name + "\r\n";
  }
  return text;
}

Manifest LoadManifest(lintel::platform::Files& files) {
  Result<std::string> text = files.ReadAll(kManifestFile);
  // A manifest that cannot be read counts as empty.
  return text ? ParseManifest(*text) : Manifest{};
}

Status SaveManifest(lintel::platform::Files& files, const Manifest& manifest) {
  return files.WriteAtomic(kManifestFile, FormatManifest(manifest));
}

Result<UpdateReport> UpdateDisplayFiles(lintel::platform::Files& files,
                                        lintel::platform::Files& data) {
  UpdateReport report;
  Manifest manifest = LoadManifest(files);
  for (std::string_view view : kDisplayFiles) {
    const std::string name(view);
    Result<std::string> shipped = data.ReadAll(name);
    if (!shipped) {
      report.missing.push_back(name);
      continue;
    }
    const std::string newSum = Checksum(*shipped);
    if (!files.Exists(name)) {
      if (Status s = files.WriteAtomic(name, *shipped); !s) {
        // Leaves the manifest unsaved. Files already replaced match the installed version on the
        // next run and are recorded then.
        return lintel::platform::Error{s.code()};
      }
      report.created.push_back(name);
      manifest[name] = newSum;
      continue;
    }
    Result<std::string> present = files.ReadAll(name);
    if (!present) {
      return lintel::platform::Error{present.code()};
    }
    const std::string presentSum = Checksum(*present);
    if (presentSum == newSum) {
      report.current.push_back(name);
      // Recorded even if the manifest had no entry, so the next upgrade can recognise the file as
      // untouched.
      manifest[name] = newSum;
      continue;
    }
    const auto recorded = manifest.find(name);
    if ((recorded != manifest.end() && recorded->second == presentSum) ||
        EarlierShipped(name, presentSum)) {
      if (Status s = files.WriteAtomic(name, *shipped); !s) {
        return lintel::platform::Error{s.code()};
      }
      report.updated.push_back(name);
      manifest[name] = newSum;
      continue;
    }
    // Edited (or set up before manifests and not the shipped file): the sysop's file stays,
    // and the manifest keeps what it had, so the next update treats it the same way.
    if (Status s = files.WriteAtomic(name + std::string(kNewVersionSuffix), *shipped); !s) {
      return lintel::platform::Error{s.code()};
    }
    report.keptEdited.push_back(name);
  }
  if (Status s = SaveManifest(files, manifest); !s) {
    return lintel::platform::Error{s.code()};
  }
  return report;
}

}  // namespace coinfever::companion
