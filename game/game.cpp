#include "game/game.h"

#include <utility>

#include "game/play.h"

namespace coinfever {

Game::Game(lintel::Door& door, std::unique_ptr<ReelRandom> random)
    : door_(door), random_(std::move(random)), log_(door) {}

Game::~Game() {
  // The closing step holds a pointer to this object, so the door must let go of it before the
  // object is gone.
  door_.SetClosingStep(nullptr);
}

void Game::Run() {
  SetDoorIdentity();
  door_.StartDoor();
  Play();
}

void Game::Play() {
  lintel::Session& s = door_.session;
  // A game directory the session could not write would only fail it halfway: the caller is
  // turned away before the first screen, and the sysop told what to change.
  if (const std::vector<std::string> problems =
          GameDirectoryProblems(door_.files(), lintel::platform::CurrentUser());
      !problems.empty()) {
    door_.RefuseSession("Coinfever is closed for maintenance; please tell the sysop.", problems);
  }
  door_.SetClosingStep([this](lintel::SessionEnd how) { CloseSession(how); });
  // Every game screen relies on cursor positioning and colour, whatever the drop file said.
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  door_.ClearScreen();
  RunDailyMaintenance();
  ReadSysopConfig();
  play_.balance = config_.startingCoins;
  play_.pullsLeft = config_.pullsPerSession;
  log_.OpenActivityLog(LoggedName());
  OpenJournal();
  if (othersStored_) {
    // The lock is free again: the companion takes it for the bulletins.
    (void)door_.platform().process().Run({"extra", "bull"});
  }
  play_.coinsWon = 0;
  play_.coinsLost = 0;
  LoadRoster();
  CheckEntry();
  LoadStats();
  ReadHighScore();

  door_.ClearScreen();
  door_.ShowFile("cf2.dat", 0);
  door_.PressEnter();

  play_.dayCount = ReadDayCount();
  door_.ClearScreen();
  door_.ShowFile("cf3.dat", 0);
  Put(NumberText(play_.dayCount) + " days!", 9, 21, 62);
  door_.PressEnter();

  DrawMainScreen();
  MainMenu();
}

void RunGame(lintel::Door& door) {
  RunGame(door, MakeUniformRandom());
}

void RunGame(lintel::Door& door, std::unique_ptr<ReelRandom> random) {
  Game game(door, std::move(random));
  game.Run();
}

}  // namespace coinfever
