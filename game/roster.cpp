#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game/play.h"

namespace coinfever {

void Game::LoadRoster() {
  std::int32_t countLine = 0;
  roster_ = door_.Check(coinfever::LoadRoster(door_.files(), countLine));
  if (static_cast<std::size_t>(countLine) != roster_.entries.size()) {
    RepairRosterCount();
  }
}

void Game::RepairRosterCount() {
  // Read again under the lock: another node may have written it meanwhile.
  lintel::platform::Files& files = door_.files();
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return;  // the first pull needs the lock, and tells what failed
  }
  std::int32_t countLine = 0;
  Result<PlayerRoster> roster = coinfever::LoadRoster(files, countLine);
  if (!roster || static_cast<std::size_t>(countLine) == roster->entries.size()) {
    return;  // put right meanwhile, or unreadable now: the next read tells
  }
  const Status saved = SaveRoster(files, *roster);
  NoteRosterCount(countLine, roster->entries.size(),
                  saved ? "the count is written back as " + std::to_string(roster->entries.size())
                        : "the count could not be written back: " + files.failure().Text());
}

void Game::NoteRosterCount(std::int32_t countLine, std::size_t entries, std::string_view outcome) {
  const std::string path = lintel::platform::FromWorkingDir(door_.files().Resolve(kRosterFile));
  (void)door_.WriteFrameworkLog("game file " + path + ": the count line says " +
                                std::to_string(countLine) + " but " + std::to_string(entries) +
                                " entries follow; all " + std::to_string(entries) + " are kept, " +
                                std::string(outcome));
}

void Game::CheckEntry() {
  const std::string name = CallerName();
  const std::string today = Today();
  for (const RosterEntry& e : roster_.entries) {
    if (SameName(e.name, name) && e.lastPlayed == today) {
      RefuseAlreadyPlayed();
    }
  }
  for (const RosterEntry& e : roster_.entries) {
    if (SameName(e.name, name)) {
      play_.balance = e.coins;
    }
  }
  if (play_.balance <= 0) {
    RefuseBankrupt();
  }
}

void Game::RefuseAlreadyPlayed() {
  log_.LogLine({LoggedName(), " tried playing but has already played today!"});
  door_.ClearScreen();
  door_.ShowFile("oneplay.dat", 0);
  door_.PressEnter();
  door_.ClearScreen();
  door_.EndDoor("Y");
}

void Game::RefuseBankrupt() {
  log_.LogLine({LoggedName(), " tried playing but was BANKRUPT!"});
  const float days = ReadDayCount();
  door_.ClearScreen();
  door_.ShowFile("bankrupt.dat", 0);
  Put(NumberText(days), 14, 13, 54);
  door_.PressEnter();
  door_.ClearScreen();
  door_.EndDoor("Y");
}

namespace {

// The places the bulletins show, when `roster` is in its sorted order (a sorted roster sorts
// to itself); nothing when it is not.
std::optional<std::vector<RosterEntry>> TopPlaces(const PlayerRoster& roster) {
  const std::vector<RosterEntry>& e = roster.entries;
  for (std::size_t i = 1; i < e.size(); ++i) {
    if (e[i].coins > e[i - 1].coins) {
      return std::nullopt;
    }
  }
  return std::vector<RosterEntry>(e.begin(), e.begin() + std::min(e.size(), kTopTenPlaces));
}

}  // namespace

std::string Game::UpdatedRoster(bool& topTenChanged) {
  const std::string name = CallerName();
  // Read afresh: players that other nodes saved meanwhile are kept.
  roster_ = PlayerRoster{};  // the start's copy is stale now; freed so one copy is held at a time
  std::int32_t countLine = 0;
  PlayerRoster roster = door_.Check(coinfever::LoadRoster(door_.files(), countLine));
  if (static_cast<std::size_t>(countLine) != roster.entries.size()) {
    NoteRosterCount(countLine, roster.entries.size(), "the count is written with this session");
  }
  const std::optional<std::vector<RosterEntry>> before = TopPlaces(roster);
  RosterEntry* found = nullptr;
  for (RosterEntry& e : roster.entries) {
    if (SameName(e.name, name)) {
      found = &e;
      break;
    }
  }
  if (found != nullptr) {
    found->coins = play_.balance;
    found->lastPlayed = Today();
  } else {
    roster.entries.push_back({name, Today(), play_.balance});
  }
  SortRoster(roster);
  topTenChanged = !before || *before != *TopPlaces(roster);
  roster_ = std::move(roster);
  return FormatRoster(roster_);
}

}  // namespace coinfever
