#pragma once

namespace lintel {

class Door;

/// The drop-file readers: each reads `DropFilePath`, fills the session record and the
/// pass-through fields and sets `DropFormat`.
void ReadPcboardSys(Door& door);
void ReadUsersSys(Door& door);
void ReadDoorSys(Door& door);
void ReadCallinfoBbs(Door& door);
void ReadChainTxt(Door& door);
void ReadDorinfoDef(Door& door);
void ReadSfdoorsDat(Door& door);
void ReadUserinfoDat(Door& door);
void ReadDoor32Sys(Door& door);

}  // namespace lintel
