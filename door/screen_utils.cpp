// Placeholder until the screen utilities land.
#include "door/door.h"

namespace lintel {

void Door::ShowFile(std::string_view, int) {}
void Door::ShowTopTen(std::string_view) {}
void Door::DetectAnsi() {}
void Door::DrawBox(int, int, int, int, int, int, int, int, int, int, int, std::string_view) {}
void Door::DrawLine(int, int, int, std::string_view, int, int, int, int, int, int) {}
void Door::PlayAnsiMusic(std::string_view) {}

}  // namespace lintel
