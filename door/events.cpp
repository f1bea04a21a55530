// Placeholder until chat, shell and the time check land.
#include "door/door.h"

namespace lintel {

void Door::Chat() {}
void Door::DosShell() {}
void Door::TimeCheck() {}
void Door::CarrierLossEnding() {
  EndDoor("N");
}

}  // namespace lintel
