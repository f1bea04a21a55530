#pragma once

// Draws the screen model on an ANSI terminal that takes UTF-8. Pure: it remembers what the
// terminal shows and returns the bytes that bring it up to date with the model.

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

namespace lintel::platform {

/// Every cell byte is sent as its CP437 glyph, so no byte of the model ever acts as a terminal
/// command. Colours are the 16 PC colours as SGR 30-37/90-97 on 40-47, blink as SGR 5.
class ConsoleRenderer {
 public:
  /// The bytes that update the terminal; empty when it already shows the model.
  std::string Update(const ScreenModel& model);
  /// Forgets what the terminal shows, so the next Update repaints everything.
  void Invalidate() { valid_ = false; }

  /// The SGR sequence for a PC attribute byte.
  static std::string Sgr(std::uint8_t attr);

 private:
  std::array<std::array<Cell, ScreenModel::kCols>, ScreenModel::kRows> shown_{};
  bool valid_ = false;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace lintel::platform
