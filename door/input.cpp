// GetKeyInput and the prompts built on it. Caller bytes and local keys feed one input line in
// one loop; a pass that finds nothing blocks until the next input or the next due watchdog.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "door/door.h"
#include "dropfiles/numbers.h"

namespace lintel {

using platform::LocalKey;

namespace {

constexpr double kDay = 86400;
// A wait ends this much after the moment it waits for, so that the next pass sees that moment
// as passed and no pass ever waits for nothing.
constexpr double kSlack = 0.001;

// The idle windows in which the port is re-initialised, bounds included.
constexpr double kFirstWindow[] = {50, 55};
constexpr double kSecondWindow[] = {110, 115};

/// Seconds from `earlier` to `now`, both times of day, counting across midnight.
double SecondsSince(double now, double earlier) {
  // A time kept as a float (LastKeyTime) can round up past the clock; only a real midnight
  // wrap goes back by more than a second.
  if (now >= earlier - 1.0) {
    return std::max(0.0, now - earlier);
  }
  return now + kDay - earlier;
}

bool InWindow(double idle, const double (&window)[2]) {
  return idle >= window[0] && idle <= window[1];
}

enum class Source { Caller, Local };
enum class Outcome { Continue, Done };

struct InputCall {
  int maxLength = 0;
  int fg = 0;
  int bg = 0;
};

// The time of day in the precision of LastKeyTime. Idle times compare two values rounded
// alike: an unrounded now can lie just below a LastKeyTime rounded up, which would count as a
// whole day gone by.
float TimeOfDay(Door& door) {
  return static_cast<float>(door.Now().secondsSinceMidnight);
}

Outcome EndLine(Door& door) {
  if (door.state.NoNewlineNext == 1) {
    door.state.NoNewlineNext = 0;
  } else {
    door.NewLines(1);
  }
  return Outcome::Done;
}

void Backspace(Door& door) {
  Session& s = door.session;
  if (s.InputLine.empty()) {
    return;
  }
  const auto col = static_cast<std::int16_t>(std::max(1, s.CurCol - 1));
  if (s.LocalDisplay == -1) {
    platform::ScreenModel& screen = door.local();
    screen.Locate(s.CurRow, col);
    screen.Print(" ");
    screen.Locate(s.CurRow, col);
  }
  if (s.LocalMode == 0) {
    door.ComSendString("\b \b");
  }
  s.InputLine.pop_back();
  s.CurCol = col;
}

// Echo's work, while the caller's output is held.
Outcome EchoHeld(Door& door, std::uint8_t c, Source from, const InputCall& call) {
  Session& s = door.session;
  door.state.RawNext = 1;
  const char ch = static_cast<char>(c);
  door.ShowText(std::string_view(&ch, 1), call.fg, call.bg, 0, 0, 0, 0, 0, 0, 0);
  s.InputLine += static_cast<char>(c);

  if (s.CurCol >= 80) {
    const std::size_t blank = s.InputLine.rfind(' ');
    if (blank != std::string::npos) {
      const std::string tail = s.InputLine.substr(blank + 1);
      const int n = static_cast<int>(tail.size());
      s.CurCol = static_cast<std::int16_t>(s.CurCol - n);
      // The sysop's own typing is wiped in the local input colour.
      const bool local = from == Source::Local;
      door.state.RawNext = 1;
      door.ShowText(std::string(tail.size(), ' '), local ? 11 : call.fg, local ? 0 : call.bg, 0, 0,
                    s.CurRow, s.CurCol, 0, 0, 0);
      door.NewLines(1);
      door.state.RawNext = 1;
      door.ShowText(tail, call.fg, call.bg, 0, 0, s.CurRow, s.CurCol, 0, 0, 0);
      return Outcome::Done;
    }
  }
  if (call.maxLength > 0 && s.InputLine.size() >= static_cast<std::size_t>(call.maxLength)) {
    return EndLine(door);
  }
  return Outcome::Continue;
}

// Echoes a character to both screens, appends it, and wraps the last word at column 80. The
// echo and what follows it without a wait (the line end that completes a one-key prompt, a
// wrapped word) reach the caller in one send.
Outcome Echo(Door& door, std::uint8_t c, Source from, const InputCall& call) {
  const Door::OutputHold hold(door);
  const Outcome outcome = EchoHeld(door, c, from, call);
  door.ReleaseOutput();
  return outcome;
}

Outcome CallerByte(Door& door, std::uint8_t b, const InputCall& call) {
  // Most terminals send DEL for their Backspace key.
  if (b == 8 || b == 127) {
    Backspace(door);
    return Outcome::Continue;
  }
  if (b == 13) {
    return EndLine(door);
  }
  if (b >= 31 && b < 127) {
    door.session.LastKeyTime = TimeOfDay(door);
    return Echo(door, b, Source::Caller, call);
  }
  return Outcome::Continue;
}

// Arrows, PgUp, PgDn, Ins, Del and Home: the sysop's adjustments, or words for the program.
Outcome ExtendedKey(Door& door, std::uint8_t scanCode) {
  Session& s = door.session;
  const std::int16_t arrows = door.state.ArrowKeysToProgram;
  auto adjustTime = [&](int minutes) {
    door.AdjustTime(minutes);
    door.UpdateStatusBar();
  };
  auto adjustLevel = [&](int levels) {
    door.AdjustLevel(levels);
    door.UpdateStatusBar();
  };
  auto arrow = [&](const char* word, auto adjust) {
    if (arrows != 0) {
      s.InputLine = word;
      return EndLine(door);
    }
    adjust();
    return Outcome::Continue;
  };
  namespace scan = platform::scan;
  switch (scanCode) {
    case scan::kUp:
      return arrow("UP", [&] { adjustTime(-5); });
    case scan::kDown:
      return arrow("DOWN", [&] { adjustTime(5); });
    case scan::kLeft:
      return arrow("LEFT", [&] { adjustLevel(-1); });
    case scan::kRight:
      return arrow("RIGHT", [&] { adjustLevel(1); });
    case scan::kPgUp:
    case scan::kPgDn:
    case scan::kIns:
    case scan::kDel:
      if (arrows == 1) {
        if (scanCode == scan::kPgUp || scanCode == scan::kPgDn) {
          adjustTime(scanCode == scan::kPgUp ? -5 : 5);
        } else {
          adjustLevel(scanCode == scan::kIns ? 1 : -1);
        }
      }
      return Outcome::Continue;
    case scan::kHome:
      door.ShowStatusHelp();
      return Outcome::Continue;
    default:
      return Outcome::Continue;
  }
}

Outcome LocalKeyIn(Door& door, const LocalKey& key, const InputCall& call) {
  if (key.kind == LocalKey::Kind::Extended) {
    return ExtendedKey(door, key.code);
  }
  if (key.kind != LocalKey::Kind::Char) {
    return Outcome::Continue;
  }
  const std::uint8_t c = key.code;
  if (c == 27) {
    if (door.state.ChatActive == 1) {
      door.session.InputLine = door.session.EscChar;
      return Outcome::Done;
    }
    return Outcome::Continue;
  }
  if (c == 8) {
    Backspace(door);
    return Outcome::Continue;
  }
  if (c == 13) {
    return EndLine(door);
  }
  if (c >= 31 && c <= 127) {
    return Echo(door, c, Source::Local, call);
  }
  return Outcome::Continue;
}

bool ReinitialisesPort(const Session& s) {
  return s.LocalMode == 0 && s.Stream == StreamKind::None;
}

// Blocks until the next caller byte or local key, or until the next moment a watchdog of the
// loop is due: the idle time-out, an idle window, the call's time-out, the 30-second check.
void WaitForInput(Door& door, double start, float timeoutSeconds) {
  const Session& s = door.session;
  const double now = door.Now().secondsSinceMidnight;
  const double idle = SecondsSince(static_cast<float>(now), s.LastKeyTime);  // as TimeOfDay
  double wait = s.IdleLimit - idle;
  if (ReinitialisesPort(s)) {
    for (const auto& window : {kFirstWindow, kSecondWindow}) {
      if (idle < window[0]) {
        wait = std::min(wait, window[0] - idle);
        break;
      }
    }
  }
  if (timeoutSeconds != 0) {
    wait = std::min(wait, std::fabs(timeoutSeconds) - SecondsSince(now, start));
  }
  const FrameworkState& st = door.state;
  if (st.timeCheckArmed && !st.timeCheckRunning && !st.ending) {
    wait = std::min(wait, st.nextTimeCheck - door.platform().clock().Monotonic());
  }
  const bool line = s.LocalMode == 0 && st.portOpen;
  door.BlockFor(std::max(0.0, wait) + kSlack,
                line ? platform::WakeOn::KeysAndLine : platform::WakeOn::Keys);
}

}  // namespace

void Door::GetKeyInput(int maxLength, float timeoutSeconds, int fg, int bg) {
  Session& s = session;
  s.InputLine.clear();
  double start = Now().secondsSinceMidnight;
  s.LastKeyTime = static_cast<float>(start);
  std::uint32_t takeovers = state.takeovers;
  const InputCall call{maxLength, fg, bg};

  for (;;) {
    if (s.LocalMode == 0 && ComCarrierLost() != 0) {
      CarrierLossEnding();
    }
    CheckIdle(s.LastKeyTime);

    bool found = false;
    if (s.LocalMode == 0 && ComDataWaiting() != 0) {
      found = true;
      const auto byte = static_cast<std::uint8_t>(ComReadByte());
      // Judged by when the byte came, not when it is read: a key typed well after an ESC
      // while the door was busy is still a key.
      const double came = platform().line().LastArrival();
      if (state.callerSequences.Typed(byte, came >= 0 ? came : platform().clock().Monotonic()) &&
          CallerByte(*this, byte, call) == Outcome::Done) {
        return;
      }
    }
    if (std::optional<LocalKey> key = NextLocalKey()) {
      found = true;
      s.LastKeyTime = TimeOfDay(*this);
      if (LocalKeyIn(*this, *key, call) == Outcome::Done) {
        return;
      }
    }

    // A chat or shell that ran meanwhile does not count against the call's time-out.
    if (state.takeovers != takeovers) {
      takeovers = state.takeovers;
      start = Now().secondsSinceMidnight;
    }
    if (timeoutSeconds != 0 &&
        SecondsSince(Now().secondsSinceMidnight, start) > std::fabs(timeoutSeconds)) {
      s.InputLine = "-1";
      return;
    }
    if (!found) {
      WaitForInput(*this, start, timeoutSeconds);
    }
  }
}

void Door::PressEnter() {
  Session& s = session;
  NewLines(1);
  const std::int16_t row = s.CurRow;
  const std::int16_t col = s.CurCol;
  if (s.AnsiMode == -1) {
    ShowText(std::string(27, ' ') + "Press <}ENTER}> to Continue", 12, 0, 1, 0, 23, 1, 0, 0, 0);
  } else {
    ShowText(std::string(27, ' ') + "Press <ENTER> to Continue", 15, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  state.NoNewlineNext = 1;
  GetKeyInput(1, 0, 10, 0);
  if (s.AnsiMode == -1) {
    ShowText(std::string(55, ' '), 12, 0, 0, 0, 23, 1, 0, 0, 0);
    s.CurRow = row;
    s.CurCol = col;
  }
}

void Door::PressEnterOrExit() {
  Session& s = session;
  NewLines(1);
  const std::int16_t row = s.CurRow;
  const std::int16_t col = s.CurCol;
  if (s.AnsiMode == -1) {
    ShowText(std::string(20, ' ') + "Press <}ENTER}> to Continue or", 12, 0, 1, 0, 23, 1, 0, 0, 0);
    ShowText("<}E}> to Exit", 12, 0, 1, 0, 0, 0, 0, 0, 0);
  } else {
    ShowText(std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit", 15, 0, 0, 0, 0, 0,
             1, 0, 0);
  }
  state.NoNewlineNext = 1;
  GetKeyInput(1, 0, 10, 0);
  if (s.AnsiMode == -1) {
    ShowText(std::string(65, ' '), 12, 0, 0, 0, 23, 0, 0, 1, 0);
    s.CurRow = row;
    s.CurCol = col;
  }
}

void Door::CheckIdle(float lastKey) {
  Session& s = session;
  const double idle = SecondsSince(TimeOfDay(*this), lastKey);
  if (s.IdleLimit < 60) {
    s.IdleLimit = 300;
  }
  if (idle > s.IdleLimit) {
    NewLines(2);
    ShowText("Keyboard timeout after" + NumberToText(static_cast<std::int64_t>(s.IdleLimit / 60)) +
                 "." + std::to_string(s.IdleLimit % 60 * 100 / 60) + " minutes . . .",
             12, 0, 0, 1, 0, 0, 1, 1, 0);
    TickWait(3);
    EndDoor("Y", SessionEnd::KeyboardTimeout);
  }
  if (!InWindow(idle, kFirstWindow) && !InWindow(idle, kSecondWindow)) {
    return;
  }
  if (s.LocalMode != 0) {
    return;  // a local session never touches the port
  }
  if (s.Stream != StreamKind::None) {
    // A stream handed over by the BBS cannot be re-opened; only its carrier is looked at.
    if (ComCarrierLost() != 0) {
      CarrierLossEnding();
    }
    return;
  }
  state.carrierEventOn = false;
  ComClose();
  TickWait(2);
  ComOpen(s.ComPort, s.ComIrq, 8, 0, 0, 2);
  if (ComCarrierLost() != 0) {
    CarrierLossEnding();
  }
  state.carrierEventArmed = true;
  state.carrierEventOn = true;
  s.LocalMode = 0;
}

}  // namespace lintel
