// Placeholder until the writers land.
#include "dropfiles/putsys.h"

namespace lintel {

void WritePcboardSys(Door&) {}
void WriteUsersSys(Door&) {}
void WriteDoorSys(Door&) {}
void WriteCallinfoBbs(Door&) {}
void WriteChainTxt(Door&) {}
void WriteDorinfoDef(Door&) {}
void WriteSfdoorsDat(Door&) {}

}  // namespace lintel
