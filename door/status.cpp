// The sysop status bar on local rows 24 and 25, its key summary, and the sysop key events.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "door/door.h"

namespace lintel {

namespace {

using platform::ScreenModel;
using platform::SysopKey;

constexpr std::uint8_t kBarAttr = 0x70;   // black on light grey
constexpr std::uint8_t kNodeAttr = 0x4E;  // yellow on red
constexpr std::uint8_t kFlagAttr = 0xF0;  // black on light grey, blinking

constexpr const char* kKeyLine =
    "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";

// Writes cells directly, clipped at column 80: the status rows must never wrap or scroll.
// Returns the column after the text.
int PutText(ScreenModel& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (unsigned char ch : text) {
    if (col >= 1 && col <= ScreenModel::kCols) {
      screen.Put(row, col, platform::Cell{ch, attr});
    }
    ++col;
  }
  return col;
}

void BlankStatusRows(ScreenModel& screen) {
  for (int row : {24, 25}) {
    PutText(screen, row, 1, std::string(ScreenModel::kCols, ' '), kBarAttr);
  }
}

// The node number takes at least two columns.
std::string NodeText(int node) {
  std::string text = std::to_string(node);
  if (node < 10) {
    text += ' ';
  }
  return text;
}

std::string RightAligned(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) {
    text.insert(0, width - text.size(), ' ');
  }
  return text;
}

// Digits with thousands separated by commas.
std::string Grouped(std::int32_t value) {
  std::string digits = std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return value < 0 ? "-" + digits : digits;
}

// "##,###", "#,###", "###", "##" by size (digits right-aligned in the picture); a single digit
// with a blank on either side.
std::string TimesOnText(std::int32_t timesOn) {
  if (timesOn >= 10000) {
    const std::string t = Grouped(timesOn);
    return t.size() < 6 ? std::string(6 - t.size(), ' ') + t : t;
  }
  if (timesOn >= 10) {
    return Grouped(timesOn);  // fills its picture exactly
  }
  return " " + std::to_string(timesOn) + " ";
}

std::string TwoDigits(int value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

bool PcboardFamily(DropFormat format) {
  return format == DropFormat::PcboardSys || format == DropFormat::UsersSys;
}

// Marks a sysop key's handler as running for as long as it runs, however it leaves.
class KeyRunning {
 public:
  explicit KeyRunning(bool& flag) : flag_(flag) { flag_ = true; }
  KeyRunning(const KeyRunning&) = delete;
  KeyRunning& operator=(const KeyRunning&) = delete;
  ~KeyRunning() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

void Door::ComputeTimeFields() {
  Session& s = session;
  const platform::LocalTime now = Now();
  int nowMinute = now.hour * 60 + now.minute;
  if (nowMinute < s.StartMinute) {
    nowMinute += 1440;
  }
  s.NowMinute = static_cast<std::int16_t>(nowMinute);
  s.MinutesElapsed = static_cast<std::int16_t>(nowMinute - s.StartMinute);
  // Minutes since the logon as the door started, plus the minutes in the door. A logon up to
  // an hour after the door's start is the board's clock running ahead, not a call a day long:
  // it counts from the start. So the count is never below the minutes in the door nor above
  // the call's length.
  int before = (s.StartMinute - s.LoginMinute) % 1440;
  if (before < 0) {
    before += 1440;
  }
  if (before > 1440 - 60) {
    before = 0;
  }
  s.MinutesUsed = static_cast<std::int16_t>(before + s.MinutesElapsed);
  const std::int64_t left = std::int64_t{s.MinutesAtEntry} - s.TimeAdjust - s.MinutesElapsed;
  s.MinutesLeft = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(left, 0, std::numeric_limits<std::int32_t>::max()));
  s.TimeFieldsComputed = true;
}

void Door::AdjustTime(int minutes) {
  Session& s = session;
  ComputeTimeFields();
  std::int64_t adjust = std::int64_t{s.TimeAdjust} + minutes;
  if (minutes < 0) {
    // Time given stops where the minutes left reach the 16-bit limit, and takes none from a
    // caller who has more.
    const std::int64_t limit = std::int64_t{s.MinutesAtEntry} - s.MinutesElapsed - kMaxMinutesLeft;
    adjust = std::max(adjust, std::min<std::int64_t>(s.TimeAdjust, limit));
  }
  s.TimeAdjust = static_cast<std::int16_t>(std::clamp<std::int64_t>(
      adjust, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

void Door::AdjustLevel(int levels) {
  Session& s = session;
  // USERS.SYS takes the level back in a 16-bit word; the other formats as a number.
  const bool word = s.DropFormat == DropFormat::UsersSys;
  const std::int64_t low =
      word ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int32_t>::min();
  const std::int64_t high =
      word ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int32_t>::max();
  s.SecurityLevel = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{s.SecurityLevel} + levels, low, high));
}

void Door::UpdateStatusBar() {
  ComputeTimeFields();
  Session& s = session;
  ScreenModel& screen = local();
  const int savedTop = screen.windowTop();
  const int savedBottom = screen.windowBottom();
  if (s.LocalDisplay == -1) {
    // Cells are put directly, so the session cursor (a pending wrap included) stays as it is.
    screen.SetWindow(1, 25);
    state.HelpShown = 0;
    // Always painted on blank rows, so a value that got shorter leaves no stale digits.
    BlankStatusRows(screen);

    int col = PutText(screen, 24, 1, NodeText(s.NodeNumber), kNodeAttr);
    std::string who = "(" + s.BaudText;
    if (s.LocalMode == 0 && s.ErrorCorrected != 0) {
      who += "E";
    }
    who += ") " + s.UserName;
    col = PutText(screen, 24, col, who, kBarAttr);
    const std::string title = s.DoorName + s.DoorVersion;
    int titleCol = 79 - static_cast<int>(title.size());
    titleCol = titleCol >= 0 ? titleCol / 2 : (titleCol - 1) / 2;
    if (titleCol < col) {
      titleCol = col + 2;
    }
    PutText(screen, 24, titleCol, title, kBarAttr);
    PutText(screen, 24, 71, RightAligned(s.MinutesUsed, 3), kBarAttr);
    if (PcboardFamily(s.DropFormat)) {
      PutText(screen, 24, 74, s.SysopFlag, kFlagAttr);
    }
    PutText(screen, 24, 75, s.LoginTimeText, kBarAttr);

    PutText(screen, 25, 1, s.AnsiMode == -1 ? "G" : "A", kBarAttr);
    PutText(screen, 25, 3, "(" + s.LastDateOn + ")  ", kBarAttr);
    // The number in "Sec(...)" is one no part of the door sets.
    PutText(screen, 25, 15, "Sec(0)=" + std::to_string(s.SecurityLevel), kBarAttr);
    PutText(screen, 25, 27,
            "Times On=" + TimesOnText(s.TimesOn) + "  Up:Dn=" + std::to_string(s.Uploads) + ":" +
                std::to_string(s.Downloads),
            kBarAttr);
    PutText(screen, 25, 60, "HOME=Help", kBarAttr);
    PutText(screen, 25, 71, RightAligned(s.MinutesLeft, 3), kBarAttr);
    const int minuteOfDay = s.NowMinute % 1440;
    PutText(screen, 25, 75, TwoDigits(minuteOfDay / 60) + ":" + TwoDigits(minuteOfDay % 60),
            kBarAttr);
  }
  screen.SetWindow(savedTop, savedBottom);
  screen.SetColor(7, 0);
  ReportNode();
  Present();
}

void Door::ShowStatusHelp() {
  Session& s = session;
  ScreenModel& screen = local();
  if (state.HelpShown == 0) {
    state.HelpShown = 1;
    if (s.LocalDisplay != -1) {
      return;
    }
    screen.SetWindow(1, 25);
    BlankStatusRows(screen);
    int col = PutText(screen, 24, 1, NodeText(s.NodeNumber), kNodeAttr);
    std::string keys;
    if (PcboardFamily(s.DropFormat)) {
      keys =
          "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
          "\x1b = Level-";
    } else {
      keys =
          " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
          "\x1b = Subtract Level ";
    }
    PutText(screen, 24, col, keys, kBarAttr);
    PutText(screen, 25, 1, kKeyLine, kBarAttr);
    const auto yesNo = [](std::int16_t flag) { return flag == -1 ? "Y" : "N"; };
    PutText(screen, 25, 12, yesNo(s.PrinterFlag), kBarAttr);
    PutText(screen, 25, 24, yesNo(s.PageFlag), kBarAttr);
    PutText(screen, 25, 47, yesNo(s.AlarmFlag), kBarAttr);
    screen.SetWindow(1, 23);
    screen.SetColor(7, 0);
    if (screen.row() > 23) {
      screen.Locate(23, screen.col());
    }
    screen.SetCursorVisible(true);
    Present();
  } else if (state.HelpShown == 1) {
    state.HelpShown = 0;
    if (s.LocalDisplay != -1) {
      return;
    }
    BlankStatusRows(screen);
    screen.SetWindow(1, 23);
    UpdateStatusBar();
  }
}

void Door::OnSysopKey(SysopKey key) {
  Session& s = session;
  bool& running = state.keyRunning[static_cast<std::size_t>(key)];
  if (running) {
    return;  // its own handler is still running: the press is dropped
  }
  const KeyRunning mark(running);
  const auto toggle = [this](std::int16_t& flag) {
    flag = flag == -1 ? 0 : -1;
    state.HelpShown = 0;
    ShowStatusHelp();
  };
  const auto sysopFlag = [this, &s](const char* value) {
    if (!PcboardFamily(s.DropFormat)) {
      return;
    }
    s.SysopFlag = s.SysopFlag == value ? " " : value;
    if (s.LocalDisplay == -1) {
      UpdateStatusBar();
    }
  };
  ScreenModel& screen = local();
  switch (key) {
    case SysopKey::F3:
      toggle(s.PrinterFlag);
      break;
    case SysopKey::F4:
      toggle(s.PageFlag);
      break;
    case SysopKey::F7:
      toggle(s.AlarmFlag);
      break;
    case SysopKey::F5:
      DosShell();
      break;
    case SysopKey::F8:
      EndDoor("Y", SessionEnd::SysopEnded);
    case SysopKey::F9:
      if (s.LocalDisplay != 0) {
        s.LocalDisplay = 0;
        state.f10Enabled = false;
        screen.SetWindow(1, 25);
        screen.SetColor(7, 0);
        screen.Clear();
        screen.Locate(1, 1);
        screen.SetCursorVisible(false);
        Present();
      } else {
        state.f10Enabled = true;
        s.LocalDisplay = -1;
        BlankStatusRows(screen);
        screen.SetWindow(1, 23);
        screen.Locate(1, 1);
        screen.SetCursorVisible(true);
        UpdateStatusBar();
      }
      break;
    case SysopKey::F10:
      if (state.f10Enabled && s.LocalDisplay == -1) {
        Chat();
      }
      break;
    case SysopKey::AltX:
      sysopFlag("X");
      break;
    case SysopKey::AltN:
      sysopFlag("N");
      break;
  }
}

}  // namespace lintel
