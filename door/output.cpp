#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "term/decimal.h"

namespace lintel {

namespace {

// PC foreground colour to the start of an ANSI SGR sequence (after ESC).
constexpr const char* kForeground[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
// PC background colour to the end of the sequence.
constexpr const char* kBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

struct Marker {
  char ch;
  int colour;
  int darkColour;  // when "*" stands before the first marker
};
constexpr Marker kMarkers[] = {
    {'@', 11, 3}, {'^', 12, 4}, {'|', 13, 5}, {'~', 9, 1}, {'`', 10, 2}, {'{', 14, 6}, {'}', 15, 7},
};

// ESC and the start of an SGR sequence for a foreground colour; blink replaces the intensity
// digit.
void AppendPrefix(std::string& out, std::string_view esc, int fg, bool blink) {
  out += esc;
  const std::size_t at = out.size();
  out += kForeground[fg];
  if (blink) {
    out[at + 1] = '5';
  }
}

}  // namespace

void Door::ShowText(std::string_view textIn, int fg, int bg, int blink, int beep, int row, int col,
                    int newline, int centre, int textCase) {
  // Taken before the events run: a chat or shell started from here writes with its own
  // ShowText calls, which must neither see nor consume the caller's one-shot.
  const bool raw = state.RawNext != 0;
  state.RawNext = 0;
  Pump();
  Session& s = session;
  // Most calls show their text as given. A case change needs a copy, and so does text that
  // lies in the held output, which this call adds to.
  const std::string& held = state.heldOutput;
  const bool inHeld = std::less_equal<>{}(held.data(), textIn.data()) &&
                      std::less<>{}(textIn.data(), held.data() + held.size());
  std::string converted;
  std::string_view text = textIn;
  if (textCase == 1 || textCase == -1 || inHeld) {
    converted.assign(textIn);
    for (char& c : converted) {
      if (textCase == 1 && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 32);
      } else if (textCase == -1 && c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c + 32);
      }
    }
    text = converted;
  }

  if (row != 0) {
    s.CurRow = static_cast<std::int16_t>(row);
  }
  if (col != 0) {
    s.CurCol = static_cast<std::int16_t>(col);
  }
  const int length = static_cast<int>(text.size());
  if (centre == 1) {
    s.CurCol = static_cast<std::int16_t>(std::max(0, 80 - length) / 2);
  }

  if (fg < 0 || fg > 15) {
    fg = 15;
  }
  if (bg < 0 || bg > 7) {
    bg = 0;
  }
  if (s.AnsiColor == 0) {
    fg = 15;
    bg = 0;
  }
  const bool blinking = blink != 0;
  const std::string_view suffix = kBackground[bg];

  // The first marker character that occurs twice pairs; nothing else is processed.
  bool paired = false;
  int highlight = 0;
  std::string_view before, middle, after;
  if (!raw) {
    for (const Marker& m : kMarkers) {
      const std::size_t p1 = text.find(m.ch);
      if (p1 == std::string_view::npos) {
        continue;
      }
      const std::size_t p2 = text.find(m.ch, p1 + 1);
      if (p2 == std::string_view::npos) {
        continue;
      }
      const bool star = p1 > 0 && text[p1 - 1] == '*';
      paired = true;
      highlight = star ? m.darkColour : m.colour;
      before = text.substr(0, star ? p1 - 1 : p1);
      middle = text.substr(p1 + 1, p2 - p1 - 1);
      after = text.substr(p2 + 1);
      break;
    }
  }

  s.CurRow = static_cast<std::int16_t>(std::clamp<int>(s.CurRow, 1, 23));
  s.CurCol = static_cast<std::int16_t>(std::clamp<int>(s.CurCol, 1, 80));

  const std::string_view esc = s.EscChar;
  // Held output (an echo) is built where it is kept, with no copy of its own; any other is
  // built here and sent.
  const bool building = s.LocalMode == 0 && state.portOpen && state.holdingOutput;
  std::string own;
  std::string& out = building ? state.heldOutput : own;
  if (!building) {
    out.reserve(text.size() + 64);
  }
  if (s.AnsiMode == -1) {
    out += esc;
    out += '[';
    platform::AppendNumber(out, s.CurRow);
    out += ';';
    platform::AppendNumber(out, s.CurCol);
    out += 'f';
  }
  if (s.AnsiMode == -1 && s.AnsiColor == -1) {
    if (paired) {
      if (!before.empty()) {
        AppendPrefix(out, esc, fg, false);
        out += suffix;
        out += before;
      }
      AppendPrefix(out, esc, highlight, blinking);
      out += suffix;
      out += middle;
      out += esc;
      out += "[0m";
      AppendPrefix(out, esc, fg, false);
      out += suffix;
      out += after;
    } else {
      AppendPrefix(out, esc, fg, blinking);
      out += suffix;
      out += text;
    }
  } else if (paired) {
    out += before;
    out += middle;
    out += after;
  } else {
    out += text;
  }
  if (beep != 0) {
    out += '\a';
  }

  if (s.LocalMode == 0 && !building) {
    ComSendString(out);
  }
  if (s.LocalDisplay == -1) {
    platform::ScreenModel& screen = local();
    const int localFg = fg + (blinking && !paired ? 16 : 0);
    if (paired) {
      screen.SetColor(fg, bg);
      screen.Locate(s.CurRow, s.CurCol);
      screen.Print(before);
      screen.SetColor(highlight + (blinking ? 16 : 0), bg);
      screen.Print(middle);
      screen.SetColor(fg, bg);
      screen.Print(after);
    } else {
      screen.SetColor(localFg, bg);
      screen.Locate(s.CurRow, s.CurCol);
      screen.Print(text);
    }
  }

  if (newline != 0) {
    NewLines(1);
  } else {
    s.CurCol = static_cast<std::int16_t>(std::min(80, s.CurCol + length));
  }
  if (blinking && s.LocalMode == 0 && s.AnsiMode == -1) {
    ComSendString(std::string(esc) + "[0m");
  }
  local().SetColor(15, 0);
  state.RawNext = 0;
  Present();
}

void Door::NewLines(int count) {
  Pump();
  Session& s = session;
  for (int i = 0; i < count; ++i) {
    if (s.LocalMode == 0) {
      ComSendString(s.LineEnd);
    }
    if (s.LocalDisplay == -1) {
      local().NewLine();
    }
    ++s.CurRow;
    if (s.CurRow > 23) {
      s.CurRow = 23;
      if (s.LocalMode == 0) {
        ComSendString(s.LineEnd);
      }
    }
    s.CurCol = 1;
  }
  Present();
}

void Door::ClearScreen() {
  ClearCallerScreen();
  ClearLocalScreen();
  Present();
}

void Door::ClearCallerScreen() {
  Pump();
  Session& s = session;
  s.CurRow = 1;
  s.CurCol = 1;
  if (s.LocalMode == 0) {
    ComSendString(s.AnsiMode == -1 ? s.ClearSequence : std::string("\f"));
  }
}

void Door::ClearLocalScreen() {
  Session& s = session;
  if (s.LocalDisplay == -1) {
    platform::ScreenModel& screen = local();
    screen.SetWindow(1, 25);
    screen.SetColor(7, 0);
    screen.Clear();
    screen.SetColor(0, 7);
    for (int r : {24, 25}) {
      screen.Locate(r, 1);
      screen.Print(std::string(80, ' '));
    }
    screen.SetColor(7, 0);
    screen.SetWindow(1, 23);
    screen.Locate(1, 1);
    screen.SetCursorVisible(true);
    UpdateStatusBar();
  }
}

}  // namespace lintel
