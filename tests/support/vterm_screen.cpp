/*
 * Runs terminal output through libvterm and exposes the resulting screen for inspection. Feed
 * converts the bytes to UTF-8 if needed and hands them to the emulator, which calls back into the
 * object for the bell, cursor visibility, the alternate screen and its own replies. Rows and
 * columns are 1-based here and 0-based in libvterm, so they are shifted at each crossing.
 */
#include "support/vterm_screen.h"

#include "term/cp437.h"

namespace testing_support {
namespace {

// A cell holds a base character and any combining marks, ended by 0 unless the array is full, so
// both limits are needed.
std::string Utf8(const uint32_t* chars) {
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i] != 0; ++i) {
    lintel::platform::AppendUtf8(out, chars[i]);
  }
  return out;
}

// Gives the palette index, or -1 for a default or RGB colour: red set by SGR 31 gives 1.
int ColorIndex(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return -1;
  }
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

}  // namespace

VtermScreen::VtermScreen(int rows, int cols, Encoding encoding)
    : vt_(vterm_new(rows, cols)), encoding_(encoding), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy. Registered before the reset so that
  // properties set by it reach OnSetTermProp.
  static const VTermScreenCallbacks kCallbacks = {
      nullptr, nullptr, nullptr, &VtermScreen::OnSetTermProp, &VtermScreen::OnBell,
      nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  std::string converted;
  if (encoding_ == Encoding::Cp437) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      // ASCII, including ESC, passes unchanged, so control sequences survive; 0xC4 becomes U+2500,
      // three bytes in UTF-8.
      if (b < 0x80) {
        converted += c;
      } else {
        lintel::platform::AppendUtf8(converted, lintel::platform::Cp437ToUnicode(b));
      }
    }
    bytes = converted;
  }
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::Text(int row) const {
  std::string out;
  // Length in bytes up to the last non-blank glyph: trailing blanks are cut, inner ones stay.
  std::size_t keep = 0;
  for (int col = 1; col <= cols_; ++col) {
    std::string glyph = Cell(row, col).text;
    out += glyph.empty() ? " " : glyph;
    if (!glyph.empty() && glyph != " ") {
      keep = out.size();
    }
  }
  out.resize(keep);
  return out;
}

VtermScreen::CellInfo VtermScreen::Cell(int row, int col) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, col - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  CellInfo info;
  info.text = Utf8(cell.chars);
  info.fg = ColorIndex(cell.fg);
  info.bg = ColorIndex(cell.bg);
  info.bold = cell.attrs.bold != 0;
  info.blink = cell.attrs.blink != 0;
  info.reverse = cell.attrs.reverse != 0;
  return info;
}

int VtermScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string VtermScreen::TakeReplies() {
  std::string out;
  // The swap empties the store, so each reply is handed out once.
  out.swap(replies_);
  return out;
}

int VtermScreen::PcColor(int ansiIndex) {
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansiIndex < 0) {
    return ansiIndex;
  }
  // Bit 3 is brightness and is kept: 9 (bright red) gives 8 | 4 = 12.
  return (ansiIndex & 8) | kPc[ansiIndex & 7];
}

int VtermScreen::OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursorVisible_ = val->boolean != 0;
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    self->altScreen_ = val->boolean != 0;
  }
  return 1;
}

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

void VtermScreen::OnOutput(const char* s, std::size_t len, void* user) {
  // Appends, since several replies may arrive before TakeReplies is called.
  static_cast<VtermScreen*>(user)->replies_.append(s, len);
}

}  // namespace testing_support
