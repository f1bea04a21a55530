#pragma once

// Draws the screen model on an ANSI terminal that takes UTF-8. Pure: it remembers what the
// terminal shows and returns the bytes that bring it up to date with the model.

#include <array>
#include <cstdint>
#include <string>

#include "term/screen_model.h"

namespace lintel::platform {

/// Every cell byte is sent as its CP437 glyph, so no byte of the model ever acts as a terminal
/// command. Colours are the 16 PC colours as SGR 30-37/90-97 on 40-47, blink as SGR 5.
/// A terminal's size in character cells.
struct ConsoleSize {
  int rows = ScreenModel::kRows;
  int cols = ScreenModel::kCols;
  bool operator==(const ConsoleSize&) const = default;
};

class ConsoleRenderer {
 public:
  using Size = ConsoleSize;
  /// True when a terminal of `size` cannot show the whole screen.
  static bool TooSmall(Size size) {
    return size.rows < ScreenModel::kRows || size.cols < ScreenModel::kCols;
  }

  /// The bytes that update the terminal; empty when it already shows the model. A larger
  /// terminal shows the screen in its top left corner. On a terminal with fewer rows the
  /// caller's rows (1 to 23) keep their place and the status rows give way: 24 rows show the
  /// status row 24 alone, 23 rows none. A terminal with fewer keeps the two status rows on its
  /// last two rows and shows as much of rows 1 to 23 as fits above them, moved so that the
  /// cursor stays in view. Columns past its width are cut.
  std::string Update(const ScreenModel& model, Size size = Size{});
  /// Forgets what the terminal shows, so the next Update repaints everything.
  void Invalidate() { valid_ = false; }

  /// The SGR sequence for a PC attribute byte.
  static std::string Sgr(std::uint8_t attr);

 private:
  std::array<std::array<Cell, ScreenModel::kCols>, ScreenModel::kRows> shown_{};
  bool valid_ = false;
  Size size_;
  int offset_ = 0;  // model rows above the terminal's first row, on a short terminal
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace lintel::platform
