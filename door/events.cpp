// The handlers that take over the session: sysop chat, the shell, the 30-second time check and
// the ending on carrier loss. Chat and shell return to the code they interrupted.

#include <csignal>
#include <cstdio>
#include <string>

#include "door/door.h"

namespace lintel {

namespace {

constexpr int kMinutesPerDay = 1440;

std::string HoursMinutes(const platform::LocalTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
  return text;
}

int MinuteOfDay(const platform::LocalTime& t) {
  return t.hour * 60 + t.minute;
}

}  // namespace

void Door::Chat() {
  Session& s = session;
  // The input the chat interrupted gets its own line back afterwards.
  const std::string interrupted = s.InputLine;
  s.LastKeyTime = static_cast<float>(Now().secondsSinceMidnight);
  state.f10Enabled = false;
  ClearScreen();

  const platform::LocalTime began = Now();
  ShowText("Sysop CHAT active at " + HoursMinutes(began), 15, 0, 0, 0, 0, 0, 1, 0, 0);
  state.ChatActive = 1;
  const platform::NodeReport::Phase before = state.phase;
  ReportNode(platform::NodeReport::Phase::Chat);
  s.CurRow = 3;
  s.CurCol = 1;

  // Both sides type into the shared screen until the sysop's ESC. A prompt's one-shot line
  // handling is kept for the prompt, so that every chat line ends on ENTER.
  const std::int16_t noNewline = state.NoNewlineNext;
  state.NoNewlineNext = 0;
  s.InputLine.clear();
  for (;;) {
    if (s.LocalDisplay == -1) {
      local().Locate(s.CurRow, s.CurCol);
    }
    if (s.InputLine == s.EscChar) {
      break;
    }
    GetKeyInput(0, 0, 10, 0);
  }

  // F10 stays off when the sysop switched the local display off during the chat.
  state.f10Enabled = s.LocalDisplay != 0;
  s.LastKeyTime = static_cast<float>(Now().secondsSinceMidnight);
  CheckIdle(s.LastKeyTime);
  NewLines(2);
  const platform::LocalTime ended = Now();
  ShowText("Sysop CHAT ended at " + HoursMinutes(ended), 15, 0, 0, 0, 0, 0, 1, 0, 0);

  // The chat's minutes go back to the caller.
  int minutes = MinuteOfDay(ended) - MinuteOfDay(began);
  if (minutes < 0) {
    minutes += kMinutesPerDay;
  }
  AdjustTime(-minutes);
  UpdateStatusBar();

  state.ChatActive = 0;
  ReportNode(before);
  state.NoNewlineNext = noNewline;
  s.InputLine = interrupted;
  ++state.takeovers;
}

void Door::DosShell() {
  Session& s = session;
  NewLines(1);
  ShowText("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0);
  NewLines(1);

  // The local console belongs to the shell until the sysop leaves it; the caller's line stays
  // open and untouched meanwhile.
  platform::ScreenModel& screen = local();
  screen.SetWindow(1, 25);
  screen.SetColor(7, 0);
  screen.Clear();
  Redraw();
  const platform::NodeReport::Phase before = state.phase;
  ReportNode(platform::NodeReport::Phase::Shell);
  const platform::Status shell = platform().process().Shell();
  ReportNode(before);
  screen.Clear();
  if (!shell) {
    HandleFrameworkError(shell.code(), 0);
  }

  s.LastKeyTime = static_cast<float>(Now().secondsSinceMidnight);
  ClearScreen();
  NewLines(2);
  ShowText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0);
  NewLines(1);
  ShowText("Press ENTER to continue", 11, 0, 0, 0, 0, 0, 1, 1, 0);
  ++state.takeovers;
}

void Door::TimeCheck() {
  Session& s = session;
  UpdateStatusBar();
  if (s.MinutesLeft < 2) {
    NewLines(1);
    ShowText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0);
    EndDoor("Y", SessionEnd::TimeExpired);
  }
  if (s.LocalDisplay == -1) {
    local().Locate(s.CurRow, s.CurCol);
  }
  Present();
}

std::string Door::EndSignalName() const {
  switch (state.endSignal) {
    case 0:
      return {};
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(state.endSignal);
  }
}

void Door::CarrierLossEnding() {
  Session& s = session;
  // Nothing may interrupt the ending, least of all a second report of the same loss.
  state.ending = true;
  state.carrierEventOn = false;
  // A line the board's signal took down is that signal's doing, whichever was seen first.
  state.endSignal = platform().HangupSignal();
  if (s.LocalDisplay == -1) {
    ClearScreen();
    platform::ScreenModel& screen = local();
    screen.SetColor(12, 0);
    screen.Locate(10, 20);
    screen.Print(state.endSignal != 0 ? "Ended by " + EndSignalName() + " ..."
                                      : "Carrier lost ...");
    screen.SetColor(11, 0);
    screen.Print(" Loading " + s.BbsName);
    screen.NewLine();
    Present();
  }
  EndDoor("N", state.endSignal != 0 ? SessionEnd::Signal : SessionEnd::CarrierLost);
}

}  // namespace lintel
