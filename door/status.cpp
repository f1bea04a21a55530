// Placeholder until the status bar lands.
#include "door/door.h"

namespace lintel {

void Door::ComputeTimeFields() {
  session.TimeFieldsComputed = true;
}
void Door::UpdateStatusBar() {
  ComputeTimeFields();
}
void Door::ShowStatusHelp() {}
void Door::OnSysopKey(platform::SysopKey) {}

}  // namespace lintel
