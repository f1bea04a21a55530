#include "term/screen_model.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace lintel::platform {

namespace {

// ANSI colour index to PC colour number (ANSI 1 red is PC 4, ANSI 4 blue is PC 1).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(v, hi));
}

// The bytes the raw path acts on rather than shows: NUL, BEL, BS, TAB, LF, CR and ESC.
constexpr std::uint32_t kRawControls =
    1u << 0 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 13 | 1u << 27;

bool IsRawGlyph(unsigned char c) {
  return c >= 32 || ((kRawControls >> c) & 1u) == 0;
}

}  // namespace

ScreenModel::ScreenModel() {
  for (std::size_t r = 0; r < order_.size(); ++r) {
    order_[r] = static_cast<std::uint8_t>(r);
  }
}

void ScreenModel::SetColor(int fg, int bg) {
  const bool blink = (fg & 16) != 0;
  attr_ = static_cast<std::uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}

void ScreenModel::Locate(int row, int col) {
  row_ = Clamp(row, 1, kRows);
  col_ = Clamp(col, 1, kCols);
  ++revision_;
}

void ScreenModel::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  ++revision_;
}

void ScreenModel::SetWindow(int top, int bottom) {
  top_ = Clamp(top, 1, kRows);
  bottom_ = Clamp(bottom, top_, kRows);
}

void ScreenModel::PutGlyph(std::uint8_t ch) {
  if (col_ > kCols) {
    // Deferred wrap: only a character written past column 80 moves to the next row.
    col_ = 1;
    LineFeed();
  }
  Cells(row_)[col_ - 1] = Cell{ch, attr_};
  ++col_;
  ++revision_;
}

// Writes the run of glyphs at `p` row by row; returns where it stopped.
const unsigned char* ScreenModel::PutGlyphs(const unsigned char* p, const unsigned char* end) {
  // The attribute is read once: the cell stores are bytes, which the compiler must otherwise
  // assume change it.
  const std::uint8_t attr = attr_;
  while (p < end && IsRawGlyph(*p)) {
    if (col_ > kCols) {
      col_ = 1;
      LineFeed();
    }
    const unsigned char* stop = p + std::min<std::ptrdiff_t>(kCols - col_ + 1, end - p);
    const unsigned char* const from = p;
    Cell* cell = Cells(row_).data() + (col_ - 1);
    for (; p < stop && IsRawGlyph(*p); ++p) {
      *cell++ = Cell{*p, attr};
    }
    col_ += static_cast<int>(p - from);
  }
  ++revision_;
  return p;
}

void ScreenModel::Print(std::string_view bytes) {
  for (unsigned char c : bytes) {
    PutGlyph(c);
  }
}

void ScreenModel::LineFeed() {
  if (row_ == bottom_) {
    ScrollUp();
  } else if (row_ < kRows) {
    ++row_;
  }
}

void ScreenModel::ScrollUp() {
  std::rotate(order_.begin() + top_ - 1, order_.begin() + top_, order_.begin() + bottom_);
  Cells(bottom_).fill(Cell{' ', static_cast<std::uint8_t>(attr_ & 0x70)});
  ++revision_;
}

void ScreenModel::NewLine() {
  col_ = 1;
  LineFeed();
  ++revision_;
}

void ScreenModel::Clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(attr_ & 0x7F)};
  for (int r = top_; r <= bottom_; ++r) {
    Cells(r).fill(blank);
  }
  row_ = top_;
  col_ = 1;
  ++revision_;
}

Cell ScreenModel::at(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return Cell{};
  }
  return line(row)[col - 1];
}

void ScreenModel::Put(int row, int col, Cell cell) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    return;
  }
  Cells(row)[col - 1] = cell;
  ++revision_;
}

std::string ScreenModel::Text(int row, int from, int to) const {
  std::string out;
  if (row < 1 || row > kRows) {
    return out;
  }
  for (int c = std::max(from, 1); c <= std::min(to, kCols); ++c) {
    out.push_back(static_cast<char>(line(row)[c - 1].ch));
  }
  return out;
}

// --- The console-driver path ---

void ScreenModel::WriteRaw(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  while (p < end) {
    if (rawState_ == RawState::Text && IsRawGlyph(*p)) {
      p = PutGlyphs(p, end);
      continue;
    }
    if (rawState_ == RawState::Text && *p == 27) {
      if (const unsigned char* next = Sequence(p, end); next != p) {
        p = next;
        continue;
      }
    }
    const unsigned char c = *p++;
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
          RawSequence(static_cast<char>(c), rawParams_);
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

void ScreenModel::RawControl(std::uint8_t ch) {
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

namespace {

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

LeadingParams Leading(std::string_view text) {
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

int Arg(const LeadingParams& p, std::size_t i, int fallback) {
  return p.p[i] >= 0 ? p.p[i] : fallback;
}

}  // namespace

// A control sequence that lies whole in the bytes at `p` (an ESC), acted on where it lies;
// returns the byte after it, or `p` when the sequence goes on past `end` or is a music string,
// which the byte-by-byte path then takes.
const unsigned char* ScreenModel::Sequence(const unsigned char* p, const unsigned char* end) {
  if (end - p < 3 || p[1] != '[') {
    return p;
  }
  const unsigned char* q = p + 2;
  while (q < end && ((*q >= '0' && *q <= '9') || *q == ';' || *q == '=' || *q == '?')) {
    ++q;
  }
  if (q == end || (*q == 'M' && q == p + 2)) {
    return p;
  }
  RawSequence(static_cast<char>(*q), std::string_view(reinterpret_cast<const char*>(p + 2),
                                                      static_cast<std::size_t>(q - p - 2)));
  return q + 1;
}

void ScreenModel::RawSequence(char final, std::string_view params) {
  if (final == 'm') {
    RawSgr(params);
    ++revision_;
    return;
  }
  const LeadingParams p = Leading(params);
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
          Cells(row_)[c - 1] = blank;
        }
        for (int r = row_ + 1; r <= kRows; ++r) {
          Cells(r).fill(blank);
        }
      } else if (mode == 1) {
        for (int r = 1; r < row_; ++r) {
          Cells(r).fill(blank);
        }
        for (int c = 1; c <= std::min(col_, kCols); ++c) {
          Cells(row_)[c - 1] = blank;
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
        Cells(row_)[c - 1] = blank;
      }
      break;
    }
    default:
      break;  // other sequences are consumed without effect
  }
  ++revision_;
}

void ScreenModel::RawSgr(std::string_view params) {
  int fg = attr_ & 15;
  int bg = (attr_ >> 4) & 7;
  bool blink = (attr_ & 0x80) != 0;
  const auto apply = [&](int v) {
    switch (v) {
      case 0:
        fg = 7;
        bg = 0;
        blink = false;
        return;
      case 1:
        fg |= 8;
        return;
      case 22:
        fg &= 7;
        return;
      case 5:
      case 6:
        blink = true;
        return;
      case 25:
        blink = false;
        return;
      case 7: {
        const int f = fg & 7;
        fg = (fg & 8) | bg;
        bg = f;
        return;
      }
      case 39:
        fg = (fg & 8) | 7;
        return;
      case 49:
        bg = 0;
        return;
      default:
        if (v >= 30 && v <= 37) {
          fg = (fg & 8) | kAnsiToPc[v - 30];
        } else if (v >= 40 && v <= 47) {
          bg = kAnsiToPc[v - 40];
        } else if (v >= 90 && v <= 97) {
          fg = 8 | kAnsiToPc[v - 90];
        }
    }
  };
  // The parameters as ForEachParam reads them; an empty or unreadable one counts as 0.
  const std::size_t n = params.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && (params[i] == '=' || params[i] == '?')) {
      ++i;
    }
    long long v = 0;
    for (; i < n && params[i] >= '0' && params[i] <= '9'; ++i) {
      v = v * 10 + (params[i] - '0');
      if (v > INT_MAX) {
        v = -1;  // too large: read as empty, and no more digits count
        for (; i < n && params[i] >= '0' && params[i] <= '9'; ++i) {
        }
        break;
      }
    }
    while (i < n && params[i] != ';') {
      ++i;
    }
    apply(v < 0 ? 0 : static_cast<int>(v));
    if (i >= n) {
      break;
    }
    ++i;
  }
  attr_ = static_cast<std::uint8_t>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

}  // namespace lintel::platform
