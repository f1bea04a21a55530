/*
 * Turns league settings and packets between text and structs, merges the members' scores into one
 * ranking, and draws that ranking as plain text or ANSI. Scores pass from MakeScores and
 * EncodeScores through DecodeScores and JudgeScores to BuildStandings; the result goes through
 * EncodeStandings and DecodeStandings to the two Render functions. Encoder and decoder of a packet
 * share one fixed line order, so a field added, moved or renamed in one must change in the other.
 * The functions work on their arguments and keep no state between calls; the file-level data is
 * constant.
 */
#include "companion/league/league.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "game/text.h"
#include "term/cp437.h"

namespace coinfever::league {

namespace {

// Builds the byte-at-a-time table for the reflected CRC-32 polynomial while compiling. Each entry
// is its index pushed through eight one-bit steps: index 128 shifts down seven times to 1, and the
// eighth step drops that bit and mixes in the polynomial, giving 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Counts a date as days on one continuous line, which lets AddDays and DaysFrom ignore month
// lengths and leap years. The date must be a real one, such as ParseIsoDate lets through; a month
// of 0 has no defined day count.
std::chrono::sys_days Days(const CalendarDate& d) {
  using namespace std::chrono;
  return sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                  day{static_cast<unsigned>(d.day)}};
}

CalendarDate FromDays(std::chrono::sys_days days) {
  const std::chrono::year_month_day ymd{days};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Accepts a number only if it fills the whole text and lies in the range, both ends included.
// std::from_chars takes no leading blank or '+', reports overflow through ec, and stops at the
// first odd character, so "12x" fails on the end check. `out` keeps its old value on failure.
template <class T>
bool ParseNumber(std::string_view text, T& out, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return false;
  }
  out = value;
  return true;
}

// Strips '\r' as well as blanks and tabs, so a settings file with CR LF line ends parses like one
// with LF. A text of nothing but these comes back empty.
std::string Trimmed(std::string_view text) {
  const std::size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(a, text.find_last_not_of(" \t\r") - a + 1));
}

// Splits off the first blank-separated word of `rest`.
std::string_view Word(std::string_view& rest) {
  // One blank ends a word, so two in a row yield an empty word between them, which the number and
  // tag checks then refuse. Without a blank the word is the whole text and `rest` becomes empty;
  // callers use that empty `rest` to notice missing fields.
  const std::size_t end = rest.find(' ');
  const std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return word;
}

// A text that must stay on its line.
std::string OneLine(std::string_view text) {
  // A line end inside a text would start a new "key value" line in the packet, so it is replaced,
  // one byte for one.
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', '?');
  return out;
}

// A date field as one word: "-" for none.
std::string DateWord(std::string_view text) {
  if (text.empty()) {
    return "-";
  }
  // The date stands before the name on its line, and Word splits at blanks; a blank left in the
  // date would push its tail into the name.
  std::string out = OneLine(text);
  std::replace(out.begin(), out.end(), ' ', '?');
  return out;
}
// Undoes DateWord's mark for a missing date; other words pass through unchanged.
std::string FromDateWord(std::string_view word) {
  return word == "-" ? std::string() : std::string(word);
}

// The error texts in ParseLeagueConfig spell this limit out, so they have to change with it.
constexpr int kMaxBoard = 65535;

// Length and checksum cover exactly the bytes after the header's line end, the same span Unframe
// measures. An empty body gives "CFLEAGUE 1 SCORES 0 00000000" and a line end.
std::string Framed(std::string_view kind, const std::string& body) {
  // Eight hex digits and the terminating zero.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  return std::string(kMagic) + " " + std::to_string(kFormatVersion) + " " + std::string(kind) +
         " " + std::to_string(body.size()) + " " + crc + "\n" + body;
}

// The body lines of a packet, its header checked.
struct Body {
  // Views into the bytes given to Unframe, so they hold only as long as those bytes do.
  std::vector<std::string_view> lines;
  Refusal refusal = Refusal::None;
  std::string detail;
};

// Checks from the outside in: header, version, length, checksum, kind, and last the split into
// lines. The first failure decides the refusal, so WrongKind is reported only for a packet that
// arrived whole, and `lines` is filled only when `refusal` stays None.
Body Unframe(std::string_view bytes, std::string_view kind) {
  Body out;
  const std::size_t eol = bytes.find('\n');
  // A valid header is far shorter than 80 bytes, so a line end further on belongs to something
  // else. Bytes that at least begin with the magic word are taken for a damaged packet, others for
  // no packet at all.
  if (eol == std::string_view::npos || eol > 80) {
    out.refusal = bytes.starts_with(kMagic) ? Refusal::Torn : Refusal::NotAPacket;
    out.detail = out.refusal == Refusal::Torn ? "no end to its header" : "no packet header";
    return out;
  }
  std::string_view rest = bytes.substr(0, eol);
  if (Word(rest) != kMagic) {
    out.refusal = Refusal::NotAPacket;
    out.detail = "no packet header";
    return out;
  }
  int version = 0;
  if (!ParseNumber(Word(rest), version, 1, 9999)) {
    out.refusal = Refusal::NotAPacket;
    out.detail = "no format version in its header";
    return out;
  }
  // Tested before the remaining header words are read, so a packet of another version is reported
  // as such even if the rest of its header is laid out differently.
  if (version != kFormatVersion) {
    out.refusal = Refusal::Version;
    out.detail = "version " + std::to_string(version);
    return out;
  }
  const std::string_view gotKind = Word(rest);
  std::size_t length = 0;
  std::uint32_t crc = 0;
  const std::string_view lengthWord = Word(rest);
  const std::string_view crcWord = Word(rest);
  const auto [end, ec] = std::from_chars(crcWord.data(), crcWord.data() + crcWord.size(), crc, 16);
  // The checksum must be eight hex digits with nothing after it, and the stated length may not
  // pass kPacketLimit. The kind only has to be a known one here; whether it is the wanted one is
  // asked after the checksum.
  if ((gotKind != "SCORES" && gotKind != "STANDINGS") ||
      !ParseNumber(lengthWord, length, std::size_t{0}, kPacketLimit) || crcWord.size() != 8 ||
      ec != std::errc() || end != crcWord.data() + crcWord.size() || !rest.empty()) {
    out.refusal = Refusal::NotAPacket;
    out.detail = "a header that is not a league packet's";
    return out;
  }
  const std::string_view body = bytes.substr(eol + 1);
  // Too many bytes count as torn just as too few do.
  if (body.size() != length) {
    out.refusal = Refusal::Torn;
    out.detail = std::to_string(body.size()) + " bytes of " + std::to_string(length);
    return out;
  }
  if (Crc32(body) != crc) {
    out.refusal = Refusal::Torn;
    out.detail = "checksum differs";
    return out;
  }
  if (gotKind != kind) {
    out.refusal = Refusal::WrongKind;
    out.detail = std::string(gotKind);
    return out;
  }
  // With this settled, every find in the loop below meets a line end, so `next` is never npos
  // there. An empty body passes and yields no lines; the decoders then refuse it for its missing
  // league id.
  if (!body.empty() && body.back() != '\n') {
    out.refusal = Refusal::NotAPacket;
    out.detail = "a last line without an end";
    return out;
  }
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t next = body.find('\n', at);
    out.lines.push_back(body.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

// Reads "key value" lines in the order a packet has them.
class LineReader {
 public:
  // Keeps a reference, not a copy: the vector has to outlive the reader.
  explicit LineReader(const std::vector<std::string_view>& lines) : lines_(lines) {}
  // The value of the next line when its key is `key`.
  bool Next(std::string_view key, std::string_view& value) {
    if (at_ >= lines_.size()) {
      return false;
    }
    const std::string_view line = lines_[at_];
    // The blank after the key keeps "players 3" from matching the key "player", and the length
    // test comes first so that the index stays inside the line. A key followed by a blank and
    // nothing more is a valid line with an empty value.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') {
      return false;
    }
    // The position moves only on a match. The decoders rely on this to read repeated lines in a
    // loop: the first line with another key ends the loop and is still there for the next Next or
    // AtEnd.
    value = line.substr(key.size() + 1);
    ++at_;
    return true;
  }
  bool AtEnd() const { return at_ >= lines_.size(); }
  std::size_t lineNumber() const { return at_ + 2; }  // the header is line 1

 private:
  const std::vector<std::string_view>& lines_;
  std::size_t at_ = 0;
};

// The refusal shared by the decoders' field checks; no half-read packet goes out with it.
template <class P>
Decoded<P> Bad(const LineReader& in, std::string_view what) {
  Decoded<P> out;
  out.refusal = Refusal::NotAPacket;
  out.detail = "line " + std::to_string(in.lineNumber()) + ": " + std::string(what);
  return out;
}

// Board numbers start at 1, which leaves 0 free to mean "no board", as in LeagueHigh.
bool ReadBoard(std::string_view text, int& out) {
  return ParseNumber(text, out, 1, kMaxBoard);
}

}  // namespace

// Starts from all ones and inverts at the end, as the usual CRC-32 does: "123456789" gives
// 0xCBF43926, and an empty text gives 0.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFu;
}

std::string IsoDate(const CalendarDate& d) {
  char buf[16];
  // The remainders cap the digits of each field, so the text fits the buffer whatever the struct
  // holds.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
  return buf;
}

// Checks the shape first, then each field's range, then the calendar: 2023-02-29 passes the first
// two and fails at ok(). `out` is written only for a real date.
bool ParseIsoDate(std::string_view text, CalendarDate& out) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return false;
  }
  CalendarDate d;
  if (!ParseNumber(text.substr(0, 4), d.year, 1, 9999) ||
      !ParseNumber(text.substr(5, 2), d.month, 1, 12) ||
      !ParseNumber(text.substr(8, 2), d.day, 1, 31)) {
    return false;
  }
  using namespace std::chrono;
  if (!year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                      day{static_cast<unsigned>(d.day)}}
           .ok()) {
    return false;
  }
  out = d;
  return true;
}

// Goes through the day count, so months and leap years come out right: 2024-02-28 plus 2 is
// 2024-03-01. A negative count goes back.
CalendarDate AddDays(const CalendarDate& date, int days) {
  return FromDays(Days(date) + std::chrono::days{days});
}

// Negative when `to` lies before `from`, which TournamentOn depends on for dates before the
// calendar's start.
int DaysFrom(const CalendarDate& from, const CalendarDate& to) {
  return static_cast<int>((Days(to) - Days(from)).count());
}

// Finds the number k of the tournament holding `today`, with 0 for the one that begins on the
// calendar's start, and derives both dates from it. With a start of 2024-01-01 and 30 days,
// 2024-02-05 is 35 days on: k is 1, the tournament runs from 2024-01-31 to 2024-03-01, and 25 days
// are left.
Tournament TournamentOn(const Calendar& calendar, const CalendarDate& today) {
  // A calendar without a length counts as one-day tournaments, which keeps the divisions below
  // from dividing by zero.
  const int length = std::max(1, calendar.days);
  const int since = DaysFrom(calendar.start, today);
  // Rounded down, also before the first start: the tournaments run back to back both ways.
  const int k = since >= 0 ? since / length : -((-since + length - 1) / length);
  Tournament t;
  t.start = AddDays(calendar.start, k * length);
  t.end = AddDays(t.start, length);
  t.daysLeft = DaysFrom(today, t.end);
  return t;
}

// --- league.cfg ---

const MemberLink* LeagueConfig::Member(int number) const {
  for (const MemberLink& m : members) {
    if (m.board == number) {
      return &m;
    }
  }
  return nullptr;
}

// An id becomes part of packet file names and of error details, so blanks, dots and slashes are
// kept out. The explicit ranges admit ASCII letters only, whatever the locale.
bool IsLeagueId(std::string_view text) {
  return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// A tag must be a single word, because member, player and high score lines are split at blanks.
bool IsBoardTag(std::string_view text) {
  return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Fills a local config and hands it over only when every check has passed, so `out` is unchanged
// after an error. Problems within a line are reported at once with its number; what is missing or
// does not fit together is checked after the last line.
std::string ParseLeagueConfig(std::string_view text, LeagueConfig& out) {
  LeagueConfig config;
  std::set<std::string> seen;
  std::size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    // Comments and blank lines are counted too, so the number in a message matches what an editor
    // shows.
    ++number;
    const std::size_t next = text.find('\n', at);
    const std::string_view raw = text.substr(at, next - at);
    at = next == std::string_view::npos ? text.size() : next + 1;
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    // The first '=' divides the line, so a value may hold more of them, as a directory name can.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      return where + "not a \"key = value\" line";
    }
    const std::string key = Trimmed(std::string_view(line).substr(0, eq));
    const std::string value = Trimmed(std::string_view(line).substr(eq + 1));
    // Only "member" may come more than once; its repeats are checked by board number instead.
    if (key != "member" && !seen.insert(key).second) {
      return where + key + " is given twice";
    }
    if (key == "id") {
      if (!IsLeagueId(value)) {
        return where + "id: letters, digits, '-' and '_', 1 to 16 of them";
      }
      config.id = value;
    } else if (key == "name") {
      config.name = value;
    } else if (key == "tag") {
      if (!IsBoardTag(value)) {
        return where + "tag: letters and digits, 1 to 6 of them";
      }
      config.tag = value;
    } else if (key == "board" || key == "hub") {
      if (!ReadBoard(value, key == "board" ? config.board : config.hub)) {
        return where + key + ": not a number from 1 to 65535";
      }
    } else if (key == "outbound" || key == "inbound" || key == "secure-inbound") {
      if (value.empty()) {
        return where + key + ": no directory";
      }
      (key == "outbound"  ? config.outbound
       : key == "inbound" ? config.inbound
                          : config.secureInbound) = value;
    } else if (key == "start") {
      CalendarDate d;
      if (!ParseIsoDate(value, d)) {
        return where + "start: not a date in YYYY-MM-DD";
      }
      // "start" and "days" may come in either order, so each keeps the half the other has already
      // set. A length of 0 stands for "not given yet", since a "days" line accepts no less than 1.
      config.calendar = Calendar{d, config.calendar ? config.calendar->days : 0};
    } else if (key == "days") {
      int days = 0;
      if (!ParseNumber(std::string_view(value), days, 1, 9999)) {
        return where + "days: not a number from 1 to 9999";
      }
      config.calendar = Calendar{config.calendar ? config.calendar->start : CalendarDate{}, days};
    } else if (key == "top") {
      if (!ParseNumber(std::string_view(value), config.top, 1, 9999)) {
        return where + "top: not a number from 1 to 9999";
      }
    } else if (key == "member") {
      // Number and tag are split off first and the whole remainder is the outbox, so a directory
      // with blanks in its name stays in one piece.
      std::string_view rest = value;
      MemberLink m;
      const std::string_view boardWord = Word(rest);
      m.tag = std::string(Word(rest));
      m.outbox = Trimmed(rest);
      if (!ReadBoard(boardWord, m.board) || !IsBoardTag(m.tag) || m.outbox.empty()) {
        return where +
               "member: NUMBER TAG OUTBOX (a number from 1 to 65535, a tag of 1 to 6 "
               "letters and digits, the member's filebox)";
      }
      // Board numbers must be unique, because packets are matched to members by number alone and
      // Member stops at the first hit.
      if (config.Member(m.board) != nullptr) {
        return where + "member " + std::to_string(m.board) + " is given twice";
      }
      config.members.push_back(std::move(m));
    } else {
      return where + "unknown key " + key;
    }
  }
  // Looks at which keys were given rather than at values; the branches above have already refused
  // bad values for these five.
  for (const char* key : {"id", "tag", "board", "hub", "inbound"}) {
    if (seen.count(key) == 0) {
      return std::string("no ") + key + " given";
    }
  }
  if (config.IsHub()) {
    // Year 0 cannot come from a "start" line, as ParseIsoDate begins at year 1, so it shows that
    // only "days" was given.
    if (!config.calendar || config.calendar->start.year == 0) {
      return "the hub needs the league's calendar: start = YYYY-MM-DD";
    }
    // Tournaments last 30 days when the hub's file does not say.
    if (config.calendar->days == 0) {
      config.calendar->days = 30;
    }
  } else if (config.outbound.empty()) {
    return "no outbound given";
  }
  // Covers both a missing "name" line and one with an empty value, so the bulletins have a title
  // to show.
  if (config.name.empty()) {
    config.name = config.id;
  }
  out = std::move(config);
  return {};
}

// Writes text that ParseLeagueConfig reads. The hub's settings are written for a hub only, so
// those held in a member's config are left out.
std::string FormatLeagueConfig(const LeagueConfig& c) {
  std::string out =
      "# Coinfever league settings (see coinfever-extra(6)). \"extra league join\" writes them;\n"
      "# they may be edited.\n";
  // Empty values are skipped, not written as "key =", because the parser refuses an empty
  // directory.
  auto put = [&out](std::string_view key, const std::string& value) {
    if (!value.empty()) {
      out += std::string(key) + " = " + value + "\n";
    }
  };
  put("id", c.id);
  put("name", c.name);
  put("tag", c.tag);
  put("board", std::to_string(c.board));
  put("hub", std::to_string(c.hub));
  put("outbound", c.outbound);
  put("inbound", c.inbound);
  put("secure-inbound", c.secureInbound);
  if (c.IsHub()) {
    out += "# The hub's: the league calendar, the players each member sends, the members.\n";
    if (c.calendar) {
      put("start", IsoDate(c.calendar->start));
      put("days", std::to_string(c.calendar->days));
    }
    put("top", std::to_string(c.top));
    for (const MemberLink& m : c.members) {
      put("member", std::to_string(m.board) + " " + m.tag + " " + m.outbox);
    }
  }
  return out;
}

// --- packets ---

std::string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "taken";
    case Refusal::Torn:
      return "torn (its length or checksum does not match)";
    case Refusal::NotAPacket:
      return "not a league packet";
    case Refusal::Version:
      return "a format version this program does not read";
    case Refusal::Foreign:
      return "from another league";
    case Refusal::WrongKind:
      return "the wrong kind of packet";
    case Refusal::UnknownMember:
      return "from a board that is not a member";
    case Refusal::NotFromHub:
      return "not from the league's hub";
    case Refusal::Duplicate:
      return "a duplicate of the last one taken from that board";
    case Refusal::Older:
      return "older than the last one taken from that board";
  }
  // Reached only for a value outside the enum. The switch has no default, so a compiler can warn
  // when a new reason lacks its text.
  return "refused";
}

std::string EncodeScores(const ScoresPacket& p) {
  std::string body;
  body += "league " + OneLine(p.league) + "\n";
  body += "from " + std::to_string(p.from) + "\n";
  body += "seq " + std::to_string(p.seq) + "\n";
  body += "date " + IsoDate(p.date) + "\n";
  body += "tournament " + (p.tournament ? IsoDate(*p.tournament) : std::string("-")) + "\n";
  body += std::string("status ") + (p.leaving ? "leaving" : "playing") + "\n";
  body += "plays " + std::to_string(p.plays) + "\n";
  // The name comes last on its line because it may contain blanks; the decoder takes all that is
  // left for it. With no high score yet the line is "high 0 - " with an empty name after the last
  // blank.
  body += "high " + std::to_string(p.high.score) + " " + DateWord(p.high.date) + " " +
          OneLine(p.high.name) + "\n";
  for (const PlayerScore& s : p.players) {
    body += "player " + std::to_string(s.coins) + " " + DateWord(s.lastPlayed) + " " +
            OneLine(s.name) + "\n";
  }
  return Framed("SCORES", body);
}

// Tags are written as they stand, so they must already satisfy IsBoardTag: a blank in one would
// shift the words after it. Names and dates go through OneLine and DateWord.
std::string EncodeStandings(const StandingsPacket& p) {
  std::string body;
  // Only an estimate to spare reallocations; longer rows make the string grow as usual.
  body.reserve(64 + p.players.size() * 64);
  body += "league " + OneLine(p.league) + "\n";
  body += "name " + OneLine(p.name) + "\n";
  body += "from " + std::to_string(p.from) + "\n";
  body += "seq " + std::to_string(p.seq) + "\n";
  body += "date " + IsoDate(p.date) + "\n";
  body += "start " + IsoDate(p.calendar.start) + "\n";
  body += "days " + std::to_string(p.calendar.days) + "\n";
  body += "top " + std::to_string(p.top) + "\n";
  if (p.high.board == 0) {
    body += "high none\n";
  } else {
    body += "high " + std::to_string(p.high.score) + " " + std::to_string(p.high.board) + " " +
            p.high.tag + " " + DateWord(p.high.date) + " " + OneLine(p.high.name) + "\n";
  }
  // The outbox is a directory on the hub's own machine and is left out.
  for (const MemberLink& m : p.members) {
    body += "member " + std::to_string(m.board) + " " + m.tag + "\n";
  }
  for (const Standing& s : p.players) {
    body += "player ";
    body += std::to_string(s.coins);
    body += ' ';
    body += s.tag;
    body += ' ';
    body += DateWord(s.lastPlayed);
    body += ' ';
    body += OneLine(s.name);
    body += '\n';
  }
  return Framed("STANDINGS", body);
}

// Reads the lines in EncodeScores' order; a missing, misplaced or malformed one ends in
// NotAPacket. The packet's texts are copied out of `bytes`, so the result does not depend on them
// afterwards.
Decoded<ScoresPacket> DecodeScores(std::string_view bytes, std::string_view leagueId) {
  Body body = Unframe(bytes, "SCORES");
  if (body.refusal != Refusal::None) {
    return {std::nullopt, body.refusal, std::move(body.detail)};
  }
  LineReader in(body.lines);
  ScoresPacket p;
  std::string_view v;
  if (!in.Next("league", v) || !IsLeagueId(v)) {
    return Bad<ScoresPacket>(in, "no league id");
  }
  p.league = std::string(v);
  if (!in.Next("from", v) || !ReadBoard(v, p.from)) {
    return Bad<ScoresPacket>(in, "no sender");
  }
  // Starts at 1, so that a last taken number of 0 can stand for "none yet" in JudgeScores.
  if (!in.Next("seq", v) || !ParseNumber(v, p.seq, 1u, 0xFFFFFFFFu)) {
    return Bad<ScoresPacket>(in, "no sequence number");
  }
  if (!in.Next("date", v) || !ParseIsoDate(v, p.date)) {
    return Bad<ScoresPacket>(in, "no date");
  }
  if (!in.Next("tournament", v)) {
    return Bad<ScoresPacket>(in, "no tournament");
  }
  if (v != "-") {
    CalendarDate t;
    if (!ParseIsoDate(v, t)) {
      return Bad<ScoresPacket>(in, "a tournament that is not a date");
    }
    p.tournament = t;
  }
  if (!in.Next("status", v) || (v != "playing" && v != "leaving")) {
    return Bad<ScoresPacket>(in, "no status");
  }
  p.leaving = v == "leaving";
  if (!in.Next("plays", v) || !ParseNumber(v, p.plays, 0, INT32_MAX)) {
    return Bad<ScoresPacket>(in, "no play count");
  }
  if (!in.Next("high", v)) {
    return Bad<ScoresPacket>(in, "no high score");
  }
  std::string_view rest = v;
  // `rest` must still hold something after the score, but the name itself may be empty: "0 - "
  // leaves "- ", which gives no date and no name.
  if (!ParseNumber(Word(rest), p.high.score, INT64_MIN, INT64_MAX) || rest.empty()) {
    return Bad<ScoresPacket>(in, "a high score that is not a number, a date and a name");
  }
  p.high.date = FromDateWord(Word(rest));
  p.high.name = std::string(rest);
  // In "250 05-01-2024 Jo Ann" the first two words are balance and date, and "Jo Ann" is the name.
  // Balances may be negative.
  while (in.Next("player", v)) {
    rest = v;
    PlayerScore s;
    if (!ParseNumber(Word(rest), s.coins, INT32_MIN, INT32_MAX) || rest.empty()) {
      return Bad<ScoresPacket>(in, "a player that is not a balance, a date and a name");
    }
    s.lastPlayed = FromDateWord(Word(rest));
    s.name = std::string(rest);
    p.players.push_back(std::move(s));
  }
  // Player lines come last, so whatever ended the loop before the end of the packet is a line this
  // format does not have.
  if (!in.AtEnd()) {
    return Bad<ScoresPacket>(in, "an unknown line");
  }
  // Asked last, so Foreign means a well-formed packet of another league, and a malformed one is
  // NotAPacket whatever its league.
  if (p.league != leagueId) {
    return {std::nullopt, Refusal::Foreign, "league " + p.league};
  }
  return {std::move(p), Refusal::None, {}};
}

// Works as DecodeScores does, with two repeated groups: all members first, then all players. The
// sender is checked only as a board number, since the hub's number is not passed in.
Decoded<StandingsPacket> DecodeStandings(std::string_view bytes, std::string_view leagueId) {
  Body body = Unframe(bytes, "STANDINGS");
  if (body.refusal != Refusal::None) {
    return {std::nullopt, body.refusal, std::move(body.detail)};
  }
  LineReader in(body.lines);
  StandingsPacket p;
  std::string_view v;
  if (!in.Next("league", v) || !IsLeagueId(v)) {
    return Bad<StandingsPacket>(in, "no league id");
  }
  p.league = std::string(v);
  if (!in.Next("name", v)) {
    return Bad<StandingsPacket>(in, "no league name");
  }
  p.name = std::string(v);
  if (!in.Next("from", v) || !ReadBoard(v, p.from)) {
    return Bad<StandingsPacket>(in, "no sender");
  }
  if (!in.Next("seq", v) || !ParseNumber(v, p.seq, 1u, 0xFFFFFFFFu)) {
    return Bad<StandingsPacket>(in, "no sequence number");
  }
  if (!in.Next("date", v) || !ParseIsoDate(v, p.date)) {
    return Bad<StandingsPacket>(in, "no date");
  }
  if (!in.Next("start", v) || !ParseIsoDate(v, p.calendar.start)) {
    return Bad<StandingsPacket>(in, "no tournament start");
  }
  if (!in.Next("days", v) || !ParseNumber(v, p.calendar.days, 1, 9999)) {
    return Bad<StandingsPacket>(in, "no tournament length");
  }
  if (!in.Next("top", v) || !ParseNumber(v, p.top, 1, 9999)) {
    return Bad<StandingsPacket>(in, "no player count");
  }
  if (!in.Next("high", v)) {
    return Bad<StandingsPacket>(in, "no high score");
  }
  // "none" leaves the board at 0, which is how the rest of the code recognises a league without a
  // high score.
  if (v != "none") {
    std::string_view rest = v;
    // If the score fails, the board's word is not taken off and the tag below reads the wrong
    // word. That does no harm, because `ok` is false and the packet is refused.
    const bool ok = ParseNumber(Word(rest), p.high.score, INT64_MIN, INT64_MAX) &&
                    ReadBoard(Word(rest), p.high.board);
    p.high.tag = std::string(Word(rest));
    if (!ok || !IsBoardTag(p.high.tag) || rest.empty()) {
      return Bad<StandingsPacket>(in, "a high score that is not a score, a board and a name");
    }
    p.high.date = FromDateWord(Word(rest));
    p.high.name = std::string(rest);
  }
  while (in.Next("member", v)) {
    std::string_view rest = v;
    MemberLink m;
    const bool ok = ReadBoard(Word(rest), m.board);
    // Takes all that remains as the tag, so a surplus word brings a blank into it and IsBoardTag
    // refuses the line.
    m.tag = std::string(rest);
    if (!ok || !IsBoardTag(m.tag)) {
      return Bad<StandingsPacket>(in, "a member that is not a number and a tag");
    }
    p.members.push_back(std::move(m));
  }
  while (in.Next("player", v)) {
    std::string_view rest = v;
    Standing s;
    const bool ok = ParseNumber(Word(rest), s.coins, INT32_MIN, INT32_MAX);
    s.tag = std::string(Word(rest));
    // The tag is read before `ok` is looked at, so one test covers balance, tag and the presence
    // of what follows.
    if (!ok || !IsBoardTag(s.tag) || rest.empty()) {
      return Bad<StandingsPacket>(in, "a player that is not a balance, a tag, a date and a name");
    }
    s.lastPlayed = FromDateWord(Word(rest));
    s.name = std::string(rest);
    p.players.push_back(std::move(s));
  }
  if (!in.AtEnd()) {
    return Bad<StandingsPacket>(in, "an unknown line");
  }
  if (p.league != leagueId) {
    return {std::nullopt, Refusal::Foreign, "league " + p.league};
  }
  return {std::move(p), Refusal::None, {}};
}

// Eight digits with leading zeros make a board's packets sort by name in the order they were
// written, up to number 99999999; larger numbers get longer and still fit the buffer.
std::string PacketName(std::string_view leagueId, int from, std::uint32_t seq,
                       std::string_view suffix) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(seq));
  return std::string(leagueId) + "-" + std::to_string(from) + "-" + digits + std::string(suffix);
}

// Membership is settled first, since `lastTaken` means something only for a known board. With 17
// taken last, 17 is a duplicate, 16 is older, and both 18 and 25 pass: gaps in the numbers are
// allowed.
Refusal JudgeScores(const ScoresPacket& packet, const LeagueConfig& hub, std::uint32_t lastTaken) {
  if (hub.Member(packet.from) == nullptr) {
    return Refusal::UnknownMember;
  }
  if (packet.seq == lastTaken) {
    return Refusal::Duplicate;
  }
  if (packet.seq < lastTaken) {
    return Refusal::Older;
  }
  return Refusal::None;
}

ScoresPacket MakeScores(const LeagueConfig& member, std::uint32_t seq, const CalendarDate& today,
                        std::optional<CalendarDate> tournament, const PlayerRoster& roster,
                        const HighScore& high, std::int32_t plays, int top) {
  ScoresPacket p;
  p.league = member.id;
  p.from = member.board;
  p.seq = seq;
  p.date = today;
  p.tournament = tournament;
  p.plays = plays;
  p.high.name = high.name;
  p.high.score = static_cast<std::int64_t>(high.score);
  p.high.date = high.date;
  // A negative `top` would turn into a huge count when made unsigned, so it is raised to 0 first,
  // which asks for no players.
  for (RosterEntry& e : FirstInSortedOrder(roster, static_cast<std::size_t>(std::max(0, top)))) {
    p.players.push_back({std::move(e.name), std::move(e.lastPlayed), e.coins});
  }
  return p;
}

// Each member's players are added as a block, freed of repeated names within that block, and the
// whole list is sorted once at the end. The tag comes from the hub's own member list, not from the
// packet.
StandingsPacket BuildStandings(const LeagueConfig& hub, std::uint32_t seq,
                               const CalendarDate& today, const std::vector<ScoresPacket>& scores) {
  StandingsPacket s;
  s.league = hub.id;
  s.name = hub.name;
  s.from = hub.board;
  s.seq = seq;
  s.date = today;
  s.calendar = hub.calendar.value_or(Calendar{today, 30});
  s.top = hub.top;
  for (const MemberLink& m : hub.members) {
    s.members.push_back({m.board, m.tag, {}});
  }
  // Boards already counted, so that a second packet from one cannot add its players again.
  std::set<int> counted;
  std::size_t total = 0;
  for (const ScoresPacket& p : scores) {
    // An upper bound: skipped packets and repeated names only make the list shorter.
    total += p.players.size();
  }
  s.players.reserve(total);
  for (const ScoresPacket& p : scores) {
    const MemberLink* member = hub.Member(p.from);
    // The order matters: insert runs last, so a packet skipped as unknown or leaving does not mark
    // its board as counted.
    if (member == nullptr || p.leaving || !counted.insert(p.from).second) {
      continue;
    }
    // Where this board's block begins. Sorting and removing repeats only from here on keeps
    // players of the same name on different boards apart.
    const std::size_t first = s.players.size();
    for (const PlayerScore& player : p.players) {
      s.players.push_back({player.coins, member->tag, player.name, player.lastPlayed});
    }
    // A name twice on one board counts once: the first, the richer in the game's order.
    std::stable_sort(s.players.begin() + static_cast<std::ptrdiff_t>(first), s.players.end(),
                     [](const Standing& a, const Standing& b) { return a.name < b.name; });
    // Equal names are neighbours after the stable sort and still in packet order, so the first
    // survives: Ann 500, Bob 300, Ann 100 becomes Ann 500, Bob 300.
    s.players.erase(
        std::unique(s.players.begin() + static_cast<std::ptrdiff_t>(first), s.players.end(),
                    [](const Standing& a, const Standing& b) { return a.name == b.name; }),
        s.players.end());
    const bool hasHigh = !p.high.name.empty() || p.high.score > 0;
    // Board 0 lets the first high score in whatever its value. On equal scores the lower number
    // wins, so packet order does not matter: board 2 with 900 replaces board 5 with 900.
    if (hasHigh && (s.high.board == 0 || p.high.score > s.high.score ||
                    (p.high.score == s.high.score && p.from < s.high.board))) {
      s.high = {p.high.score, p.from, member->tag, p.high.name, p.high.date};
    }
  }
  // This replaces the order by name left inside the blocks. Tag and name settle equal balances, so
  // ties do not depend on how std::sort happens to place them.
  std::sort(s.players.begin(), s.players.end(), [](const Standing& a, const Standing& b) {
    if (a.coins != b.coins) {
      return a.coins > b.coins;
    }
    if (a.tag != b.tag) {
      return a.tag < b.tag;
    }
    return a.name < b.name;
  });
  return s;
}

// --- what members show ---

namespace {

constexpr char kEsc = '\x1b';
constexpr int kNameWidth = 30;
constexpr int kTagWidth = 6;
constexpr int kCoinsWidth = 11;
// Rank, gap, name, blank, tag, coins, gap and date. PlaceText builds its rows from the same
// widths, so a changed column has to be changed in both.
constexpr int kRowWidth = 3 + 2 + kNameWidth + 1 + kTagWidth + kCoinsWidth + 3 + 10;  // 66

// Cuts a text that is too long as well as filling a short one, so the columns after it stay in
// place. Width is counted in bytes, which equals columns in CP437.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() > width) {
    text.resize(width);
  }
  text.append(width - text.size(), ' ');
  return text;
}

// Unlike PadRight it never cuts: a number too wide for its column is shown whole and pushes the
// rest of the row to the right.
std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Centre(std::string_view text, std::size_t width) {
  // An odd spare column goes to the right. A text wider than the field gets no left margin and is
  // cut by PadRight; testing first keeps the unsigned subtraction from wrapping.
  const std::size_t left = text.size() < width ? (width - text.size()) / 2 : 0;
  return PadRight(std::string(left, ' ') + std::string(text), width);
}

// Names come from callers on other boards: no control byte reaches a terminal.
std::string Safe(std::string_view text) {
  return lintel::platform::ControlsReplaced(text);
}

std::string HeadingText() {
  return "Rank " + PadRight("Player", kNameWidth) + " " + PadRight("Board", kTagWidth) +
         PadLeft("Coins", kCoinsWidth) + "   Last played";
}

// A null standing draws a free place as a dotted line of full row width, so the table keeps its
// height when the league has few players.
std::string PlaceText(int place, const Standing* s) {
  const std::string rank = PadLeft(std::to_string(place) + ".", 3);
  if (s == nullptr) {
    return PadRight(rank + "  " + std::string(kNameWidth, '.'), kRowWidth);
  }
  return rank + "  " + PadRight(Safe(s->name), kNameWidth) + " " +
         PadRight(Safe(s->tag), kTagWidth) +
         PadLeft(WriteNumber(static_cast<std::int64_t>(s->coins)), kCoinsWidth) + "   " +
         PadRight(Safe(s->lastPlayed), 10);
}

std::string HighText(const LeagueHigh& high) {
  if (high.board == 0) {
    return "nobody yet: be the first!";
  }
  return Safe(high.name) + " of " + Safe(high.tag) + " with " + WriteNumber(high.score) +
         " coins on " + Safe(high.date);
}

// Works out the tournament from the packet's calendar and the reader's own date, so the count
// stays right while older standings are on show. At least 1 day is left, on the last day.
std::string DaysText(const StandingsPacket& s, const CalendarDate& today) {
  const Tournament t = TournamentOn(s.calendar, today);
  return "The league tournament began " + IsoDate(t.start) + " and ends in " +
         std::to_string(t.daysLeft) + (t.daysLeft == 1 ? " day." : " days.");
}

// The ANSI sequence for colours and attributes. The codes used here begin with 0, which clears
// what was set before.
std::string Sgr(std::string_view code) {
  return std::string(1, kEsc) + "[" + std::string(code) + "m";
}

// The ANSI cursor move; rows and columns count from 1.
std::string At(int row, int col) {
  return std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string RenderLeagueList(const StandingsPacket& s, const CalendarDate& today) {
  std::vector<std::string> lines;
  // 70 columns are the 66 of a row with a margin of two on either side.
  lines.push_back(Centre("Coinfever!  LEAGUE: " + Safe(s.name), 70));
  lines.push_back("  Standings of " + IsoDate(s.date));
  lines.push_back("  " + HeadingText());
  lines.push_back("  " + std::string(kRowWidth, '-'));
  for (int place = 1; place <= kShownPlaces; ++place) {
    const bool filled = place <= static_cast<int>(s.players.size());
    // Places count from 1 and the vector from 0; the address is taken only when `filled` says that
    // the element exists.
    lines.push_back("  " + PlaceText(place, filled ? &s.players[static_cast<std::size_t>(place - 1)]
                                                   : nullptr));
  }
  lines.push_back("  League high score: " + HighText(s.high));
  lines.push_back("  " + DaysText(s, today));
  return lintel::platform::Files::JoinLines(lines);
}

// Every line moves the cursor to its own row first, so the layout does not depend on where the
// line before it ended.
std::string RenderLeagueBulletin(const StandingsPacket& s, const CalendarDate& today) {
  constexpr int kLeft = 6;
  // One column wider than a row on each side. The frame thus takes columns 6 to 75 and the rows
  // inside its edges columns 8 to 73, within an 80-column screen.
  constexpr int kInner = kRowWidth + 2;
  std::string out;
  auto line = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  line(Sgr("0;40") + At(1, 1));
  // The bytes here and below are CP437's double-line corners and edges, and its single line for
  // the rules. The blue set here still holds for the left edge in the next row, which is why only
  // the heading changes colour and then sets it back.
  line(At(2, kLeft) + Sgr("0;1;34") + '\xC9' + std::string(kInner, '\xCD') + '\xBB');
  line(At(3, kLeft) + '\xBA' + Sgr("0;1;33") +
       Centre("C O I N F E V E R !     L E A G U E", kInner) + Sgr("0;1;34") + '\xBA');
  line(At(4, kLeft) + '\xC8' + std::string(kInner, '\xCD') + '\xBC');
  line(At(5, kLeft + 1) + Sgr("0;1;37") + Centre(Safe(s.name), kInner));
  line(At(6, kLeft + 2) + Sgr("0;37") + "Standings of " + IsoDate(s.date));
  line(At(7, kLeft + 2) + Sgr("0;1;36") + HeadingText());
  line(At(8, kLeft + 2) + Sgr("0;1;30") + std::string(kRowWidth, '\xC4'));
  for (int place = 1; place <= kShownPlaces; ++place) {
    const bool filled = place <= static_cast<int>(s.players.size());
    const std::string_view colour = !filled ? "0;1;30" : place == 1 ? "0;1;33" : "0;1;37";
    // Places fill rows 9 to 18 and the rule below is fixed at row 19, so more than ten places
    // would run into it.
    line(At(8 + place, kLeft + 2) + Sgr(colour) +
         PlaceText(place, filled ? &s.players[static_cast<std::size_t>(place - 1)] : nullptr));
  }
  line(At(19, kLeft + 2) + Sgr("0;1;30") + std::string(kRowWidth, '\xC4'));
  // The label takes 19 columns, and the text after it is cut or filled to the rest of the row's
  // width.
  line(At(20, kLeft + 2) + Sgr("0;1;35") + "League high score: " + Sgr("0;1;32") +
       PadRight(HighText(s.high), kRowWidth - 19));
  // The last code puts the attributes back to plain on black, so the row's colour does not carry
  // over to what is shown next.
  line(At(22, kLeft + 2) + Sgr("0;37") + DaysText(s, today) + Sgr("0;40"));
  return out;
}

}  // namespace coinfever::league
