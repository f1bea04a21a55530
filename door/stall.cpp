// A caller who stops reading makes a send wait; meanwhile the session's limits still hold.

#include "door/door.h"

namespace lintel {

void Door::ServeStalledOutput() {
  Pump();
  Redraw();
  if (state.ending) {
    return;
  }
  // The keyboard time-out only: the idle windows' port re-initialisation cannot run under a
  // send.
  const Session& s = session;
  double idle = Now().secondsSinceMidnight - s.LastKeyTime;
  if (idle < -1.0) {
    idle += 86400;  // across midnight
  }
  if (s.IdleLimit >= 60 && idle > s.IdleLimit) {
    CheckIdle(s.LastKeyTime);
  }
}

}  // namespace lintel
