#pragma once

// The per-node journal, cfnodeN.jnl in the game directory: what a session that has pulled would
// store at its end, appended after every settled pull, so that a session whose door is killed
// (SIGKILL, a power cut) is still stored whole by whoever comes next.
//
// A running session holds its journal's lock (HeldFile) from its start to its exit; a journal
// whose lock can be taken was left by a node that died. Every record is written while the game
// lock is held, in the same hold as the stats.dat it describes, and settled (the ok mark, or the
// journal emptied after an end) before the hold ends; a record whose files could not be written
// is taken back. So a journal that ends unsettled was cut short in a hold by its node's death,
// even while the exiting process still holds its lock, and there is at most one: every writer of
// stats.dat completes it first in its hold, then the other dead nodes' journals. stats.dat is
// then as the dead node's hold left it, and the record's own copy of stats.dat tells whether
// that hold got as far as replacing it.
//
// One line a record, CR LF ended:
//   pull "NAME","MM-DD-YYYY",BALANCE,PULLS,PLAYS,PAIDOUT,PUTIN,WINS,LOSSES *CHECK
//   ok
//   end "NAME","MM-DD-YYYY",BALANCE,PULLS,PLAYS,PAIDOUT,PUTIN,WINS,LOSSES *CHECK
// A pull line comes after a settled pull (the balance after it, the pulls settled so far and
// stats.dat as that pull wrote it); ok follows once stats.dat is replaced. An end line comes as
// the session (or a completion) stores itself, with stats.dat as it will write it, and the
// journal is emptied in the same hold. CHECK is the FNV-1a hash (8 hex digits) of the line
// before " *": a torn or damaged line is not a record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/records.h"
#include "platform/held_file.h"
#include "platform/platform.h"

namespace coinfever {

inline constexpr std::string_view kJournalPrefix = "cfnode";
inline constexpr std::string_view kJournalSuffix = ".jnl";
/// The line that follows a pull record once its stats.dat is in place.
inline constexpr std::string_view kJournalCommitted = "ok\r\n";
/// What a journal may hold at most; a session's is a few kilobytes.
inline constexpr std::size_t kJournalLimit = std::size_t{1} << 20;

/// The journal of node `node`: cfnodeN.jnl; `copy` 2 and up names the journals of further
/// sessions that run with the same node number (cfnodeN-2.jnl, ...).
std::string JournalName(int node, int copy = 1);

struct JournalRecord {
  enum class Kind { Pull, End };
  Kind kind = Kind::Pull;
  std::string name;  // as the roster stores it (StoredName)
  std::string date;  // MM-DD-YYYY: the date the roster and the high score get
  std::int32_t balance = 0;
  std::int32_t pulls = 0;  // pulls settled in the session
  GameStats stats;         // stats.dat as the record's hold writes it
  bool operator==(const JournalRecord&) const = default;
};

/// One record line.
std::string FormatJournalRecord(const JournalRecord& record);

/// What a journal's text holds.
struct JournalContents {
  std::optional<JournalRecord> last;          // the last intact record
  bool lastCommitted = false;                 // an ok line follows it
  std::optional<JournalRecord> previousPull;  // the pull record before `last`
};
JournalContents ReadJournal(std::string_view text);

/// What completing a journal did.
struct JournalCompletion {
  enum class How {
    Kept,        // the session is stored: roster, high score, one more play in stats.dat
    NoPull,      // no pull was settled: nothing to store
    Superseded,  // the roster has the player from a later day: only the play is counted
  };
  std::string file;
  How how = How::NoPull;
  JournalRecord record;  // the session as stored
  bool newHighScore = false;
};

/// Stores the session `journal` holds as the session's end would have, and empties it. The
/// game lock must be held. `found` is stats.dat as this hold found it, before any completion
/// in it changed it: what a record cut short is judged by. A failure leaves the journal as it
/// was, for the next try.
Result<JournalCompletion> CompleteJournal(lintel::platform::Files& files,
                                          lintel::platform::HeldFile& journal,
                                          const GameStats& found);

/// Completes every journal in the game directory (but `own`, the caller's) whose node is gone
/// and that holds something. The game lock must be held; `found` as for CompleteJournal, read
/// here when not given. What could not be completed is told in `problems`, one line each, and
/// tried again by the next writer. `onDone` runs right after each completion (its log lines).
/// `ownJournal`, the caller's own journal when it holds what its node's last session left, is
/// completed with them. The journal a hold cut short (at most one: every hold completes it
/// first) goes first.
std::vector<JournalCompletion> CompleteDeadJournals(
    lintel::platform::Files& files, std::string_view own, std::vector<std::string>& problems,
    std::optional<GameStats> found = {},
    const std::function<void(const JournalCompletion&)>& onDone = {},
    lintel::platform::HeldFile* ownJournal = nullptr);

/// The lintel.log line for a completion made by `who` ("node 2", "extra maint").
std::string CompletionLogLine(std::string_view who, const JournalCompletion& done);
/// The cfever.log line for a completion that stored a session; empty for one that did not.
std::string CompletionActivityLine(const JournalCompletion& done,
                                   const lintel::platform::LocalTime& now);

}  // namespace coinfever
