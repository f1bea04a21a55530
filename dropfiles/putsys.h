#pragma once

namespace lintel {

class Door;

/// The drop-file writers: each writes the session back to `DropFilePath` in its format.
void WritePcboardSys(Door& door);
void WriteUsersSys(Door& door);
void WriteDoorSys(Door& door);
void WriteCallinfoBbs(Door& door);
void WriteChainTxt(Door& door);
void WriteDorinfoDef(Door& door);
void WriteSfdoorsDat(Door& door);

}  // namespace lintel
