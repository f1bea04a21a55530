#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/session.h"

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

/// The reader a drop-file path selects, by the end of its upper-cased form; `None` when it
/// matches no rule.
DropFormat ChooseDropFormat(std::string_view dropFilePath);

/// True when the file name of `path` is one of the drop-file names (any case, any prefix):
/// such a file given where the configuration file goes is the board's drop file itself.
bool IsDropFileName(std::string_view path);

/// The command tail taken apart: a blank-separated word of "/" and at most one more character
/// is the IRQ switch (its character by the text-to-number rule); the other words, joined by
/// blanks, are the configuration path.
struct CommandLine {
  std::string configPath;
  std::int16_t comIrq = 0;
};
CommandLine ParseCommandTail(std::string_view tail);

}  // namespace lintel
