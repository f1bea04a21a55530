#pragma once

// The local screen's model as it was first written: every glyph, scroll and sequence handled
// byte by byte, rows copied on each scroll. Slow and plain: a reference the real model is
// checked against (tests and the fuzz target).

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/screen_model.h"

namespace testing_support {

using lintel::platform::Cell;

class ReferenceScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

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

  Cell at(int row, int col) const;
  void Put(int row, int col, Cell cell);
  /// The characters of a row, columns `from` to `to`, as bytes.
  std::string Text(int row, int from = 1, int to = kCols) const;

  /// Bumped at every change, so a presenter can tell when to redraw.

 private:
  void PutGlyph(std::uint8_t ch);
  void LineFeed();
  void ScrollUp();
  void RawControl(std::uint8_t ch);
  void RawSequence(char final);
  void RawSgr();

  std::array<std::array<Cell, kCols>, kRows> cells_;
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

namespace reference_screen_detail {

// ANSI colour index to PC colour number (ANSI 1 red is PC 4, ANSI 4 blue is PC 1).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace reference_screen_detail

using namespace reference_screen_detail;

inline void ReferenceScreen::SetColor(int fg, int bg) {
  const bool blink = (fg & 16) != 0;
  attr_ = static_cast<std::uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}

inline void ReferenceScreen::Locate(int row, int col) {
  row_ = Clamp(row, 1, kRows);
  col_ = Clamp(col, 1, kCols);
  ++revision_;
}

inline void ReferenceScreen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  ++revision_;
}

inline void ReferenceScreen::SetWindow(int top, int bottom) {
  top_ = Clamp(top, 1, kRows);
  bottom_ = Clamp(bottom, top_, kRows);
}

inline void ReferenceScreen::PutGlyph(std::uint8_t ch) {
  if (col_ > kCols) {
    // Deferred wrap: only a character written past column 80 moves to the next row.
    col_ = 1;
    LineFeed();
  }
  cells_[row_ - 1][col_ - 1] = Cell{ch, attr_};
  ++col_;
  ++revision_;
}

inline void ReferenceScreen::Print(std::string_view bytes) {
  for (unsigned char c : bytes) {
    PutGlyph(c);
  }
}

inline void ReferenceScreen::LineFeed() {
  if (row_ == bottom_) {
    ScrollUp();
  } else if (row_ < kRows) {
    ++row_;
  }
}

inline void ReferenceScreen::ScrollUp() {
  for (int r = top_; r < bottom_; ++r) {
    cells_[r - 1] = cells_[r];
  }
  cells_[bottom_ - 1].fill(Cell{' ', static_cast<std::uint8_t>(attr_ & 0x70)});
  ++revision_;
}

inline void ReferenceScreen::NewLine() {
  col_ = 1;
  LineFeed();
  ++revision_;
}

inline void ReferenceScreen::Clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(attr_ & 0x7F)};
  for (int r = top_; r <= bottom_; ++r) {
    cells_[r - 1].fill(blank);
  }
  row_ = top_;
  col_ = 1;
  ++revision_;
}

inline Cell ReferenceScreen::at(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return Cell{};
  }
  return cells_[row - 1][col - 1];
}

inline void ReferenceScreen::Put(int row, int col, Cell cell) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return;
  }
  cells_[row - 1][col - 1] = cell;
  ++revision_;
}

inline std::string ReferenceScreen::Text(int row, int from, int to) const {
  std::string out;
  if (row < 1 || row > kRows) {
    return out;
  }
  for (int c = std::max(from, 1); c <= std::min(to, kCols); ++c) {
    out.push_back(static_cast<char>(cells_[row - 1][c - 1].ch));
  }
  return out;
}

// --- The console-driver path ---

inline void ReferenceScreen::WriteRaw(std::string_view bytes) {
  for (unsigned char c : bytes) {
    switch (rawState_) {
      case RawState::Text:
        if (c == 27) {
          rawState_ = RawState::Escape;
        } else {
          RawControl(c);
        }
        break;
      case RawState::Escape:
        if (c == '[') {
          rawState_ = RawState::Csi;
          rawParams_.clear();
        } else {
          rawState_ = RawState::Text;  // not a sequence the driver knows: dropped
        }
        break;
      case RawState::Csi:
        if ((c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?') {
          rawParams_.push_back(static_cast<char>(c));
        } else if (c == 'M' && rawParams_.empty()) {
          rawState_ = RawState::Music;
        } else {
          rawState_ = RawState::Text;
          RawSequence(static_cast<char>(c));
        }
        break;
      case RawState::Music:
        if (c == 14) {
          rawState_ = RawState::Text;
        }
        break;
    }
  }
}

inline void ReferenceScreen::RawControl(std::uint8_t ch) {
  switch (ch) {
    case 0:
    case 7:  // bell: not shown
      return;
    case 8:  // BS
      col_ = std::max(1, std::min(col_, kCols) - 1);
      return;
    case 9: {  // TAB to the next multiple of 8
      const int next = std::min(kCols, ((col_ - 1) / 8 + 1) * 8 + 1);
      while (col_ < next) {
        PutGlyph(' ');
      }
      return;
    }
    case 10:  // LF
      LineFeed();
      return;
    case 13:  // CR
      col_ = 1;
      return;
    default:
      PutGlyph(ch);
  }
}

namespace reference_screen_detail {

// Calls `each` with every parameter of a sequence, in order: its number, or -1 when it is
// empty or no number. A leading '=' or '?' is skipped; what follows the digits is ignored.
template <typename Each>
void ForEachParam(std::string_view text, Each&& each) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == '=' || text[i] == '?')) {
      ++i;
    }
    long long v = 0;
    bool digits = false;
    bool tooLarge = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      v = v * 10 + (text[i] - '0');
      if (v > INT_MAX) {
        tooLarge = true;
        v = 0;
      }
    }
    while (i < text.size() && text[i] != ';') {
      ++i;
    }
    each(digits && !tooLarge ? static_cast<int>(v) : -1);
    if (i >= text.size()) {
      return;
    }
    ++i;  // past the ';'
  }
}

// The first two parameters, all that the cursor and erase sequences use.
struct LeadingParams {
  int p[2] = {-1, -1};
};

inline LeadingParams Leading(std::string_view text) {
  LeadingParams out;
  std::size_t n = 0;
  ForEachParam(text, [&](int v) {
    if (n < 2) {
      out.p[n] = v;
    }
    ++n;
  });
  return out;
}

inline int Arg(const LeadingParams& p, std::size_t i, int fallback) {
  return p.p[i] >= 0 ? p.p[i] : fallback;
}

}  // namespace reference_screen_detail

using namespace reference_screen_detail;

inline void ReferenceScreen::RawSequence(char final) {
  if (final == 'm') {
    RawSgr();
    ++revision_;
    return;
  }
  const LeadingParams p = Leading(rawParams_);
  switch (final) {
    case 'H':  // CUP
    case 'f':  // HVP
      row_ = Clamp(Arg(p, 0, 1) == 0 ? 1 : Arg(p, 0, 1), 1, kRows);
      col_ = Clamp(Arg(p, 1, 1) == 0 ? 1 : Arg(p, 1, 1), 1, kCols);
      break;
    case 'A':  // CUU
      row_ = Clamp(row_ - std::max(1, Arg(p, 0, 1)), 1, kRows);
      break;
    case 'B':  // CUD
      row_ = Clamp(row_ + std::max(1, Arg(p, 0, 1)), 1, kRows);
      break;
    case 'C':  // CUF
      col_ = Clamp(col_ + std::max(1, Arg(p, 0, 1)), 1, kCols);
      break;
    case 'D':  // CUB
      col_ = Clamp(std::min(col_, kCols) - std::max(1, Arg(p, 0, 1)), 1, kCols);
      break;
    case 's':  // SCP
      savedRow_ = row_;
      savedCol_ = std::min(col_, kCols);
      break;
    case 'u':  // RCP
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    case 'J': {  // ED; 2J also homes, as the DOS driver did
      const int mode = Arg(p, 0, 0);
      const Cell blank{' ', static_cast<std::uint8_t>(attr_ & 0x7F)};
      if (mode == 2) {
        for (auto& r : cells_) {
          r.fill(blank);
        }
        row_ = 1;
        col_ = 1;
      } else if (mode == 0) {
        for (int c = std::min(col_, kCols); c <= kCols; ++c) {
          cells_[row_ - 1][c - 1] = blank;
        }
        for (int r = row_ + 1; r <= kRows; ++r) {
          cells_[r - 1].fill(blank);
        }
      } else if (mode == 1) {
        for (int r = 1; r < row_; ++r) {
          cells_[r - 1].fill(blank);
        }
        for (int c = 1; c <= std::min(col_, kCols); ++c) {
          cells_[row_ - 1][c - 1] = blank;
        }
      }
      break;
    }
    case 'K': {  // EL
      const int mode = Arg(p, 0, 0);
      const Cell blank{' ', static_cast<std::uint8_t>(attr_ & 0x7F)};
      const int from = mode == 0 ? std::min(col_, kCols) : 1;
      const int to = mode == 1 ? std::min(col_, kCols) : kCols;
      for (int c = from; c <= to; ++c) {
        cells_[row_ - 1][c - 1] = blank;
      }
      break;
    }
    default:
      break;  // other sequences are consumed without effect
  }
  ++revision_;
}

inline void ReferenceScreen::RawSgr() {
  int fg = attr_ & 15;
  int bg = (attr_ >> 4) & 7;
  bool blink = (attr_ & 0x80) != 0;
  ForEachParam(rawParams_, [&](int v) {
    if (v < 0) {
      v = 0;
    }
    if (v == 0) {
      fg = 7;
      bg = 0;
      blink = false;
    } else if (v == 1) {
      fg |= 8;
    } else if (v == 22) {
      fg &= 7;
    } else if (v == 5 || v == 6) {
      blink = true;
    } else if (v == 25) {
      blink = false;
    } else if (v == 7) {
      const int f = fg & 7;
      fg = (fg & 8) | bg;
      bg = f;
    } else if (v >= 30 && v <= 37) {
      fg = (fg & 8) | kAnsiToPc[v - 30];
    } else if (v == 39) {
      fg = (fg & 8) | 7;
    } else if (v >= 40 && v <= 47) {
      bg = kAnsiToPc[v - 40];
    } else if (v == 49) {
      bg = 0;
    } else if (v >= 90 && v <= 97) {
      fg = 8 | kAnsiToPc[v - 90];
    }
  });
  attr_ = static_cast<std::uint8_t>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

}  // namespace testing_support
