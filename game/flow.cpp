/*
 * Drives the caller's side of a session through its screens. MainMenu loops until something ends
 * the door: each command runs, the screens it covered are redrawn, and RefreshScoreboard brings
 * the figures up to date before the next key. FinishSession is the way out by Q or by running out
 * of pulls. All of it works on the shared play state that PullHandle changes.
 */
#include <cmath>
#include <string>

#include "dropfiles/numbers.h"
#include "game/amounts.h"
#include "game/play.h"

namespace coinfever {

void Game::SetDoorIdentity() {
  lintel::Session& s = door_.session;
  s.DoorName = "Coinfever!";
  s.DoorVersion = " v2.0";
  s.ProgramId = "CFEVER20";
  s.IdleLimit = 240;
}

void Game::Put(std::string_view text, int fg, int row, int col, int bg) {
  door_.ShowText(text, fg, bg, 0, 0, row, col, 0, 0, 0);
}

void Game::Centred(std::string_view text, int fg, int row) {
  door_.ShowText(text, fg, 0, 0, 0, row, 1, 0, 1, 0);
}

std::string Game::Today() {
  return DateText(door_.Now());
}

std::string Game::CallerName() const {
  return StoredName(door_.session.UserName);
}

std::string Game::LoggedName() const {
  return CleanName(door_.session.UserName);
}

void Game::ReadSysopConfig() {
  config_ = door_.Check(LoadSysopConfig(door_.files()));
}

void Game::DrawMainScreen() {
  door_.ClearScreen();
  door_.ShowFile("cf1.dat", 0);
  random_->Seed(door_.Now().secondsSinceMidnight);
  // Pulls and balance are filled in here; winnings, losses and jackpot follow from
  // RefreshScoreboard when the menu comes round.
  Put(NumberText(play_.pullsLeft), 12, 9, 5);
  Put(NumberText(play_.balance), 10, 16, 40);
}

void Game::RefreshScoreboard() {
  Put(NumberText(play_.coinsWon), 12, 10, 68);
  Put(NumberText(play_.coinsLost), 12, 15, 68);
  // Blanked first, so a balance falling from 1000 to 995 leaves no old digit behind.
  Put(std::string(15, ' '), 12, 16, 40);
  Put(NumberText(play_.balance), 10, 16, 40);
  // The pool of every node, as it stands now.
  ReadStatsNow();
  play_.jackpot = Pool(stats_);
  Put(std::string(13, ' '), 12, 5, 44);
  Put(NumberText(play_.jackpot), 12, 5, 44);
}

void Game::MainMenu() {
  for (;;) {
    RefreshScoreboard();
    bool newCycle = false;
    while (!newCycle) {
      // The blanks wipe the last key shown, and the empty text brings the cursor back to the input
      // column.
      Put("  ", 12, 22, 34);
      Put("", 12, 22, 34);
      door_.GetKeyInput(1, 180, 1, 7);
      const std::string key = lintel::Upper(door_.session.InputLine);
      newCycle = true;
      if (key == "H") {
        ShowHelp();
        DrawMainScreen();
      } else if (key == "Q") {
        FinishSession();
      } else if (key == "S") {
        ShowStatistics();
        DrawMainScreen();
      } else if (key == "P") {
        ShowPayoffs();
        DrawMainScreen();
      } else if (key == "R") {
        DrawMainScreen();
      } else if (key == "1" || key == "2" || key == "3") {
        play_.bet = key == "1" ? 1.0F : (key == "2" ? 5.0F : 10.0F);
        PullHandle();
      } else if (key == "-1") {
        // 180 seconds without a key: the closing step keeps what was played.
        door_.EndDoor("Y", lintel::SessionEnd::KeyboardTimeout);
      } else {
        // An unknown key only asks again, without the scoreboard refresh and its read of the
        // counts.
        newCycle = false;
      }
    }
  }
}

void Game::ShowHelp() {
  door_.ClearScreen();
  door_.ShowFile("cfhelp.dat", 0);
  door_.PressEnter();
}

void Game::ShowPayoffs() {
  door_.ClearScreen();
  door_.ShowFile("payoff.dat", 0);
  door_.PressEnter();
}

void Game::FinishSession() {
  // Set before recording, so CloseSession can tell that the normal end had begun if the door ends
  // in a later step.
  finishing_ = true;
  // Recorded before anything is shown: a caller who hangs up now still has the session kept
  // whole.
  const bool newRecord = RecordSession();
  door_.ClearScreen();
  Centred("Your final score is $" + NumberText(play_.balance), 14, 1);
  Centred("Checking scores........", 14, 2);
  if (newRecord) {
    Centred("A NEW HIGH SCORE!! CONGRATULATIONS!!", 10, 4);
  }
  Centred("--Generating Bulletins--", 15, 5);
  // Has to precede OfferTopTen, which ends the door and does not return.
  WriteBulletins();
  OfferTopTen();
}

}  // namespace coinfever
