#pragma once

// One run of the game: its running state, its loaded records and every step of a session.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "door/door.h"
#include "game/activity_log.h"
#include "game/journal.h"
#include "game/records.h"
#include "game/slot_machine.h"

namespace coinfever {

/// The game's running state for one session.
struct PlayState {
  std::int32_t balance = 0;
  float pullsLeft = 0;
  std::int32_t coinsWon = 0;
  std::int32_t coinsLost = 0;
  float bet = 0;
  std::int32_t jackpot = 0;
  float payout = 0;
  float dayCount = 0;
};

/// The game played through one Door. Operations that end the door throw lintel::DoorExit.
class Game {
 public:
  Game(lintel::Door& door, std::unique_ptr<ReelRandom> random);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game();

  /// The whole program: door identity, StartDoor, then Play.
  [[noreturn]] void Run();
  /// Everything after StartDoor: the start-up checks and files, the introduction screens and
  /// the menu.
  [[noreturn]] void Play();

  // --- Program flow (game/flow.cpp) ---
  /// Sets the door identity fields of the session record.
  void SetDoorIdentity();
  void DrawMainScreen();
  void RefreshScoreboard();
  [[noreturn]] void MainMenu();
  void ShowHelp();
  void ShowPayoffs();
  /// The normal end: the session recorded, then the closing screens and the top-ten offer.
  [[noreturn]] void FinishSession();

  // --- Recording the session (game/session_end.cpp) ---
  /// Stores the session in one hold of the game lock: one more play and the session's pulls in
  /// stats.dat, the balance and today's date in cfplayer.dat (re-sorted), and the high score
  /// when the balance beats it. Returns true for a new high score. Shows nothing.
  bool RecordSession();
  /// The door's closing step: a session that ends after its first pull, however it ends, keeps
  /// what was played (RecordSession, the bulletins) and, ended before its normal end, gets a log
  /// line saying how. Before the first pull nothing is saved. Shows nothing.
  void CloseSession(lintel::SessionEnd how);

  // --- The node's journal (game/session_journal.cpp) ---
  /// Takes this node's journal and completes the journals of sessions that did not end (this
  /// node's last one among them), in one hold of the game lock. A journal that cannot be had is
  /// logged and the session runs without one.
  void OpenJournal();
  /// Completes the journals of nodes that died, logging each (with `withOwn`, this node's own
  /// journal too, left by its last session). The game lock must be held.
  void CompleteDeadJournals(std::optional<GameStats> found = {}, bool withOwn = false);
  /// Appends `record` to the journal and starts its flush; false when the session has none.
  bool WriteJournal(const JournalRecord& record);
  /// Waits for the flush WriteJournal started and appends `tail` (the commit mark, or nothing
  /// for an end record, which is followed by emptying the journal).
  void JournalFlushed(std::string_view tail);
  /// Takes back the record WriteJournal appended, when what it records did not happen: outside
  /// its hold a running node's journal always ends with a settled record.
  void UndoJournal();
  /// Empties the journal once the session is stored.
  void ClearJournal();
  /// Logs why the journal stopped and writes no more records to it.
  void DropJournal(std::string_view what);

  // --- Slot machine (game/pull.cpp) ---
  /// One pull with the current bet; ends the session when no pull is left.
  void PullHandle();

  // --- Settings and log (game/flow.cpp) ---
  void ReadSysopConfig();

  // --- Roster (game/roster.cpp) ---
  void LoadRoster();
  /// A roster whose count line disagrees with its entries: all are kept, the file gets the
  /// right count at once and the sysop is told in lintel.log.
  void RepairRosterCount();
  void NoteRosterCount(std::int32_t countLine, std::size_t entries, std::string_view outcome);
  /// The entry checks for the session's caller; returns with `balance` set or ends the door.
  void CheckEntry();
  [[noreturn]] void RefuseAlreadyPlayed();
  [[noreturn]] void RefuseBankrupt();
  /// The roster as on disk with this caller's balance and today's date stored, re-sorted, as
  /// file text. `topTenChanged` tells whether the first ten places differ from the file's.
  /// The game lock must be held.
  std::string UpdatedRoster(bool& topTenChanged);

  // --- Maintenance (game/maintenance.cpp) ---
  void RunDailyMaintenance();
  float ReadDayCount();

  // --- Statistics (game/stats.cpp) ---
  void LoadStats();
  /// The counts as every node has left them, read under the game lock.
  void ReadStatsNow();
  /// The jackpot the counts `stats` make.
  std::int32_t Pool(const GameStats& stats) const;
  /// Adds the pull to the counts on disk in one hold of the game lock and returns what it pays.
  /// The jackpot is the pool on disk: it is paid, logged and the counts reset in that hold.
  /// Sets `jackpot` to the pool the pull was played for.
  std::int64_t SettlePull(const Outcome& outcome);
  /// The counts on disk with this session's play added (its pulls are there already), as file
  /// text. The game lock must be held.
  std::string UpdatedStats();
  void ShowStatistics();

  // --- High score and bulletins (game/high_score.cpp) ---
  void ReadHighScore();
  /// The new high score as file text when the balance beats the one on disk; empty when it
  /// does not. The game lock must be held.
  std::string UpdatedHighScore();
  /// Has the companion program rewrite the bulletins (it takes the game lock itself), unless
  /// this session's record left what they show as it was.
  void WriteBulletins();
  [[noreturn]] void OfferTopTen();

  PlayState& play() { return play_; }
  GameStats& stats() { return stats_; }
  SysopConfig& config() { return config_; }
  const PlayerRoster& roster() const { return roster_; }
  const HighScore& highScore() const { return high_; }
  ActivityLog& log() { return log_; }

 private:
  /// A ShowText with the game's usual flags: no blink, no beep, no line end, no case change.
  void Put(std::string_view text, int fg, int row, int col, int bg = 0);
  /// The same, centred.
  void Centred(std::string_view text, int fg, int row);
  std::string Today();
  /// The caller's name as the game files hold it.
  std::string CallerName() const;
  /// The caller's name as the log shows it.
  std::string LoggedName() const;

  lintel::Door& door_;
  std::unique_ptr<ReelRandom> random_;
  PlayState play_;
  SysopConfig config_;
  ActivityLog log_;
  PlayerRoster roster_;
  /// The counts as last read from disk.
  GameStats stats_;
  HighScore high_;

  lintel::platform::HeldFile journal_;
  std::int64_t journalMark_ = -1;          // the journal's length before the last record
  bool journalBroken_ = false;             // a write failed: no more records
  bool othersStored_ = false;              // a completed journal changed what the bulletins show
  std::set<std::string> journalProblems_;  // the ones logged already
  std::int32_t pullsSettled_ = 0;

  // How far the session has come, for CloseSession.
  bool played_ = false;     // a pull has been settled
  bool finishing_ = false;  // FinishSession has begun
  bool recorded_ = false;   // RecordSession has stored the session
  bool bulletinsWritten_ = false;
  bool bulletinsCurrent_ = false;  // the recorded session changed nothing the bulletins show
};

}  // namespace coinfever
