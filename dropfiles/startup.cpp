// Placeholder until start-up lands.
#include "door/door.h"

namespace lintel {

void Door::StartDoor() {}

}  // namespace lintel
