/*
 * Turns the game's roster, high score and remaining days into two bulletins: a coloured ANSI
 * screen with absolute cursor positions and a plain text list, plus a small pointer file that
 * names the list. WriteBulletins drives the whole path: it takes the game files' lock, loads one
 * BulletinData, renders all the texts from it and replaces the files whose bytes differ. The
 * render functions touch no files and work from the BulletinData alone, and both lay out their
 * places through PlaceText, so the columns agree.
 */
#include "companion/bulletins.h"

#include "game/text.h"
#include "term/cp437.h"

namespace coinfever::companion {

namespace {

using lintel::platform::Error;

constexpr char kEsc = '\x1b';
constexpr int kBoxLeft = 10;   // the frame's first column
constexpr int kBoxWidth = 62;  // columns 10 to 71
constexpr int kNameWidth = 30;
constexpr int kCoinsWidth = 11;  // the widest 32-bit value

// CP437 frame characters.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr char kSingleHorizontal = '\xC4';

// ANSI SGR colour strings.
constexpr std::string_view kReset = "0;40";
constexpr std::string_view kBlue = "0;1;34";
constexpr std::string_view kYellow = "0;1;33";
constexpr std::string_view kWhite = "0;1;37";
constexpr std::string_view kGrey = "0;37";
constexpr std::string_view kDarkGrey = "0;1;30";
constexpr std::string_view kCyan = "0;1;36";
constexpr std::string_view kGreen = "0;1;32";
constexpr std::string_view kMagenta = "0;1;35";

std::string Sgr(std::string_view code) {
  return std::string(1, kEsc) + "[" + std::string(code) + "m";
}

std::string At(int row, int col) {
  return std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Cuts as well as pads, so the result is exactly width bytes and a long name can't push later
// columns aside.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() > width) {
    text.resize(width);
  }
  text.append(width - text.size(), ' ');
  return text;
}

// Unlike PadRight this never cuts: a number that is too wide keeps all its digits and shifts the
// rest of the row instead.
std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// An odd space goes to the right: 19 characters in a width of 70 get 25 spaces before and 26
// after. Text longer than width is cut at its end.
std::string Centre(std::string_view text, std::size_t width) {
  const std::size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
  return PadRight(std::string(left, ' ') + std::string(text), width);
}

// The richest players first, as the game sorts them.
PlayerRoster TopTen(const PlayerRoster& roster) {
  return PlayerRoster{FirstInSortedOrder(roster, kTopTenSize)};
}

// Three characters keep " 1." and "10." aligned on the dot.
std::string Rank(int place) {
  return PadLeft(std::to_string(place) + ".", 3);
}

// One place of the list: rank, name, coins and date in fixed columns (60 characters).
std::string PlaceText(int place, const RosterEntry* entry) {
  if (entry == nullptr) {
    return PadRight(Rank(place) + "  " + std::string(kNameWidth, '.'), 60);
  }
  return Rank(place) + "  " + PadRight(SafeText(entry->name), kNameWidth) + " " +
         PadLeft(WriteNumber(static_cast<std::int64_t>(entry->coins)), kCoinsWidth) + "   " +
         PadRight(SafeText(entry->lastPlayed), 10);
}

std::string HighScoreText(const HighScore& high) {
  // Both conditions must hold: a named holder with a score of 0 is still shown, and so is a
  // positive score without a name.
  if (high.name.empty() && high.score <= 0) {
    return "nobody yet: be the first!";
  }
  return SafeText(high.name) + " with " + WriteNumber(high.score) + " coins on " +
         SafeText(high.date);
}

std::string DaysText(float days) {
  const std::string n = WriteNumber(days);
  // Singular for exactly 1 only; 0.5 and 1.5 both read "days".
  return "This tournament ends in " + n + (days == 1.0f ? " day." : " days.");
}

}  // namespace

std::string TopTenPointerText() {
  return std::string(kTopTenListFile) + "\r\n";
}

// Names and dates read from the game files pass through here before they enter a bulletin, because
// a raw escape character in a name would act as a terminal command and a line break would split
// its row.
std::string SafeText(std::string_view text) {
  return lintel::platform::ControlsReplaced(text);
}

std::string RenderHighBulletin(const BulletinData& data) {
  const PlayerRoster top = TopTen(data.roster);
  // 60 columns, the same width as a PlaceText row, so rows and rules both span columns 11 to 70.
  const int inner = kBoxWidth - 2;
  std::string out;
  auto line = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  // No clear of its own: the screen is cleared before a display file is shown, and a clear
  // here would also wipe the sysop's status rows.
  line(Sgr(kReset) + At(1, 1));
  line(At(2, kBoxLeft) + Sgr(kBlue) + kDoubleTopLeft + std::string(inner, kDoubleHorizontal) +
       kDoubleTopRight);
  // The left bar sets no colour and relies on the blue still active from the top border. Blue is
  // set again after the title for the right bar and the bottom border.
  line(At(3, kBoxLeft) + kDoubleVertical + Sgr(kYellow) +
       Centre("C O I N F E V E R !     T O P   T E N", inner) + Sgr(kBlue) + kDoubleVertical);
  line(At(4, kBoxLeft) + kDoubleBottomLeft + std::string(inner, kDoubleHorizontal) +
       kDoubleBottomRight);
  line(At(6, kBoxLeft + 1) + Sgr(kCyan) + "Rank " + PadRight("Player", kNameWidth) + " " +
       PadLeft("Coins", kCoinsWidth) + "   Last played");
  line(At(7, kBoxLeft + 1) + Sgr(kDarkGrey) + std::string(inner, kSingleHorizontal));
  // Place 1 lands on row 8 and place 10 on row 17. The closing rule is fixed at row 18, so a
  // kTopTenSize above ten would collide with it.
  for (int place = 1; place <= kTopTenSize; ++place) {
    const bool filled = place <= static_cast<int>(top.entries.size());
    const std::string_view colour = !filled ? kDarkGrey : place == 1 ? kYellow : kWhite;
    line(At(7 + place, kBoxLeft + 1) + Sgr(colour) +
         PlaceText(place, filled ? &top.entries[static_cast<std::size_t>(place - 1)] : nullptr));
  }
  line(At(18, kBoxLeft + 1) + Sgr(kDarkGrey) + std::string(inner, kSingleHorizontal));
  line(At(19, kBoxLeft + 1) + Sgr(kMagenta) + "All-time high score:");
  // Starts two columns further in, so the width is two less and the text still ends at column 70;
  // a longer one is cut there.
  line(At(20, kBoxLeft + 3) + Sgr(kGreen) + PadRight(HighScoreText(data.high), inner - 2));
  if (data.daysLeft) {
    line(At(22, kBoxLeft + 1) + Sgr(kGrey) + DaysText(*data.daysLeft) + Sgr(kReset));
  } else {
    // Without a day count the cursor still moves to row 22 and the colour is reset, so whatever is
    // shown next starts from the same state either way.
    line(At(22, 1) + Sgr(kReset));
  }
  return out;
}

std::string RenderTopTenList(const BulletinData& data) {
  const PlayerRoster top = TopTen(data.roster);
  std::vector<std::string> lines;
  lines.push_back(Centre("Coinfever!  TOP TEN", 70));
  lines.push_back("  Rank " + PadRight("Player", kNameWidth) + " " + PadLeft("Coins", kCoinsWidth) +
                  "   Last played");
  lines.push_back("  " + std::string(60, '-'));
  for (int place = 1; place <= kTopTenSize; ++place) {
    const bool filled = place <= static_cast<int>(top.entries.size());
    lines.push_back("  " + PlaceText(place, filled
                                                ? &top.entries[static_cast<std::size_t>(place - 1)]
                                                : nullptr));
  }
  lines.push_back("  High score: " + HighScoreText(data.high));
  return lintel::platform::Files::JoinLines(lines);
}

namespace {

// The caller holds the game files' lock.
Result<BulletinData> LoadBulletinDataLocked(lintel::platform::Files& files) {
  Result<PlayerRoster> roster = LoadRoster(files);
  if (!roster) {
    return roster.error();
  }
  Result<HighScore> high = LoadHighScore(files);
  if (!high) {
    return high.error();
  }
  BulletinData data;
  data.roster = std::move(*roster);
  data.high = std::move(*high);
  // The day count is optional: a failed load leaves daysLeft empty and the bulletin just omits
  // that sentence.
  if (Result<float> days = LoadDayCount(files)) {
    data.daysLeft = *days;
  }
  return data;
}

}  // namespace

// Takes the lock itself, which is why WriteBulletins, already holding it, calls
// LoadBulletinDataLocked instead.
Result<BulletinData> LoadBulletinData(lintel::platform::Files& files) {
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return Error{lock.code()};
  }
  return LoadBulletinDataLocked(files);
}

Status WriteBulletins(lintel::platform::Files& files) {
  // Read and write under one lock: a job that read older files must not replace the bulletins
  // of a later session's job written in between.
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return Error{lock.code()};
  }
  Result<BulletinData> data = LoadBulletinDataLocked(files);
  if (!data) {
    return data.error();
  }
  // Replaced together, with one round of flushes. A file that already holds its text is left
  // as it is: when several sessions end at once, the jobs after the first find the bulletins
  // current.
  const std::string high = RenderHighBulletin(*data);
  const std::string list = RenderTopTenList(*data);
  const std::string pointer = TopTenPointerText();
  using Replacement = lintel::platform::Files::Replacement;
  const Replacement all[] = {
      {kHighBulletinFile, high}, {kTopTenListFile, list}, {kTopTenPointerFile, pointer}};
  std::vector<Replacement> group;
  for (const Replacement& r : all) {
    Result<std::string> present = files.ReadAll(r.path);
    // A file that can't be read counts as changed and is written. When only the day count moved,
    // just the high bulletin differs, since the list doesn't show the days.
    if (!present || *present != r.bytes) {
      group.push_back(r);
    }
  }
  // Nothing to replace is a success, returned without calling WriteAtomic.
  return group.empty() ? Status{} : files.WriteAtomic(group);
}

}  // namespace coinfever::companion
