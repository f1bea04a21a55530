#pragma once

// A real terminal emulator (libvterm) to check what a terminal shows for the bytes it was sent:
// the caller's terminal for what the door sends, the sysop's for what the console draws.

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

class VtermScreen {
 public:
  /// Utf8: bytes are UTF-8, as the sysop's terminal takes them. Cp437: bytes 128-255 are shown
  /// as their CP437 glyphs, as a BBS caller's terminal (SyncTERM, NetRunner) shows them.
  enum class Encoding { Utf8, Cp437 };

  explicit VtermScreen(int rows = 25, int cols = 80, Encoding encoding = Encoding::Utf8);
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;
  ~VtermScreen();

  void Feed(std::string_view bytes);

  /// The characters of a row (1-based) as UTF-8, trailing blanks removed.
  std::string Text(int row) const;

  struct CellInfo {
    std::string text;  // the glyph as UTF-8 ("" for an empty cell)
    int fg = -1;       // palette index 0-15 in ANSI order (1 red, 4 blue); -1 default colour
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };
  /// One cell, 1-based.
  CellInfo Cell(int row, int col) const;

  int cursorRow() const;  // 1-based
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  int bells() const { return bells_; }
  /// What the terminal answered (cursor position reports and the like), taken out.
  std::string TakeReplies();

  /// The PC colour (1 blue, 4 red) of an ANSI palette index, keeping brightness.
  static int PcColor(int ansiIndex);

 private:
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* s, std::size_t len, void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  Encoding encoding_;
  int cols_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  std::string replies_;
};

}  // namespace testing_support
