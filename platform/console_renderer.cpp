#include "platform/console_renderer.h"

#include <algorithm>

#include "platform/cp437.h"

namespace lintel::platform {
namespace {

// PC colour order (blue first) to ANSI order (red first).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendMove(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string ConsoleRenderer::Sgr(std::uint8_t attr) {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  std::string out = "\x1b[0;";
  out += std::to_string((fg < 8 ? 30 : 90) + kAnsiColor[fg & 7]);
  out += ";";
  out += std::to_string(40 + kAnsiColor[bg]);
  if ((attr & 0x80) != 0) {
    out += ";5";
  }
  out += "m";
  return out;
}

std::string ConsoleRenderer::Update(const ScreenModel& model) {
  std::string out;
  const bool full = !valid_;
  if (full) {
    out += "\x1b[?25l\x1b[0m\x1b[2J";
  }
  int termRow = 0;  // where the terminal's cursor is after the last glyph, 0 when unknown
  int termCol = 0;
  int pen = -1;  // attribute the terminal draws with, -1 when unknown
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      Cell cell = model.at(r, c);
      Cell& shown = shown_[r - 1][c - 1];
      if (!full && shown == cell) {
        continue;
      }
      if (out.empty()) {
        out += "\x1b[?25l";  // no cursor flicker while drawing
      }
      if (termRow != r || termCol != c) {
        AppendMove(out, r, c);
      }
      if (pen != cell.attr) {
        out += Sgr(cell.attr);
        pen = cell.attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      shown = cell;
      termRow = r;
      // Auto-wrap is off, so the cursor stays on the last column.
      termCol = c < ScreenModel::kCols ? c + 1 : 0;
    }
  }
  valid_ = true;

  const int row = std::clamp(model.row(), 1, ScreenModel::kRows);
  const int col = std::clamp(model.col(), 1, ScreenModel::kCols);
  const bool visible = model.cursorVisible();
  if (out.empty() && row == cursorRow_ && col == cursorCol_ && visible == cursorVisible_) {
    return out;
  }
  if (row != termRow || col != termCol) {
    AppendMove(out, row, col);
  }
  out += visible ? "\x1b[?25h" : "\x1b[?25l";
  cursorRow_ = row;
  cursorCol_ = col;
  cursorVisible_ = visible;
  return out;
}

}  // namespace lintel::platform
