#include "game/play.h"

namespace coinfever {

void Game::RunDailyMaintenance() {
  const std::string last = door_.Check(LoadMaintDate(door_.files()));
  CalendarDate today;
  ParseDate(Today(), today);
  CalendarDate done;
  // An empty or unreadable date counts as earlier than any date, so the maintenance runs and
  // the companion program writes a good one.
  if (ParseDate(last, done) && !(today > done)) {
    return;
  }
  Centred("Ahhh, the first player of the day!", 10, 1);
  Centred("You have the benefit of waiting for the maintenance program.", 15, 3);
  Centred("-- RUNNING MAINTENANCE --", 12, 8);
  // The result is not looked at: a failed job only shows as the screen repeating next caller.
  (void)door_.platform().process().Run({"extra", "maint"});
  Centred("-- MAINTENANCE COMPLETE --", 12, 9);
  door_.PressEnter();
}

float Game::ReadDayCount() {
  return door_.Check(LoadDayCount(door_.files()));
}

}  // namespace coinfever
