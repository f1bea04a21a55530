#include "dropfiles/numbers.h"
#include "game/play.h"

namespace coinfever {

void Game::ReadHighScore() {
  high_ = door_.Check(LoadHighScore(door_.files()));
}

void Game::CheckHighScore() {
  lintel::platform::Files& files = door_.files();
  bool newRecord = false;
  {
    // Compare and write under the lock, so of two nodes closing together only a real record
    // replaces the file.
    const lintel::platform::FileLock lock = door_.Check(LockGameFiles(files));
    high_ = door_.Check(LoadHighScore(files));
    if (static_cast<double>(play_.balance) > static_cast<double>(high_.score)) {
      high_.name = CallerName();
      high_.score = static_cast<float>(play_.balance);
      high_.date = Today();
      door_.Check(SaveHighScore(files, high_));
      newRecord = true;
    }
  }
  if (newRecord) {
    Centred("A NEW HIGH SCORE!! CONGRATULATIONS!!", 10, 4);
  }
}

void Game::RunBulletins() {
  Centred("--Generating Bulletins--", 15, 5);
  (void)door_.platform().process().Run({"extra", "bull"});
}

void Game::OfferTopTen() {
  Centred("Want to see the TOP TEN?", 12, 6);
  Centred("Enter (Y/N) -->", 12, 7);
  door_.GetKeyInput(1, 120, 12, 0);
  if (lintel::Upper(door_.session.InputLine) == "Y") {
    door_.ClearScreen();
    door_.ShowFile("highbull.dat", 0);
    door_.PressEnter();
    door_.ClearScreen();
  }
  door_.EndDoor("Y");
}

}  // namespace coinfever
