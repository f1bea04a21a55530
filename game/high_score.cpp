#include "dropfiles/numbers.h"
#include "game/play.h"

namespace coinfever {

void Game::ReadHighScore() {
  high_ = door_.Check(LoadHighScore(door_.files()));
}

std::string Game::UpdatedHighScore() {
  // Read afresh under the lock, so of two nodes closing together only a real record replaces
  // the file.
  high_ = door_.Check(LoadHighScore(door_.files()));
  if (static_cast<double>(play_.balance) <= static_cast<double>(high_.score)) {
    return {};
  }
  high_.name = CallerName();
  high_.score = static_cast<float>(play_.balance);
  high_.date = Today();
  return FormatHighScore(high_);
}

void Game::WriteBulletins() {
  bulletinsWritten_ = true;
  if (!bulletinsCurrent_) {
    (void)door_.platform().process().Run({"extra", "bull"});
  }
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
