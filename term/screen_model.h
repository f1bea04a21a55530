#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lintel::platform {

/// One cell of the PC text screen: a CP437 byte and its attribute
/// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

/// The 80 by 25 PC text screen as a cell model.
///
/// Rows and columns are 1-based. Printing never adds a line break of its own: the cursor wraps
/// to the next row only when a character is written past column 80, and the scrolling window
/// scrolls only when a line break or a wrap passes its bottom row.
class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  ScreenModel();

  /// Foreground 0-15, plus 16 for blink; background 0-7 (taken mod 8).
  void SetColor(int fg, int bg);
  std::uint8_t attribute() const { return attr_; }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }

  void Locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_ > kCols ? kCols : col_; }
  void SetCursorVisible(bool visible);
  bool cursorVisible() const { return cursorVisible_; }

  /// The scrolling window, rows `top` to `bottom`.
  void SetWindow(int top, int bottom);
  int windowTop() const { return top_; }
  int windowBottom() const { return bottom_; }

  /// Writes bytes as glyphs at the cursor in the current colour; no control codes act.
  void Print(std::string_view bytes);
  /// Carriage return and line feed inside the window, scrolling it at its bottom.
  void NewLine();
  /// Clears the window in the current colour and homes the cursor to its top left.
  void Clear();

  /// The console-driver path: interprets BEL, BS, TAB, LF, CR and the ANSI sequences a DOS
  /// console driver understood (CUP, CUU/CUD/CUF/CUB, save/restore, ED, EL, SGR); an
  /// ESC [ M music string is consumed up to its closing byte 14 and ignored. Other bytes show
  /// as glyphs. A sequence split across calls continues in the next call.
  void WriteRaw(std::string_view bytes);

  using Line = std::array<Cell, kCols>;

  Cell at(int row, int col) const;
  /// The cells of a row, 1 to kRows.
  const Line& line(int row) const { return cells_[order_[row - 1]]; }
  void Put(int row, int col, Cell cell);
  /// The characters of a row, columns `from` to `to`, as bytes.
  std::string Text(int row, int from = 1, int to = kCols) const;

  /// Bumped at every change, so a presenter can tell when to redraw.
  std::uint64_t revision() const { return revision_; }

 private:
  Line& Cells(int row) { return cells_[order_[row - 1]]; }
  void PutGlyph(std::uint8_t ch);
  const unsigned char* PutGlyphs(const unsigned char* p, const unsigned char* end);
  void LineFeed();
  void ScrollUp();
  void RawControl(std::uint8_t ch);
  const unsigned char* Sequence(const unsigned char* p, const unsigned char* end);
  void RawSequence(char final, std::string_view params);
  void RawSgr(std::string_view params);

  // Rows are kept in any order: order_ names the stored row that shows each screen row, so a
  // scroll moves row numbers, not cells.
  std::array<Line, kRows> cells_;
  std::array<std::uint8_t, kRows> order_;
  std::uint8_t attr_ = 7;
  int row_ = 1;
  int col_ = 1;  // 81 after a write in column 80: the next glyph wraps
  int top_ = 1;
  int bottom_ = kRows;
  bool cursorVisible_ = true;
  std::uint64_t revision_ = 0;

  // Raw-path parser state.
  enum class RawState { Text, Escape, Csi, Music };
  RawState rawState_ = RawState::Text;
  std::string rawParams_;
  int savedRow_ = 1;
  int savedCol_ = 1;
};

}  // namespace lintel::platform
