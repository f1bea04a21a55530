#include "game/records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "dropfiles/numbers.h"
#include "term/cp437.h"

namespace coinfever {

namespace err = lintel::platform::err;
using lintel::platform::Error;
using lintel::platform::Files;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && IsBlank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Moves `i` past a run of digits and tells whether there was at least one, which is how IsNumber
// turns down "." and "1E".
bool Digits(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  // The cast is needed because isdigit is undefined for the negative values that bytes above 127
  // have as signed char.
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0) {
    ++i;
  }
  return i > start;
}

// A whole item that is a decimal number: sign, digits with an optional fraction, an optional
// exponent (E or D, as the number reader takes it).
bool IsNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  bool mantissa = Digits(s, i);
  if (i < s.size() && s[i] == '.') {
    ++i;
    // Digits stands first so that it runs even after a whole part. The other way round, "1.5"
    // would stop before the 5 and be refused.
    mantissa = Digits(s, i) || mantissa;
  }
  if (!mantissa) {
    return false;
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (!Digits(s, i)) {
      return false;
    }
  }
  return i == s.size();
}

Result<double> StrictNumber(std::string_view item) {
  item = TrimBlanks(item);
  // The common case, a short whole number, without the general reader.
  const std::size_t sign = !item.empty() && item[0] == '-' ? 1 : 0;
  // At most nine digits, so `value` cannot overflow: 999999999 still fits in 32 bits. An item such
  // as "1.5" stops the loop early and goes on to the full check, and so does a lone "-".
  if (item.size() > sign && item.size() - sign <= 9) {
    std::int32_t value = 0;
    std::size_t i = sign;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9') {
      value = value * 10 + (item[i] - '0');
      ++i;
    }
    if (i == item.size()) {
      return sign != 0 ? -static_cast<double>(value) : static_cast<double>(value);
    }
  }
  if (!IsNumber(item)) {
    return Error{err::kTypeMismatch};
  }
  return lintel::TextToNumber(item);
}

// Converting a double beyond float's range is undefined, so it is refused before the cast, as are
// infinities and NaN. Lost precision is accepted: 16777217 becomes 16777216.
Result<float> ToSingle(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return Error{err::kOverflow};
  }
  return static_cast<float>(value);
}

constexpr std::string_view kWholeRange = "a whole number from -2147483648 to 2147483647";
constexpr std::string_view kSingleRange = "a number of at most 3.4E+38";

// An item as an error message shows it: quoted, control bytes replaced, cut at 40 bytes.
std::string Shown(std::string_view item) {
  item = TrimBlanks(item);
  const bool cut = item.size() > 40;
  return "\"" + lintel::platform::ControlsReplaced(item.substr(0, 40)) + (cut ? "...\"" : "\"");
}

// The error for an item on line `line` that is not what the line holds: not a number (13), or
// a number out of range (6); `range` says what the field takes.
Error ValueError(int code, std::size_t line, std::string_view item, std::string_view range) {
  const std::string what = code == err::kOverflow
                               ? " is out of range: " + std::string(range) + " expected"
                               : std::string(" is not a number");
  return Error{code, 0, "line " + std::to_string(line) + ": " + Shown(item) + what};
}

// The error for a text that ends before line `line`, with what the format needs.
Error MissingLine(std::size_t line, std::string_view needs) {
  return Error{err::kInputPastEnd, 0,
               "line " + std::to_string(line) + " is missing: " + std::string(needs)};
}

Result<std::int32_t> WholeNumber(std::string_view item, std::size_t line) {
  Result<double> n = StrictNumber(item);
  if (!n) {
    return ValueError(n.code(), line, item, kWholeRange);
  }
  Result<std::int32_t> whole = lintel::ToInt32(*n);
  if (!whole) {
    return ValueError(whole.code(), line, item, kWholeRange);
  }
  return *whole;
}

// Reads comma-separated items the way the write style is read back: items end at a comma or a
// line end; a quoted item is the text between its quotes, so commas and blanks inside it stay.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : text_(text) {}

  /// What the format needs, for the message of a text that ends too soon.
  void Needs(std::string needs) { needs_ = std::move(needs); }

  Result<std::string> Text() {
    SkipBlanks();
    if (pos_ >= text_.size()) {
      return PastEnd();
    }
    std::string item;
    if (text_[pos_] == '"') {
      const std::size_t close = FindAny(pos_ + 1, '"', '\r', '\n');
      const std::size_t end = close == std::string_view::npos ? text_.size() : close;
      item = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end < text_.size() && text_[end] == '"' ? end + 1 : end;
      EndItem();
    } else {
      item = std::string(TrimBlanks(Raw()));
    }
    return item;
  }

  Result<double> Number() {
    while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) {
      ++pos_;
    }
    if (pos_ >= text_.size()) {
      return PastEnd();
    }
    const std::size_t line = LineAt(pos_);
    const std::string_view item = Raw();
    Result<double> n = StrictNumber(item);
    if (!n) {
      return ValueError(n.code(), line, item, kWholeRange);
    }
    return n;
  }

  Result<std::int32_t> Int32() {
    Result<double> n = Number();
    if (!n) {
      return n.error();
    }
    Result<std::int32_t> whole = lintel::ToInt32(*n);
    if (!whole) {
      return ValueError(whole.code(), LineAt(lastItem_), TextAt(lastItem_), kWholeRange);
    }
    return whole;
  }

  /// Skips blanks and line ends; true when nothing else follows.
  bool AtEnd() {
    while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) {
      ++pos_;
    }
    return pos_ >= text_.size();
  }

  Result<float> Single() {
    Result<double> n = Number();
    if (!n) {
      return n.error();
    }
    Result<float> single = ToSingle(*n);
    if (!single) {
      return ValueError(single.code(), LineAt(lastItem_), TextAt(lastItem_), kSingleRange);
    }
    return single;
  }

  /// The line the next item starts on (1 for the first).
  std::size_t Line() const { return LineAt(pos_); }

 private:
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

  // The first of three bytes from `from` on; npos when none.
  std::size_t FindAny(std::size_t from, char a, char b, char c) const {
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char x = text_[i];
      if (x == a || x == b || x == c) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) {
      ++pos_;
    }
  }

  // The line that byte `at` is on.
  std::size_t LineAt(std::size_t at) const {
    return 1 + static_cast<std::size_t>(std::count(
                   text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }

  // The unquoted item that starts at `at`.
  std::string_view TextAt(std::size_t at) const {
    const std::size_t end = std::min(FindAny(at, ',', '\r', '\n'), text_.size());
    return text_.substr(at, end - at);
  }

  // The text ended before the item asked for: the line after its last one is missing.
  Error PastEnd() const {
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) +
        (!text_.empty() && text_.back() != '\n' ? 1 : 0);
    return MissingLine(lines + 1, needs_);
  }

  // The unquoted item up to its delimiter, which is consumed.
  std::string_view Raw() {
    const std::size_t end = std::min(FindAny(pos_, ',', '\r', '\n'), text_.size());
    lastItem_ = pos_;
    const std::string_view item = text_.substr(pos_, end - pos_);
    pos_ = end;
    EndItem();
    return item;
  }

  // Skips what follows an item up to and including its delimiter.
  void EndItem() {
    while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) {
      ++pos_;
    }
    if (pos_ >= text_.size()) {
      return;
    }
    if (text_[pos_] == ',') {
      ++pos_;
      return;
    }
    // CR LF goes as one delimiter, and a lone CR or LF works as well. An LF left behind would be
    // read as an empty item by the next Text.
    if (text_[pos_] == '\r') {
      ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '\n') {
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lastItem_ = 0;  // where the last unquoted item started
  std::string needs_ = "the file ends too soon";
};

// Escapes nothing: a quote inside `text` would end the item early when read back. Names go through
// StoredName first for that reason.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A parse error as the sysop reads it: the game file's full path before what was wrong.
Error InFile(const Files& files, std::string_view name, Error error) {
  (void)files.Refused(name, error.code, error.detail);  // the error path names the file too
  if (!error.detail.empty()) {
    error.detail =
        "game file " + lintel::platform::FromWorkingDir(files.Resolve(name)) + ": " + error.detail;
  }
  return error;
}

template <class T, class Parse>
Result<T> LoadWith(Files& files, std::string_view name, Parse parse,
                   std::size_t limit = Files::kTextLimit) {
  Result<std::string> text = files.ReadAll(name, limit);
  if (!text) {
    return Error{text.code(), text.sysErrno()};
  }
  Result<T> parsed = parse(*text);
  if (!parsed) {
    return InFile(files, name, parsed.error());
  }
  return parsed;
}

}  // namespace

// --- sysop.cfg ---

Result<std::int32_t> ParseJackpotBase(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return MissingLine(1, "the file needs 5 lines");
  }
  return WholeNumber(lines[0], 1);
}

Result<SysopConfig> ParseSysopConfig(const std::vector<std::string>& lines) {
  if (lines.size() < 5) {
    return MissingLine(lines.size() + 1, "the file needs 5 lines");
  }
  SysopConfig config;
  Result<std::int32_t> base = ParseJackpotBase(lines);
  if (!base) {
    return base.error();
  }
  config.jackpotBase = *base;
  Result<double> pulls = StrictNumber(lines[1]);
  if (!pulls) {
    return ValueError(pulls.code(), 2, lines[1], kSingleRange);
  }
  Result<float> pullsSingle = ToSingle(*pulls);
  if (!pullsSingle) {
    return ValueError(pullsSingle.code(), 2, lines[1], kSingleRange);
  }
  config.pullsPerSession = *pullsSingle;
  Result<std::int32_t> coins = WholeNumber(lines[2], 3);
  if (!coins) {
    return coins.error();
  }
  config.startingCoins = *coins;
  return config;
}

// --- cfplayer.dat ---

std::string CleanName(std::string_view callerName) {
  std::string name(callerName);
  for (char& c : name) {
    if (c == '\r' || c == '\n') {
      c = ' ';  // the name stays one line, and reads as it did
    }
  }
  return lintel::platform::ControlsReplaced(name);
}

std::string StoredName(std::string_view callerName) {
  // Without the blanks around it: a board may pad a name ("JOHNNY CALLER " from DORINFO1.DEF
  // with an empty last name), and one caller must stay one player whatever the drop file.
  std::string name = CleanName(TrimBlanks(callerName));
  for (char& c : name) {
    if (c == '"') {
      c = '\'';
    }
  }
  return name;
}

// `storedName` must already have been through StoredName. The second comparison finds entries
// whose name in the file is not in that form, and is reached only when the plain one fails.
bool SameName(std::string_view fileName, std::string_view storedName) {
  return fileName == storedName || StoredName(fileName) == storedName;
}

Result<PlayerRoster> ParseRoster(std::string_view text) {
  ItemReader in(Files::TextPart(text));
  in.Needs("the file needs a line with the number of players");
  Result<std::int32_t> count = in.Int32();
  if (!count) {
    return count.error();
  }
  if (*count < 0) {
    return Error{err::kSubscriptOutOfRange, 0,
                 "line 1: the number of players is " + std::to_string(*count) +
                     ": a count of 0 or more expected"};
  }
  in.Needs("each player needs a name, a date and coins");
  PlayerRoster roster;
  // Every entry that follows is a player, whatever the count line says: a count below them
  // must not drop the rest, one above them must not lose those there are.
  while (!in.AtEnd()) {
    RosterEntry e;
    Result<std::string> name = in.Text();
    if (!name) {
      return name.error();
    }
    Result<std::string> date = in.Text();
    if (!date) {
      return date.error();
    }
    Result<std::int32_t> coins = in.Int32();
    if (!coins) {
      return coins.error();
    }
    e.name = std::move(*name);
    e.lastPlayed = std::move(*date);
    e.coins = *coins;
    roster.entries.push_back(std::move(e));
  }
  return roster;
}

std::int32_t RosterCountLine(std::string_view text) {
  Result<std::int32_t> count = ItemReader(text).Int32();
  return count ? *count : 0;
}

std::string FormatRoster(const PlayerRoster& roster) {
  // Sized once: a large roster's text is not built through repeated doubling.
  std::size_t size = 16;
  for (const RosterEntry& e : roster.entries) {
    size += e.name.size() + e.lastPlayed.size() + 20;  // quotes, commas, coins, line end
  }
  std::string out;
  out.reserve(size);
  out += WriteNumber(static_cast<std::int64_t>(roster.entries.size()));
  out += kLineEnd;
  for (const RosterEntry& e : roster.entries) {
    // Stored form is applied again on writing, because an unquoted name read from the file can
    // itself contain a quote.
    out += Quoted(StoredName(e.name)) + "," + Quoted(StoredName(e.lastPlayed)) + "," +
           WriteNumber(static_cast<std::int64_t>(e.coins));
    out += kLineEnd;
  }
  return out;
}

// Puts the largest balance first and does not keep ties in their old order. With A 5, B 5 and C 9,
// the first exchange moves C to slot 0 and A to slot 2, so B ends up ahead of A.
// FirstInSortedOrder makes the same exchanges, so a change to the order here has to be made there
// too.
void SortRoster(PlayerRoster& roster) {
  // The selection sort's steps, each found in logarithmic time: a tournament tree over the
  // slots gives the first slot holding the largest balance among the slots not yet placed.
  // Placed slots drop out of the tree, so the root always answers "first maximum from slot a
  // on", and the exchange is the selection sort's own.
  std::vector<RosterEntry>& slots = roster.entries;
  const std::size_t n = slots.size();
  if (n < 2) {
    return;
  }
  // A node holds its winner as one number: the balance above, the complement of the slot
  // below, so the larger number is the larger balance and, among equal ones, the lower slot.
  // 0 is a placed slot (and the padding): below every real one.
  auto rank = [](std::int32_t coins, std::size_t slot) {
    // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7fffffff and 0
    // becomes 0x80000000. Even the lowest balance stays above 0, because the slot half is not
    // zero.
    const std::uint64_t high = static_cast<std::uint32_t>(coins) ^ 0x80000000u;
    return high << 32 | (0xffffffffu - static_cast<std::uint32_t>(slot));
  };
  // Rounded up to a power of two: 5 entries get 8 leaves, slot i sits at node 8 + i, node k has
  // the children 2k and 2k + 1, and the root is node 1.
  std::size_t leaves = 1;
  while (leaves < n) {
    leaves *= 2;
  }
  std::vector<std::uint64_t> tree(2 * leaves, 0);
  for (std::size_t i = 0; i < n; ++i) {
    tree[leaves + i] = rank(slots[i].coins, i);
  }
  // Runs from the last inner node to the root, so both children are final before their parent is
  // worked out.
  for (std::size_t k = leaves - 1; k >= 1; --k) {
    tree[k] = std::max(tree[2 * k], tree[2 * k + 1]);
  }
  // Changes one leaf and recomputes only the nodes above it: with 8 leaves, slot 5 is node 13,
  // followed by 6, 3 and 1.
  auto set = [&](std::size_t slot, std::uint64_t value) {
    std::size_t k = leaves + slot;
    tree[k] = value;
    for (k /= 2; k >= 1; k /= 2) {
      tree[k] = std::max(tree[2 * k], tree[2 * k + 1]);
    }
  };
  // The exchanges move slot numbers and balances; the entries move once, at the end.
  std::vector<std::uint32_t> entryAt(n);
  std::vector<std::int32_t> coinsAt(n);
  for (std::size_t i = 0; i < n; ++i) {
    entryAt[i] = static_cast<std::uint32_t>(i);
    coinsAt[i] = slots[i].coins;
  }
  // Stops one short of the end, since the last slot left already holds the smallest balance.
  for (std::size_t a = 0; a + 1 < n; ++a) {
    // Undoes the complement in the root's low half: slot 3 is held as 0xfffffffc and comes back as
    // 3.
    const std::size_t best = 0xffffffffu - static_cast<std::uint32_t>(tree[1]);
    if (best != a) {
      // Slot `best` now holds the balance that was in slot `a`, so its leaf must be ranked again.
      // Slot `a` leaves the tree whether or not an exchange was made.
      std::swap(entryAt[best], entryAt[a]);
      std::swap(coinsAt[best], coinsAt[a]);
      set(best, rank(coinsAt[best], best));
    }
    set(a, 0);
  }
  // Slot i takes entry entryAt[i]: each cycle of that permutation moves round once, in place.
  for (std::size_t start = 0; start < n; ++start) {
    if (entryAt[start] == start) {
      continue;
    }
    // With entryAt 1, 2, 0 the entry of slot 0 is set aside, entry 1 moves to slot 0, entry 2 to
    // slot 1, and the one set aside lands in slot 2.
    RosterEntry first = std::move(slots[start]);
    std::size_t to = start;
    while (entryAt[to] != start) {
      const std::size_t from = entryAt[to];
      slots[to] = std::move(slots[from]);
      // Marks the slot as filled, so the outer loop does not go round the same cycle again.
      entryAt[to] = static_cast<std::uint32_t>(to);
      to = from;
    }
    slots[to] = std::move(first);
    entryAt[to] = static_cast<std::uint32_t>(to);
  }
}

std::vector<RosterEntry> FirstInSortedOrder(const PlayerRoster& roster, std::size_t count) {
  // The sort's first steps on balances and slot numbers only; the exchanges are its own.
  const std::vector<RosterEntry>& slots = roster.entries;
  // Makes one pass over the balances for each place wanted, which suits a small `count`. The
  // roster itself stays as it is.
  const std::size_t n = slots.size();
  std::vector<std::int32_t> coinsAt(n);
  std::vector<std::uint32_t> entryAt(n);
  for (std::size_t i = 0; i < n; ++i) {
    coinsAt[i] = slots[i].coins;
    entryAt[i] = static_cast<std::uint32_t>(i);
  }
  std::vector<RosterEntry> first;
  // A roster shorter than `count` simply gives all its entries.
  for (std::size_t a = 0; a < std::min(count, n); ++a) {
    std::size_t best = a;
    for (std::size_t b = a + 1; b < n; ++b) {
      // Strictly greater, so the lower slot wins a tie, as it does in SortRoster's ranking.
      if (coinsAt[b] > coinsAt[best]) {
        best = b;
      }
    }
    // The displaced balance must move to slot `best` as it does in the full sort, or later ties
    // would come out in another order.
    std::swap(coinsAt[a], coinsAt[best]);
    std::swap(entryAt[a], entryAt[best]);
    first.push_back(slots[entryAt[a]]);
  }
  return first;
}

// --- stats.dat ---

Result<GameStats> ParseStats(std::string_view text) {
  ItemReader in(text);
  in.Needs("the file needs 5 lines, one number each");
  GameStats stats;
  for (std::int32_t* field :
       {&stats.plays, &stats.coinsPaidOut, &stats.coinsPutIn, &stats.wins, &stats.losses}) {
    Result<std::int32_t> n = in.Int32();
    if (!n) {
      return n.error();
    }
    *field = *n;
  }
  return stats;
}

std::string FormatStats(const GameStats& stats) {
  std::string out;
  for (std::int32_t v :
       {stats.plays, stats.coinsPaidOut, stats.coinsPutIn, stats.wins, stats.losses}) {
    out += WriteNumber(static_cast<std::int64_t>(v));
    out += kLineEnd;
  }
  return out;
}

// --- cfhigh.dat ---

Result<HighScore> ParseHighScore(std::string_view text) {
  ItemReader in(text);
  in.Needs("the file needs one line: \"name\",score,\"date\"");
  HighScore high;
  Result<std::string> name = in.Text();
  if (!name) {
    return name.error();
  }
  Result<float> score = in.Single();
  if (!score) {
    return score.error();
  }
  Result<std::string> date = in.Text();
  if (!date) {
    return date.error();
  }
  high.name = std::move(*name);
  high.score = *score;
  high.date = std::move(*date);
  return high;
}

std::string FormatHighScore(const HighScore& high) {
  return Quoted(StoredName(high.name)) + "," + WriteNumber(high.score) + "," +
         Quoted(StoredName(high.date)) + std::string(kLineEnd);
}

// --- maint.dat and cfday.dat ---

Result<std::string> ParseMaintDate(std::string_view text) {
  // Does not use ItemReader, which reports an empty file as an error. Here an empty file gives an
  // empty date, which RunDailyMaintenance takes as maintenance still to be done.
  std::string_view line = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
  line = TrimBlanks(line);
  if (!line.empty() && line.front() == '"') {
    line.remove_prefix(1);
    // Without a closing quote the rest of the line is taken.
    line = line.substr(0, std::min(line.find('"'), line.size()));
  }
  return std::string(line);
}

std::string FormatMaintDate(std::string_view date) {
  return Quoted(date) + std::string(kLineEnd);
}

// Accepts month-day-year with leading zeros, as in 07-04-1999, and writes `out` only on success.
bool ParseDate(std::string_view text, CalendarDate& out) {
  text = TrimBlanks(text);
  // The length is tested first, which makes the fixed positions used from here on valid.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') {
    return false;
  }
  auto field = [&](std::size_t at, std::size_t len, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
        return false;
      }
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  CalendarDate d;
  if (!field(0, 2, d.month) || !field(3, 2, d.day) || !field(6, 4, d.year)) {
    return false;
  }
  // The day is checked against 31 whatever the month, so 02-31-1999 passes.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
    return false;
  }
  out = d;
  return true;
}

Result<float> ParseDayCount(std::string_view text) {
  ItemReader in(text);
  in.Needs("the file needs one line: the days left");
  return in.Single();
}

std::string FormatDayCount(float days) {
  return WriteNumber(days) + std::string(kLineEnd);
}

// --- Files ---

Result<lintel::platform::FileLock> LockGameFiles(Files& files) {
  // The Load and Save functions below do not take this lock themselves. A caller that reads,
  // changes and writes back has to hold it throughout, or another node's change in between is
  // lost.
  return files.Lock(kLockFile);
}

Result<SysopConfig> LoadSysopConfig(Files& files) {
  Result<std::vector<std::string>> lines = files.ReadLines(kSysopConfigFile);
  if (!lines) {
    return Error{lines.code(), lines.sysErrno()};
  }
  Result<SysopConfig> config = ParseSysopConfig(*lines);
  if (!config) {
    return InFile(files, kSysopConfigFile, config.error());
  }
  return config;
}

Result<std::int32_t> LoadJackpotBase(Files& files) {
  Result<std::vector<std::string>> lines = files.ReadLines(kSysopConfigFile);
  if (!lines) {
    return Error{lines.code(), lines.sysErrno()};
  }
  Result<std::int32_t> base = ParseJackpotBase(*lines);
  if (!base) {
    return InFile(files, kSysopConfigFile, base.error());
  }
  return base;
}

Result<PlayerRoster> LoadRoster(Files& files) {
  return LoadWith<PlayerRoster>(files, kRosterFile, ParseRoster, Files::kLargeLimit);
}

Result<PlayerRoster> LoadRoster(Files& files, std::int32_t& countLine) {
  return LoadWith<PlayerRoster>(
      files, kRosterFile,
      [&countLine](std::string_view text) {
        Result<PlayerRoster> roster = ParseRoster(text);
        countLine = roster ? RosterCountLine(text) : 0;
        return roster;
      },
      Files::kLargeLimit);
}

// Writes the entries in the order they have; sorting is up to the caller.
Status SaveRoster(Files& files, const PlayerRoster& roster) {
  return files.WriteAtomic(kRosterFile, FormatRoster(roster));
}

Result<GameStats> LoadStats(Files& files) {
  return LoadWith<GameStats>(files, kStatsFile, ParseStats);
}

Status SaveStats(Files& files, const GameStats& stats) {
  Files::Prepared none;
  return SaveStats(files, stats, none);
}

Status SaveStats(Files& files, const GameStats& stats, Files::Prepared& ready) {
  const std::string bytes = FormatStats(stats);
  const Files::Replacement one{kStatsFile, bytes};
  // The span points at the local `one`, which outlives the call.
  return files.WriteAtomic(ready, std::span<const Files::Replacement>(&one, 1));
}

Result<HighScore> LoadHighScore(Files& files) {
  return LoadWith<HighScore>(files, kHighScoreFile, ParseHighScore);
}

Status SaveHighScore(Files& files, const HighScore& high) {
  return files.WriteAtomic(kHighScoreFile, FormatHighScore(high));
}

Result<std::string> LoadMaintDate(Files& files) {
  return LoadWith<std::string>(files, kMaintFile, ParseMaintDate);
}

Status SaveMaintDate(Files& files, std::string_view date) {
  return files.WriteAtomic(kMaintFile, FormatMaintDate(date));
}

// An empty file is an error here, unlike in LoadMaintDate.
Result<float> LoadDayCount(Files& files) {
  return LoadWith<float>(files, kDayCountFile, ParseDayCount);
}

Status SaveDayCount(Files& files, float days) {
  return files.WriteAtomic(kDayCountFile, FormatDayCount(days));
}

}  // namespace coinfever
