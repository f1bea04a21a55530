/*
 * Runs the start-up check without a session: a Game is built only to fill in the identity fields,
 * which Run likewise sets before StartDoor, and the check gets the list of files to look at.
 */
#include "dropfiles/check.h"

#include <cstdio>
#include <string>

#include "game/game.h"
#include "game/play.h"
#include "game/records.h"

namespace coinfever {

bool CheckDoor(lintel::Door& door) {
  Game game(door, MakeUniformRandom());
  game.SetDoorIdentity();
  const std::vector<std::string> gameFiles = {std::string(kSysopConfigFile),
                                              std::string(kRosterFile),
                                              std::string(kStatsFile),
                                              std::string(kHighScoreFile),
                                              std::string(kMaintFile),
                                              std::string(kDayCountFile),
                                              "cf1.dat",
                                              "cf2.dat",
                                              "cf3.dat"};
  std::string report;
  const bool ok = lintel::CheckStartDoor(door, gameFiles, report);
  // Printed whether or not the check passed; the exit code main chooses comes from the returned
  // flag alone.
  std::fputs(report.c_str(), stdout);
  return ok;
}

}  // namespace coinfever
