#include "term/console_renderer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "term/cp437.h"
#include "term/decimal.h"

namespace lintel::platform {
namespace {

// PC colour order (blue first) to ANSI order (red first).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendMove(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

void AppendSgr(std::string& out, std::uint8_t attr) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  out += "\x1b[0;";
  AppendNumber(out, (fg < 8 ? 30 : 90) + kAnsiColor[fg & 7]);
  out += ';';
  AppendNumber(out, 40 + kAnsiColor[bg]);
  if ((attr & 0x80) != 0) {
    out += ";5";
  }
  out += 'm';
}

// Cells have no padding, so rows compare as memory: most updates change one row of 25.
static_assert(std::has_unique_object_representations_v<Cell>);
bool SameRow(const ScreenModel::Line& a, const ScreenModel::Line& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

std::string ConsoleRenderer::Sgr(std::uint8_t attr) {
  std::string out;
  AppendSgr(out, attr);
  return out;
}

std::string ConsoleRenderer::Update(const ScreenModel& model, Size size) {
  constexpr int kStatusRows = 2;
  constexpr int kBodyRows = ScreenModel::kRows - kStatusRows;
  size.rows = std::max(size.rows, 1);
  size.cols = std::max(size.cols, 1);
  const bool shortTerminal = size.rows < ScreenModel::kRows;
  // The caller's rows come first where they fit: the status rows take what is left below them
  // (row 24 before row 25). A terminal too short for them keeps both status rows on its last
  // rows and shows as much of the caller's as fits, following the cursor.
  const bool callersFit = size.rows >= kBodyRows;
  const int statusShown = callersFit ? std::min(size.rows - kBodyRows, kStatusRows) : kStatusRows;
  const int bodyShown = callersFit ? kBodyRows : std::max(size.rows - kStatusRows, 0);
  int offset = 0;
  if (bodyShown < kBodyRows) {
    offset = std::clamp(offset_, 0, kBodyRows - bodyShown);
    const int cursor = model.row();
    if (cursor <= kBodyRows && bodyShown > 0) {
      offset = std::clamp(offset, cursor - bodyShown, cursor - 1);
    }
  }
  // The terminal row that shows model row r, 0 when it is not shown.
  auto termRowOf = [&](int r) {
    if (!shortTerminal) {
      return r;
    }
    if (r > kBodyRows) {
      if (callersFit) {
        return r - kBodyRows <= statusShown ? r : 0;
      }
      const int t = size.rows - (ScreenModel::kRows - r);
      return t >= 1 ? t : 0;
    }
    return r > offset && r <= offset + bodyShown ? r - offset : 0;
  };
  const int lastCol = std::min(size.cols, ScreenModel::kCols);

  std::string out;
  const bool full = !valid_ || size != size_ || offset != offset_;
  size_ = size;
  offset_ = offset;
  if (full) {
    out += "\x1b[?25l\x1b[0m\x1b[2J";
  }
  int termRow = 0;  // where the terminal's cursor is after the last glyph, 0 when unknown
  int termCol = 0;
  int pen = -1;  // attribute the terminal draws with, -1 when unknown
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    const ScreenModel::Line& cells = model.line(r);
    if (!full && SameRow(shown_[r - 1], cells)) {
      continue;
    }
    const int t = termRowOf(r);
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      const Cell cell = cells[c - 1];
      Cell& shown = shown_[r - 1][c - 1];
      if (!full && shown == cell) {
        continue;
      }
      shown = cell;
      if (t == 0 || c > lastCol) {
        continue;
      }
      if (out.empty()) {
        out += "\x1b[?25l";  // no cursor flicker while drawing
      }
      if (termRow != t || termCol != c) {
        AppendMove(out, t, c);
      }
      if (pen != cell.attr) {
        AppendSgr(out, cell.attr);
        pen = cell.attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      termRow = t;
      // Auto-wrap is off, so the cursor stays on the last column.
      termCol = c < lastCol ? c + 1 : 0;
    }
  }
  valid_ = true;

  const int modelRow = std::clamp(model.row(), 1, ScreenModel::kRows);
  const int row = std::clamp(termRowOf(modelRow), 1, std::min(size.rows, ScreenModel::kRows));
  const int col = std::clamp(model.col(), 1, lastCol);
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
