#include <string>
#include <vector>

#include "game/play.h"

namespace coinfever {

void Game::OpenJournal() {
  lintel::platform::Files& files = door_.files();
  const int node = door_.session.NodeNumber;
  const std::string who = "node " + std::to_string(node);
  const lintel::platform::FileLock lock = door_.Check(LockGameFiles(files));
  const std::string& base = files.baseDir();
  std::string problem;
  // A second session with this node number (a board set up so) takes a journal of its own.
  for (int copy = 1; copy <= 9 && !journal_.open(); ++copy) {
    const std::string name = JournalName(node, copy);
    const std::string path = base.empty() || base == "." ? name : base + "/" + name;
    std::string why;
    Result<lintel::platform::HeldFile> held = lintel::platform::HeldFile::Hold(path, why);
    if (held) {
      journal_ = std::move(*held);
    } else if (held.sysErrno() != EWOULDBLOCK) {
      problem = "journal " + lintel::platform::FromWorkingDir(path) + ": " + why;
      break;
    }
  }
  if (!journal_.open()) {
    (void)door_.WriteFrameworkLog(
        who + ": " + (problem.empty() ? "every journal of the node is held" : problem) +
        "; this session is kept only when it ends");
  }
  // What this node's last session left, if it did not end, with the other nodes' journals.
  CompleteDeadJournals({}, true);
  if (journal_.open()) {
    Result<std::string> text = journal_.Read(1);
    if (!text || !text->empty()) {
      // Left as it is, for a completion that can store it.
      DropJournal("holds a session that could not be completed");
      journal_ = lintel::platform::HeldFile();
    }
  }
}

void Game::CompleteDeadJournals(std::optional<GameStats> found, bool withOwn) {
  std::vector<std::string> problems;
  const std::string own =
      journal_.open() ? journal_.path().substr(journal_.path().rfind('/') + 1) : std::string();
  const std::string who = "node " + std::to_string(door_.session.NodeNumber);
  coinfever::CompleteDeadJournals(
      door_.files(), own, problems, found,
      [&](const JournalCompletion& c) {
        (void)door_.WriteFrameworkLog(CompletionLogLine(who, c));
        if (std::string line = CompletionActivityLine(c, door_.Now()); !line.empty()) {
          log_.LogLine({line.substr(0, line.size() - 2)});
        }
        if (c.how == JournalCompletion::How::Kept) {
          othersStored_ = true;
        }
      },
      withOwn && journal_.open() ? &journal_ : nullptr);
  for (const std::string& p : problems) {
    // Once a session: the same problem comes back at every pull.
    if (journalProblems_.insert(p).second) {
      (void)door_.WriteFrameworkLog(who + ": " + p);
    }
  }
}

bool Game::WriteJournal(const JournalRecord& record) {
  if (!journal_.open() || journalBroken_) {
    return false;
  }
  Result<std::int64_t> length = journal_.Length();
  if (!length) {
    DropJournal("cannot be read");
    return false;
  }
  journalMark_ = *length;
  if (Status s = journal_.Append(FormatJournalRecord(record)); !s) {
    UndoJournal();
    DropJournal("cannot be written: " + journal_.why());
    return false;
  }
  journal_.StartFlush();
  return true;
}

void Game::JournalFlushed(std::string_view tail) {
  if (!journal_.open()) {
    return;
  }
  const Status flushed = journal_.FinishFlush();
  if (!tail.empty() && !journal_.Append(tail)) {
    // A record without its mark would read as one cut short.
    UndoJournal();
    DropJournal("cannot be written: " + journal_.why());
    return;
  }
  journalMark_ = -1;  // settled
  if (!flushed) {
    DropJournal("cannot be flushed: " + journal_.why());
  }
}

void Game::UndoJournal() {
  if (journal_.open() && journalMark_ >= 0) {
    (void)journal_.CutTo(journalMark_);
  }
  journalMark_ = -1;
}

void Game::ClearJournal() {
  if (!journal_.open()) {
    return;
  }
  if (Status s = journal_.Clear(); !s) {
    DropJournal("cannot be emptied: " + journal_.why());
  }
}

void Game::DropJournal(std::string_view what) {
  (void)door_.WriteFrameworkLog("node " + std::to_string(door_.session.NodeNumber) + ": journal " +
                                lintel::platform::FromWorkingDir(journal_.path()) + " " +
                                std::string(what) + "; this session is kept only when it ends");
  // Still held: its records are this session's, and go when the session is stored.
  journalBroken_ = true;
}

}  // namespace coinfever
