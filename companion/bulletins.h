#pragma once

// The bulletins written after every session: highbull.dat, the colour top-ten screen the game
// offers, and the plain top-ten list the framework's ShowTopTen finds through CFEVER20.BUL.

#include <optional>
#include <string>
#include <string_view>

#include "game/records.h"
#include "platform/files.h"

namespace coinfever::companion {

/// The framework's pointer file for the top-ten list (the program id plus ".BUL").
inline constexpr std::string_view kTopTenPointerFile = "CFEVER20.BUL";
/// The plain top-ten list it points to: 14 lines.
inline constexpr std::string_view kTopTenListFile = "cftopten.dat";
/// The pointer file's text: the list's name on its first line.
std::string TopTenPointerText();
/// Players on the list.
inline constexpr int kTopTenSize = static_cast<int>(kTopTenPlaces);

/// A name from a caller made safe to send to other callers: every control byte (below 32, and
/// 127) becomes "?", so an escape sequence in a name cannot move, paint or reprogram anybody's
/// terminal. CP437 bytes of 128 and above are glyphs and stay.
std::string SafeText(std::string_view text);

/// What the bulletins show.
struct BulletinData {
  PlayerRoster roster;  // in any order; the bulletins sort a copy
  HighScore high;
  std::optional<float> daysLeft;  // of the running tournament, when cfday.dat could be read
};

/// highbull.dat: an ANSI display file (CP437, CR LF, the first line starting with ESC) that
/// places every line itself and stays within rows 1 to 22.
std::string RenderHighBulletin(const BulletinData& data);

/// The 14-line list for ShowTopTen: a title, a heading, a rule, ten places, the high score.
std::string RenderTopTenList(const BulletinData& data);

/// Reads the roster, the high score and the day count (when there is one) under the game files'
/// lock, so the three are from one moment.
Result<BulletinData> LoadBulletinData(lintel::platform::Files& files);

/// Replaces highbull.dat, the top-ten list and its pointer file atomically, so a node showing
/// one of them never reads it half-written. Reads and writes under one hold of the lock, so the
/// last job to write shows the newest files.
Status WriteBulletins(lintel::platform::Files& files);

}  // namespace coinfever::companion
