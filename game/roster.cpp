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

void Game::StoreRoster() {
  lintel::platform::Files& files = door_.files();
  const std::string name = CallerName();
  // Both phases read the file afresh: players that other nodes saved meanwhile are kept.
  roster_ = PlayerRoster{};  // the start's copy is stale now; freed so one copy is held at a time
  PlayerRoster roster = door_.Check(coinfever::LoadRoster(files));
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
  door_.Check(coinfever::SaveRoster(files, roster));

  roster = PlayerRoster{};
  roster = door_.Check(coinfever::LoadRoster(files));
  SortRoster(roster);
  door_.Check(coinfever::SaveRoster(files, roster));
  roster_ = std::move(roster);
}

}  // namespace coinfever
