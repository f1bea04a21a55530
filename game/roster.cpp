#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game/play.h"

namespace coinfever {

void Game::LoadRoster() {
  roster_ = door_.Check(coinfever::LoadRoster(door_.files()));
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
  PlayerRoster roster = door_.Check(coinfever::LoadRoster(door_.files()));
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
