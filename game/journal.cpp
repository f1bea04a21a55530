/*
 * Writes and reads the journal's record lines and stores the sessions that dead nodes left behind.
 * FormatJournalRecord and ParseRecord are exact counterparts, and ReadJournal reduces a whole text
 * to its last record, that record's ok mark and the pull before it. CompleteDeadJournals gathers
 * the journals to finish, puts those cut short in front, and passes each to CompleteJournal, which
 * works out the session, logs an end record, replaces the game files and empties the journal. The
 * caller must hold the game lock throughout, because stats.dat is compared with the records and
 * then rewritten.
 */
#include "game/journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "game/amounts.h"
#include "term/cp437.h"

namespace coinfever {

namespace err = lintel::platform::err;
using lintel::platform::Error;
using lintel::platform::Files;
using lintel::platform::HeldFile;

namespace {

// The product wraps at 32 bits, as the hash needs. The cast to unsigned char matters for CP437
// letters above 127: a signed char would spread its sign over the upper 24 bits and change the
// hash. An empty text gives 811c9dc5.
std::uint32_t Fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Pads to eight lower-case digits, so 255 becomes 000000ff. ParseRecord compares this as text, so
// a check in capitals would not match.
std::string Hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

std::string_view KindWord(JournalRecord::Kind kind) {
  return kind == JournalRecord::Kind::Pull ? "pull" : "end";
}

// Reads "TEXT", (the quotes and the comma after) from the front of `s`.
bool TakeQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s[0] != '"') {
    return false;
  }
  // There is no escape for a quote: the next one ends the text. From "ANN","01-02-2024",5 this
  // takes ANN and leaves "01-02-2024",5 in `s`. An empty pair of quotes is accepted as an empty
  // text.
  const std::size_t close = s.find('"', 1);
  if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ',') {
    return false;
  }
  out = std::string(s.substr(1, close - 1));
  s.remove_prefix(close + 2);
  return true;
}

// Reads a whole 32-bit number and the comma after it (none after the last).
bool TakeNumber(std::string_view& s, std::int32_t& out, bool last) {
  // The last number takes all that remains, so a surplus field makes the record fail instead of
  // being ignored.
  const std::size_t end = last ? s.size() : s.find(',');
  if (end == std::string_view::npos || end == 0) {
    return false;
  }
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + end, out);
  // A value beyond 32 bits sets `ec`, and trailing characters, as in 12x, leave `ptr` short of the
  // end; both reject the record.
  if (ec != std::errc() || ptr != s.data() + end) {
    return false;
  }
  s.remove_prefix(last ? end : end + 1);
  return true;
}

std::optional<JournalRecord> ParseRecord(std::string_view line) {
  // The search runs from the back because a name may itself contain " *". Ten characters must
  // remain: the space, the star and eight hex digits.
  const std::size_t mark = line.rfind(" *");
  if (mark == std::string_view::npos || line.size() - mark != 10 ||
      Hex8(Fnv1a(line.substr(0, mark))) != line.substr(mark + 2)) {
    return std::nullopt;
  }
  std::string_view s = line.substr(0, mark);
  JournalRecord r;
  if (s.starts_with("pull ")) {
    r.kind = JournalRecord::Kind::Pull;
    s.remove_prefix(5);
  } else if (s.starts_with("end ")) {
    r.kind = JournalRecord::Kind::End;
    s.remove_prefix(4);
  } else {
    return std::nullopt;
  }
  GameStats& st = r.stats;
  // The reads run left to right and stop at the first failure, so their order must stay that of
  // the list in FormatJournalRecord.
  if (!TakeQuoted(s, r.name) || !TakeQuoted(s, r.date) || !TakeNumber(s, r.balance, false) ||
      !TakeNumber(s, r.pulls, false) || !TakeNumber(s, st.plays, false) ||
      !TakeNumber(s, st.coinsPaidOut, false) || !TakeNumber(s, st.coinsPutIn, false) ||
      !TakeNumber(s, st.wins, false) || !TakeNumber(s, st.losses, true)) {
    return std::nullopt;
  }
  return r;
}

// The roster's day for the player against the record's: a later day means a later session.
bool PlayedLater(const RosterEntry& entry, std::string_view recordDate) {
  CalendarDate stored;
  CalendarDate record;
  // An unreadable date on either side, or the same day, counts as not later, so the journal's
  // session is kept.
  return ParseDate(entry.lastPlayed, stored) && ParseDate(recordDate, record) && stored > record;
}

}  // namespace

// The names must keep this prefix and suffix, since CompleteDeadJournals finds journals by them.
std::string JournalName(int node, int copy) {
  std::string name = std::string(kJournalPrefix) + std::to_string(node);
  if (copy > 1) {
    name += "-" + std::to_string(copy);
  }
  return name + std::string(kJournalSuffix);
}

std::string FormatJournalRecord(const JournalRecord& r) {
  const GameStats& st = r.stats;
  std::string line = std::string(KindWord(r.kind)) + " \"" + StoredName(r.name) + "\",\"" +
                     StoredName(r.date) + "\"";
  for (const std::int32_t v :
       {r.balance, r.pulls, st.plays, st.coinsPaidOut, st.coinsPutIn, st.wins, st.losses}) {
    line += ",";
    line += std::to_string(v);
  }
  // The hash covers the line as built so far, without the mark, which is the same stretch
  // ParseRecord hashes.
  return line + " *" + Hex8(Fnv1a(line)) + "\r\n";
}

JournalContents ReadJournal(std::string_view text) {
  JournalContents out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      break;  // a line cut off by the end of the file was never completed
    }
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    // The line ending is already off, so only the two letters of the mark are compared.
    if (line == kJournalCommitted.substr(0, 2)) {
      // An ok before any record has nothing to settle and counts for nothing.
      out.lastCommitted = out.last.has_value();
      continue;
    }
    if (std::optional<JournalRecord> r = ParseRecord(line)) {
      // Only pulls are kept as the fallback. After pull A, ok, pull B, `last` is B, `previousPull`
      // is A and `lastCommitted` is false.
      if (out.last && out.last->kind == JournalRecord::Kind::Pull) {
        out.previousPull = out.last;
      }
      out.last = std::move(r);
      out.lastCommitted = false;
    }
  }
  return out;
}

// Everything is read and worked out before the first write, so a failed load leaves the disk
// untouched. The writes then go in a fixed order: end record, game files, emptying of the journal.
Result<JournalCompletion> CompleteJournal(Files& files, HeldFile& journal, const GameStats& found) {
  Result<std::string> text = journal.Read(kJournalLimit);
  if (!text) {
    return Error{text.code(), text.sysErrno()};
  }
  const JournalContents contents = ReadJournal(*text);
  // These are the totals as they stand now, perhaps already changed by another completion in this
  // hold. They are the base for the new totals, while `found` only serves to judge the record.
  Result<GameStats> stats = LoadStats(files);
  if (!stats) {
    return Error{stats.code()};
  }
  JournalCompletion done;
  done.file = journal.path().substr(journal.path().rfind('/') + 1);
  // Which record holds the session, and whether its play is still to be counted.
  std::optional<JournalRecord> session;
  bool addPlay = true;
  if (contents.last && contents.last->kind == JournalRecord::Kind::End) {
    // The end's hold was cut short: its stats.dat may be in place already.
    session = contents.last;
    // An end record carries the totals with its play counted. If it says 41 plays and `found`
    // still has 40, the file was never replaced and the play is added; if the two are equal, it is
    // already in.
    addPlay = found != contents.last->stats;
  } else if (contents.last) {
    // A pull whose stats.dat did not replace the old one was never settled: the one before is
    // the last the caller saw.
    const bool settled = contents.lastCommitted || found == contents.last->stats;
    session = settled ? contents.last : contents.previousPull;
  }
  if (!session) {
    if (Status s = journal.Clear(); !s) {
      return Error{s.code(), s.sysErrno()};
    }
    return done;
  }
  // Whatever kind it was read as, the session is written back below as an end.
  session->kind = JournalRecord::Kind::End;
  done.record = *session;
  Result<PlayerRoster> roster = LoadRoster(files);
  if (!roster) {
    return Error{roster.code()};
  }
  Result<HighScore> high = LoadHighScore(files);
  if (!high) {
    return Error{high.code()};
  }
  RosterEntry* entry = nullptr;
  for (RosterEntry& e : roster->entries) {
    if (SameName(e.name, session->name)) {
      entry = &e;
      break;
    }
  }
  // A player missing from the roster cannot have played later, so that session is kept and gets a
  // new entry.
  done.how = entry != nullptr && PlayedLater(*entry, session->date)
                 ? JournalCompletion::How::Superseded
                 : JournalCompletion::How::Kept;
  std::string rosterText;
  std::string highText;
  if (done.how == JournalCompletion::How::Kept) {
    if (entry != nullptr) {
      // The balance is set, not added, so doing this again after an interrupted completion gives
      // the same roster.
      entry->coins = session->balance;
      entry->lastPlayed = session->date;
    } else {
      roster->entries.push_back({session->name, session->date, session->balance});
    }
    SortRoster(*roster);
    rosterText = FormatRoster(*roster);
    // An equal score leaves the holder in place. Doubles hold both sides exactly; as floats,
    // 16777217 would round to 16777216 and seem to tie with it.
    if (static_cast<double>(session->balance) > static_cast<double>(high->score)) {
      done.newHighScore = true;
      highText =
          FormatHighScore({session->name, static_cast<float>(session->balance), session->date});
    }
  }
  if (addPlay) {
    // A count already at the 32-bit maximum stays there.
    AddTo(stats->plays, 1);
  }
  // The end record first: a completer that dies from here on leaves it for the next one.
  session->stats = *stats;
  if (Status s = journal.Append(FormatJournalRecord(*session)); !s) {
    return Error{s.code(), s.sysErrno()};
  }
  // The record must be flushed before the files change. If they changed first and the record were
  // lost, the journal would still end in its pull and the next completer would count the play a
  // second time.
  if (Status s = journal.Flush(); !s) {
    return Error{s.code(), s.sysErrno()};
  }
  const std::string statsText = FormatStats(*stats);
  std::vector<Files::Replacement> group;
  // An empty text means the file stays as it is, as for a superseded session.
  if (!rosterText.empty()) {
    group.push_back({kRosterFile, rosterText});
  }
  if (!highText.empty()) {
    group.push_back({kHighScoreFile, highText});
  }
  if (addPlay) {
    group.push_back({kStatsFile, statsText});
  }
  // Nothing is left to write when the session is superseded and its play was already counted.
  if (!group.empty()) {
    if (Status s = files.WriteAtomic(group); !s) {
      return Error{s.code(), s.sysErrno()};
    }
  }
  // The journal is emptied last; any earlier, a failure in between would lose the session.
  if (Status s = journal.Clear(); !s) {
    return Error{s.code(), s.sysErrno()};
  }
  return done;
}

// Works in two passes: first it collects and judges the journals without changing any, then it
// completes them. A journal that fails is reported in `problems` and the others still get their
// turn.
std::vector<JournalCompletion> CompleteDeadJournals(
    Files& files, std::string_view own, std::vector<std::string>& problems,
    std::optional<GameStats> found, const std::function<void(const JournalCompletion&)>& onDone,
    HeldFile* ownJournal) {
  struct Candidate {
    // Points at `ownJournal` or into `opened`, so neither may move while candidates exist.
    HeldFile* journal;
    bool cutShort;  // its node died in a hold of the game lock
  };
  std::vector<HeldFile> opened;
  std::vector<Candidate> candidates;
  auto cutShort = [](const JournalContents& c) {
    // An end is cut short by merely being there, since the hold that writes it also empties the
    // journal. A pull is cut short when no ok follows; an empty journal is not.
    return c.last && !(c.last->kind == JournalRecord::Kind::Pull && c.lastCommitted);
  };
  auto contentsOf = [](const HeldFile& journal) {
    Result<std::string> text = journal.Read(kJournalLimit);
    return text ? ReadJournal(*text) : JournalContents{};
  };
  if (ownJournal != nullptr) {
    // One byte is enough to tell whether the journal holds anything.
    Result<std::string> text = ownJournal->Read(1);
    if (text && !text->empty()) {
      candidates.push_back({ownJournal, cutShort(contentsOf(*ownJournal))});
    }
  }
  const std::string& base = files.baseDir();
  const std::vector<std::string> names =
      lintel::platform::NamesIn(base, kJournalPrefix, kJournalSuffix);
  // The reserve is required: candidates keep pointers to the elements, and a push_back that had to
  // grow the vector would leave them dangling.
  opened.reserve(names.size());
  for (const std::string& name : names) {
    if (name == own) {
      continue;
    }
    const std::string path = base.empty() || base == "." ? name : base + "/" + name;
    std::string why;
    Result<HeldFile> journal = HeldFile::Hold(path, why);
    bool held = false;
    if (!journal && journal.sysErrno() == EWOULDBLOCK) {
      // Held: a running node's, whose journal ends with a settled record whenever the game
      // lock is free, unless its node died in its hold (an exiting process may let the game
      // lock go before this one). Then it is completed at once, as the next writer must.
      held = true;
      journal = HeldFile::OpenUnheld(path, why);
    }
    if (!journal) {
      problems.push_back("journal " + lintel::platform::FromWorkingDir(path) + ": " + why);
      continue;
    }
    Result<std::string> text = journal->Read(1);
    if (!text || text->empty()) {
      continue;
    }
    const bool shortened = cutShort(contentsOf(*journal));
    // A held journal ending in a settled pull belongs to a running session and must not be
    // touched.
    if (held && !shortened) {
      continue;
    }
    opened.push_back(std::move(*journal));
    candidates.push_back({&opened.back(), shortened});
  }
  // The one a hold cut short first: it is judged by stats.dat as that hold left it, before any
  // other completion here changes it.
  std::stable_partition(candidates.begin(), candidates.end(),
                        [](const Candidate& c) { return c.cutShort; });
  std::vector<JournalCompletion> completed;
  for (const Candidate& c : candidates) {
    if (!found) {
      // Read once: the completions change it, and each record is judged by the hold's start.
      Result<GameStats> stats = LoadStats(files);
      if (!stats) {
        problems.push_back("journals not completed: error " + std::to_string(stats.code()) + ": " +
                           files.failure().Text());
        // `found` can only be missing in the first round, so the list returned here is empty.
        return completed;
      }
      found = *stats;
    }
    Result<JournalCompletion> done = CompleteJournal(files, *c.journal, *found);
    if (!done) {
      const std::string& detail =
          files.failure().code != 0 ? files.failure().Text() : c.journal->why();
      problems.push_back("journal " + lintel::platform::FromWorkingDir(c.journal->path()) +
                         " not completed: error " + std::to_string(done.code()) +
                         (detail.empty() ? "" : ": " + detail));
      continue;
    }
    if (onDone) {
      // Called before the move below, which empties `done`, and before the next journal is
      // completed.
      onDone(*done);
    }
    completed.push_back(std::move(*done));
  }
  return completed;
}

// Gives a line without an ending, such as: node 2 completed journal cfnode3.jnl, left by a session
// that did not end: "ANN" stored with balance 120 after 1 pull on 01-02-2024.
std::string CompletionLogLine(std::string_view who, const JournalCompletion& done) {
  std::string line = std::string(who) + " completed journal " + done.file +
                     ", left by a session that did not end: ";
  const JournalRecord& r = done.record;
  switch (done.how) {
    case JournalCompletion::How::NoPull:
      return line + "no settled pull, nothing stored";
    case JournalCompletion::How::Superseded:
      return line + "\"" + lintel::platform::Printable(r.name) +
             "\" has played on a later day; only the play counted";
    case JournalCompletion::How::Kept:
      break;
  }
  return line + "\"" + lintel::platform::Printable(r.name) + "\" stored with balance " +
         std::to_string(r.balance) + " after " + std::to_string(r.pulls) +
         (r.pulls == 1 ? " pull" : " pulls") + " on " + r.date +
         (done.newHighScore ? ", a new high score" : "");
}

// The text carries its own CR LF, unlike the lintel.log line. An empty result means there is
// nothing to append.
std::string CompletionActivityLine(const JournalCompletion& done,
                                   const lintel::platform::LocalTime& now) {
  if (done.how != JournalCompletion::How::Kept) {
    return {};
  }
  return done.record.name + "'s session was cut off; kept from its journal at " + TimeText(now) +
         " on " + DateText(now) + "\r\n";
}

}  // namespace coinfever
