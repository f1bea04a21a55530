// Placeholder until the input routines land.
#include "door/door.h"

namespace lintel {

void Door::GetKeyInput(int, float, int, int) {
  session.InputLine.clear();
}
void Door::PressEnter() {}
void Door::PressEnterOrExit() {}
void Door::CheckIdle(float) {}

}  // namespace lintel
