#include <string>
#include <vector>

#include "game/play.h"

namespace coinfever {

namespace {

// The log's words for an end that came before the session's normal end.
const char* EndingText(lintel::SessionEnd how) {
  switch (how) {
    case lintel::SessionEnd::CarrierLost:
      return " lost carrier at ";
    case lintel::SessionEnd::SysopEnded:
      return " was thrown out by the sysop at ";
    case lintel::SessionEnd::TimeExpired:
      return " ran out of time at ";
    case lintel::SessionEnd::KeyboardTimeout:
      return " timed out at the keyboard at ";
    case lintel::SessionEnd::Signal:
      return " was ended by ";
    case lintel::SessionEnd::ByProgram:
      break;
  }
  return " left the door at ";
}

}  // namespace

bool Game::RecordSession() {
  // One hold for all three files: a session is counted in all of them or in none.
  // The files are replaced together, with one round of flushes. The two that always change
  // get their temporary files before the hold, which then only writes, flushes and renames.
  lintel::platform::Files& files = door_.files();
  const std::string_view always[] = {kStatsFile, kRosterFile};
  lintel::platform::Files::Prepared ready = door_.Check(files.Prepare(always));
  const lintel::platform::FileLock lock = door_.Check(LockGameFiles(files));
  CompleteDeadJournals();
  const std::string stats = UpdatedStats();
  bool topTenChanged = true;
  const std::string roster = UpdatedRoster(topTenChanged);
  const std::string high = UpdatedHighScore();
  std::vector<lintel::platform::Files::Replacement> group{{kStatsFile, stats},
                                                          {kRosterFile, roster}};
  if (!high.empty()) {
    group.push_back({kHighScoreFile, high});
  }
  // The end goes to the journal first: an end cut short in this hold is finished from it.
  const bool journaled = WriteJournal(
      {JournalRecord::Kind::End, CallerName(), Today(), play_.balance, pullsSettled_, stats_});
  if (lintel::platform::Status written = files.WriteAtomic(ready, group); !written) {
    UndoJournal();
    door_.Check(written);
  }
  if (journaled) {
    JournalFlushed({});
  }
  ClearJournal();
  recorded_ = true;
  bulletinsCurrent_ = !topTenChanged && high.empty() && !othersStored_;
  return !high.empty();
}

void Game::CloseSession(lintel::SessionEnd how) {
  if (!played_ && !finishing_) {
    return;
  }
  if (!recorded_) {
    RecordSession();
  }
  if (!finishing_) {
    const lintel::platform::LocalTime now = door_.Now();
    const std::string signal =
        how == lintel::SessionEnd::Signal ? door_.EndSignalName() + " at " : "";
    log_.LogLine({LoggedName(), EndingText(how), signal, TimeText(now), " on ", DateText(now)});
  }
  if (!bulletinsWritten_) {
    WriteBulletins();
  }
}

}  // namespace coinfever
