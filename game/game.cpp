// Placeholder until the game lands.
#include "game/game.h"

namespace coinfever {

void RunGame(lintel::Door& door) {
  door.session.DoorName = "Coinfever!";
  door.session.DoorVersion = " v2.0";
  door.session.ProgramId = "CFEVER20";
  door.session.IdleLimit = 240;
  door.StartDoor();
  door.EndDoor("Y");
}

}  // namespace coinfever
