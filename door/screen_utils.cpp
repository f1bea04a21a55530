// Display files, the top-ten bulletin, the ANSI probe, boxes, lines and ANSI music.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "door/door.h"
#include "dropfiles/numbers.h"

namespace lintel {

namespace {

// Plain-file lines per page before the continue-or-exit prompt.
constexpr int kPageLines = 21;

constexpr const char* kTopTenPrompt =
    "                Would you like to see the Top Ten List? [Y/n] > ";
constexpr const char* kNoTopTen = "Sorry, couldn't find the Top Ten List!";
// Colours of the 14 top-ten lines.
constexpr int kTopTenColors[14] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};

// Joins the lines of the first `size` bytes (a line ends at LF, a CR before the LF goes with
// it) at the end of those bytes, in place; returns where the joined text starts. The room the
// line breaks leave is in front of it.
std::size_t JoinLinesAtEnd(char* bytes, std::size_t size) {
  std::size_t read = size;
  std::size_t write = size;
  bool beforeBreak = false;
  for (;;) {
    const void* found = memrchr(bytes, '\n', read);
    const std::size_t from = found != nullptr ? static_cast<const char*>(found) - bytes + 1 : 0;
    std::size_t to = read;
    if (beforeBreak && to > from && bytes[to - 1] == '\r') {
      --to;
    }
    write -= to - from;
    std::memmove(bytes + write, bytes + from, to - from);
    if (found == nullptr) {
      return write;
    }
    read = from - 1;
    beforeBreak = true;
  }
}

// Code page 437 frame characters of one box style.
struct BoxChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
  std::uint8_t titleLeft, titleRight;
};

BoxChars BoxStyle(int style) {
  switch (style) {
    case 1:
      return {218, 191, 192, 217, 179, 196, 180, 195};
    case 2:
      return {201, 187, 200, 188, 186, 205, 181, 198};
    case 3:
      return {214, 183, 211, 189, 186, 196, 180, 195};
    case 4:
      return {213, 184, 212, 190, 179, 205, 181, 198};
    default:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// A line's own character and its end caps (0: no cap).
struct LineChars {
  std::uint8_t line, first, last;
};

LineChars LineStyle(bool vertical, int joinStyle, int lineStyle) {
  if (joinStyle == 0) {
    if (lineStyle == 2) {
      return vertical ? LineChars{186, 0, 0} : LineChars{205, 0, 0};
    }
    return vertical ? LineChars{179, 0, 0} : LineChars{196, 0, 0};
  }
  if (joinStyle == 1 && lineStyle == 2) {
    return vertical ? LineChars{186, 210, 208} : LineChars{205, 198, 181};
  }
  if (joinStyle == 2 && lineStyle == 1) {
    return vertical ? LineChars{179, 209, 207} : LineChars{196, 199, 182};
  }
  if (joinStyle == 2 && lineStyle == 2) {
    return vertical ? LineChars{186, 203, 202} : LineChars{205, 204, 185};
  }
  return vertical ? LineChars{179, 194, 193} : LineChars{196, 195, 180};
}

// The character a line leaves where it passes `under`, a character already on the screen.
std::uint8_t Crossing(bool vertical, bool doubleLine, std::uint8_t under, std::uint8_t line) {
  if (vertical) {
    if (under == 205) {
      return doubleLine ? 206 : 216;
    }
    if (under == 196) {
      return doubleLine ? 215 : 197;
    }
  } else {
    if (under == 186) {
      return doubleLine ? 206 : 215;
    }
    if (under == 179) {
      return doubleLine ? 216 : 197;
    }
  }
  return line;
}

std::string Repeat(std::uint8_t ch, int count) {
  return std::string(static_cast<std::size_t>(std::max(0, count)), static_cast<char>(ch));
}

}  // namespace

void Door::ShowFile(std::string_view fileNameIn, int pauseAtEnd) {
  Session& s = session;
  const std::string fileName = Trim(fileNameIn);
  if (fileName.empty() || !files().Exists(fileName)) {
    NewLines(1);
    ShowText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    TickWait(2);
    return;
  }
  const OutputHold hold(*this);
  std::string bytes = Check(files().ReadAll(fileName));
  const std::string_view text = platform::Files::TextPart(bytes);
  std::size_t start = 0;
  const bool ansi = !text.empty() &&
                    platform::Files::NextLine(text, start).find('\x1b') != std::string_view::npos;

  if (ansi) {
    // Sent whole, its lines joined without their breaks: paging would cut escape sequences
    // apart. Joined in place, so the file's bytes are the only copy.
    const std::size_t textEnd = text.size();
    std::size_t first = JoinLinesAtEnd(bytes.data(), textEnd);
    bytes.resize(textEnd);
    bytes += '\0';
    // The caller's copy goes out first, the clearing before it; the sysop's screen is cleared
    // and mirrors the file after.
    ClearCallerScreen();
    Pump();
    if (s.LocalMode == 0) {
      // One send: the held clearing goes in front of the file, in the room the line breaks
      // left where there is enough.
      const std::string cleared = TakeHeldOutput();
      if (cleared.size() <= first) {
        cleared.copy(bytes.data() + first - cleared.size(), cleared.size());
      } else {
        bytes.replace(0, first, cleared);
        first = cleared.size();
      }
      ComSendString(std::string_view(bytes).substr(first - cleared.size()));
    }
    ReleaseOutput();
    ClearLocalScreen();
    if (s.LocalDisplay == -1) {
      local().WriteRaw(std::string_view(bytes).substr(first, bytes.size() - 1 - first));
      local().WriteRaw(s.LineEnd);
    }
    Present();
  } else {
    ClearScreen();
    ReleaseOutput();
    int pageLine = 1;
    std::string out;
    for (start = 0; start < text.size();) {
      const std::string_view line = platform::Files::NextLine(text, start);
      Pump();
      if (s.LocalDisplay == -1) {
        local().Print(line);
        local().NewLine();
        Present();
      }
      if (s.LocalMode == 0) {
        out.assign(line);
        out += '\0';
        ComSendString(out);
        ComSendString(s.LineEnd);
      }
      ++s.CurRow;
      s.CurCol = 1;
      if (++pageLine == kPageLines + 1) {
        PressEnterOrExit();
        if (Upper(s.InputLine) == "E") {
          break;
        }
        pageLine = 1;
        ClearScreen();
      }
    }
  }
  if (pauseAtEnd == 1) {
    PressEnter();
  }
}

void Door::ShowTopTen(std::string_view askFirst) {
  Session& s = session;
  ClearScreen();
  if (Upper(askFirst) == "Y") {
    ShowText(kTopTenPrompt, 14, 0, 0, 0, 11, 1, 0, 0, 0);
    GetKeyInput(1, 0, 10, 0);
    if (Upper(s.InputLine) == "N") {
      return;
    }
  }
  const auto sorry = [this] {
    NewLines(2);
    ShowText(kNoTopTen, 12, 0, 0, 1, 0, 0, 1, 1, 0);
    PressEnter();
  };
  // The bulletin program names the current list in the pointer file; one shorter than
  // 10 bytes is a leftover and goes.
  const std::string pointer = Trim(s.ProgramId) + ".BUL";
  if (!files().Exists(pointer)) {
    sorry();
    return;
  }
  if (Check(files().Length(pointer)) < 10) {
    Check(files().Remove(pointer));
    sorry();
    return;
  }
  const std::vector<std::string> pointerLines = Check(files().ReadLines(pointer));
  const std::string listName = pointerLines.empty() ? std::string() : Trim(pointerLines.front());
  if (listName.empty() || !files().Exists(listName)) {
    sorry();
    return;
  }
  // An empty list is as good as none.
  const std::vector<std::string> list = Check(files().ReadLines(listName));
  if (list.empty()) {
    sorry();
    return;
  }
  ClearScreen();
  const std::size_t shown = std::min<std::size_t>(list.size(), std::size(kTopTenColors));
  for (std::size_t i = 0; i < shown; ++i) {
    ShowText(list[i], kTopTenColors[i], 0, 0, 0, 0, 0, 1, 0, 0);
  }
  PressEnter();
}

void Door::DetectAnsi() {
  Session& s = session;
  if (s.LocalMode != 0) {
    s.AnsiMode = -1;
    return;
  }
  ComFlushInput();
  ComSendString(s.EscChar + "[6n");
  TickWait(2);
  // A terminal answers ESC [ row ; col R; the "[" is enough.
  while (ComDataWaiting() != 0) {
    if (ComReadByte() == '[') {
      s.AnsiMode = -1;
      ComFlushInput();
      return;
    }
  }
}

void Door::DrawBox(int top, int left, int bottom, int right, int style, int fg, int bg, int fillFg,
                   int fillBg, int fillChar, int shadow, std::string_view title) {
  const BoxChars c = BoxStyle(style);
  const int width = right - left - 1;
  const bool filling = fillFg != 0 || fillBg != 0;

  // Re-writes what is on the local screen in the shadow colour: bright colours darken, all
  // else turns dark grey. Rows 24 and 25 belong to the status bar and get none.
  const auto castShadow = [this](int row, int from, int to) {
    if (row > 23) {
      return;
    }
    std::string chars;
    int shade = 8;
    for (int col = std::max(1, from); col <= std::min(to, 80); ++col) {
      const platform::Cell cell = local().at(row, col);
      chars += static_cast<char>(cell.ch);
      shade = (cell.attr & 15) - 8;
      if (shade < 1) {
        shade = 8;
      }
    }
    if (!chars.empty()) {
      state.RawNext = 1;
      ShowText(chars, shade, 0, 0, 0, row, std::max(1, from), 0, 0, 0);
    }
  };

  if (title.empty()) {
    ShowText(Repeat(c.topLeft, 1) + Repeat(c.horizontal, width) + Repeat(c.topRight, 1), fg, bg, 0,
             0, top, left, 0, 0, 0);
  } else {
    const std::string t =
        Repeat(c.titleLeft, 1) + " " + std::string(title) + " " + Repeat(c.titleRight, 1);
    const int spare = width - static_cast<int>(t.size());
    const int pad = spare / 2;
    ShowText(Repeat(c.topLeft, 1) + Repeat(c.horizontal, pad) + t, fg, bg, 0, 0, top, left, 0, 0,
             0);
    ShowText(Repeat(c.horizontal, spare % 2 != 0 ? pad + 1 : pad) + Repeat(c.topRight, 1), fg, bg,
             0, 0, 0, 0, 0, 0, 0);
  }
  for (int row = top + 1; row <= bottom - 1; ++row) {
    ShowText(Repeat(c.vertical, 1), fg, bg, 0, 0, row, left, 0, 0, 0);
    if (filling) {
      state.RawNext = 1;  // a fill character may be a colour marker
      ShowText(Repeat(static_cast<std::uint8_t>(fillChar), width), fillFg, fillBg, 0, 0, 0, 0, 0, 0,
               0);
    }
    ShowText(Repeat(c.vertical, 1), fg, bg, 0, 0, row, right, 0, 0, 0);
    if (shadow != 0) {
      castShadow(row, right + 1, right + 2);
    }
  }
  ShowText(Repeat(c.bottomLeft, 1) + Repeat(c.horizontal, width) + Repeat(c.bottomRight, 1), fg, bg,
           0, 0, bottom, left, 0, 0, 0);
  if (shadow != 0) {
    castShadow(bottom, right + 1, right + 2);
    castShadow(bottom + 1, left + 2, left + width + 3);
  }
  if (filling && session.LocalDisplay == -1) {
    local().SetColor(fillFg, fillBg);
  }
}

void Door::DrawLine(int row, int col, int length, std::string_view direction, int joinStyle,
                    int lineStyle, int /*unused1*/, int /*unused2*/, int fg, int bg) {
  Session& s = session;
  const int savedRow = s.CurRow;
  const int savedCol = s.CurCol;
  length = std::max(length, 2);
  row = std::clamp(row, 1, 22);
  col = std::clamp(col, 1, 80);
  const std::string dir = Upper(direction);

  if (dir == "H" || dir == "V") {
    const bool vertical = dir == "V";
    if (vertical && row + length > 23) {
      length = 23 - row;
    } else if (!vertical && col + length > 80) {
      length = 80 - col;
    }
    const LineChars lc = LineStyle(vertical, joinStyle, lineStyle);
    const bool doubleLine = lc.line == 186 || lc.line == 205;
    std::string chars;
    for (int k = 0; k < length; ++k) {
      const platform::Cell under = vertical ? local().at(row + k, col) : local().at(row, col + k);
      chars += static_cast<char>(Crossing(vertical, doubleLine, under.ch, lc.line));
    }
    if (joinStyle != 0 && !chars.empty()) {
      chars.front() = static_cast<char>(lc.first);
      chars.back() = static_cast<char>(lc.last);
    }
    if (vertical) {
      for (int k = 0; k < length; ++k) {
        ShowText(chars.substr(static_cast<std::size_t>(k), 1), fg, bg, 0, 0, row + k, col, 0, 0, 0);
      }
    } else {
      ShowText(chars, fg, bg, 0, 0, row, col, 0, 0, 0);
    }
  } else {
    NewLines(1);
    ShowText("Invalid Direction! Must be H or V string variable.", 12, 0, 1, 0, 0, 0, 1, 1, 0);
  }
  ShowText("", 15, 0, 0, 0, savedRow, savedCol, 0, 0, 0);
}

void Door::PlayAnsiMusic(std::string_view tune) {
  if (session.LocalMode == 0) {
    Pump();
    ComSendString(session.EscChar + "[M" + std::string(tune) + "\x0e");
  }
}

}  // namespace lintel
