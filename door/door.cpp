#include "door/door.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace lintel {

using platform::LocalKey;

Door::Door(std::unique_ptr<platform::Platform> platform) : platform_(std::move(platform)) {
  SetTerminalConstants();
}

Door::~Door() = default;

void Door::SetTerminalConstants() {
  Session& s = session;
  s.LineEnd = "\r\n";
  s.EscChar = "\x1b";
  // The order counts: DefaultColor is built from EscChar, and ClearSequence from both.
  s.DefaultColor = s.EscChar + "[1;37;40m";
  s.ClearSequence = s.DefaultColor + s.EscChar + "[2J";
  // A zero byte, then the scan code. Built from a character list because a C string would end at
  // the zero.
  auto key = [](std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; };
  s.KeyUp = key(platform::scan::kUp);
  s.KeyDown = key(platform::scan::kDown);
  s.KeyLeft = key(platform::scan::kLeft);
  s.KeyRight = key(platform::scan::kRight);
  s.KeyPgUp = key(platform::scan::kPgUp);
  s.KeyPgDn = key(platform::scan::kPgDn);
  s.KeyIns = key(platform::scan::kIns);
  s.KeyDel = key(platform::scan::kDel);
}

void Door::Pump() {
  platform::Platform& p = *platform_;
  while (std::optional<LocalKey> key = p.keyboard().Poll()) {
    if (key->kind != LocalKey::Kind::Sysop) {
      if (state.pendingKeys.size() < FrameworkState::kTypeAhead) {
        state.pendingKeys.push_back(*key);
      }
    } else if (state.sysopKeysEnabled && !state.ending) {
      ReleaseOutput();
      OnSysopKey(key->sysop);
    }
  }
  if (state.ending) {
    return;
  }
  if (p.HangupRequested()) {
    ReleaseOutput();
    CarrierLossEnding();
  }
  if (state.carrierLostRaised && state.carrierEventOn) {
    ReleaseOutput();
    CarrierLossEnding();
  }
  if (state.timeCheckArmed && !state.timeCheckRunning) {
    const double now = p.clock().Monotonic();
    if (now >= state.nextTimeCheck) {
      while (state.nextTimeCheck <= now) {
        state.nextTimeCheck += 30;
      }
      state.timeCheckRunning = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{state.timeCheckRunning};
      ReleaseOutput();
      TimeCheck();
    }
  }
}

void Door::WaitUntil(double deadline, bool localKeyEnds) {
  platform::Platform& p = *platform_;
  for (;;) {
    // Comes before the deadline test, so even a deadline already past serves events once.
    Pump();
    if (localKeyEnds && !state.pendingKeys.empty()) {
      return;
    }
    const double now = p.clock().Monotonic();
    if (now >= deadline) {
      return;
    }
    double wait = deadline - now;
    // A time check that is running cannot run again, so it is no reason to wake.
    if (state.timeCheckArmed && !state.timeCheckRunning && !state.ending) {
      // Wakes early for a time check that falls due first; the loop then waits out the rest.
      wait = std::min(wait, std::max(0.0, state.nextTimeCheck - now));
    }
    BlockFor(wait, platform::WakeOn::Keys);
  }
}

std::optional<LocalKey> Door::NextLocalKey() {
  Pump();
  if (state.pendingKeys.empty()) {
    return std::nullopt;
  }
  LocalKey k = state.pendingKeys.front();
  state.pendingKeys.pop_front();
  return k;
}

void Door::BlockFor(double seconds, platform::WakeOn wakeOn) {
  ReleaseOutput();
  Redraw();
  platform_->Wait(seconds, wakeOn);
}

void Door::Redraw() {
  if (state.presentDue) {
    state.presentDue = false;
    platform_->console().Present();
  }
}

void Door::ReportNode(platform::NodeReport::Phase phase) {
  state.phase = phase;
  const Session& s = session;
  // Worked out here rather than by ComputeTimeFields, whose fields the drop file writers use.
  const platform::LocalTime now = Now();
  int nowMinute = now.hour * 60 + now.minute;
  if (nowMinute < s.StartMinute) {
    nowMinute += 1440;
  }
  const int elapsed = nowMinute - s.StartMinute;
  const int left = s.MinutesAtEntry - s.TimeAdjust - elapsed;
  platform::NodeReport report;
  report.node = s.NodeNumber;
  report.caller = s.UserName;
  report.minutesLeft = left < 1 ? 0 : left;
  report.minutesInDoor = elapsed;
  report.phase = phase;
  platform_->Report(report);
  LogPlatformNotices();
}

void Door::LogPlatformNotices() {
  for (std::string& notice : platform_->TakeNotices()) {
    TellOnce(std::move(notice));
  }
}

void Door::TellOnce(std::string notice) {
  if (state.checking ||
      std::find(state.told.begin(), state.told.end(), notice) != state.told.end()) {
    return;
  }
  const bool logged =
      WriteFrameworkLog("node " + std::to_string(session.NodeNumber) + ": " + notice);
  platform_->process().TellSysop(notice, !logged);
  state.told.push_back(std::move(notice));
}

void Door::LocalBeep() {
  platform_->console().Beep();
}

void Door::LocalPrintLine(std::string_view text) {
  local().Print(text);
  local().NewLine();
  Present();
}

void Door::Exit(std::string how) {
  state.ending = true;
  LogPlatformNotices();
  if (state.sessionLogged) {
    state.sessionLogged = false;
    const std::string why = state.endSignal != 0 ? " on " + EndSignalName() : "";
    (void)WriteFrameworkLog("node " + std::to_string(session.NodeNumber) + " end: " + how + why);
  }
  Redraw();
  throw DoorExit{0, std::move(how)};
}

namespace {

// The standard exceptions not named here, runtime_error among them, become an illegal function
// call.
int ErrorCodeOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return platform::err::kOutOfMemory;
  }
  if (dynamic_cast<const std::length_error*>(&e) != nullptr) {
    return platform::err::kOutOfStringSpace;
  }
  if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) {
    return platform::err::kSubscriptOutOfRange;
  }
  return platform::err::kIllegalFunctionCall;
}

}  // namespace

int RunDoor(Door& door, const std::function<void(Door&)>& body) {
  try {
    body(door);
  } catch (const DoorExit& exit) {
    return exit.exitCode;
  } catch (const std::exception& e) {
    try {
      // The body may have failed with another handler set or while ending; both are reset so the
      // error takes the framework's path with events on.
      door.state.handler = ErrorHandler::Framework;
      door.state.ending = false;
      door.RaiseError(ErrorCodeOf(e));
    } catch (const DoorExit& exit) {
      return exit.exitCode;
    } catch (...) {
      return 0;  // the error path itself failed: a door still hands back exit code 0
    }
  }
  return 0;
}

}  // namespace lintel
