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

/// Keeps the text drop file's bytes as read and what its writer makes of the session as read,
/// so that the write-back hands every line the session did not change back byte for byte.
void KeepDropFileAsRead(Door& door);

}  // namespace lintel
