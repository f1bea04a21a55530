// The sysop's side of the platform as the door sees it: the local console and keyboard joined
// with a node-console watcher, and the session's report for the node console and the recording.

#include <unistd.h>

#include <algorithm>

#include "platform/linux/linux_parts.h"
#include "platform/linux/node_console/pty_shell.h"

namespace lintel::platform {

void SysopConsole::Present() {
  if (!local_.Headless()) {
    const double now = clock_.Monotonic();
    if (lastFrame_ >= 0 && now - lastFrame_ < kFrameSeconds) {
      held_ = true;
    } else {
      Draw(now);
    }
  }
  server_.Present();
}

void SysopConsole::Draw(double now) {
  held_ = false;
  lastFrame_ = now;
  local_.Present();
}

double SysopConsole::FrameDue() {
  if (!held_) {
    return -1;
  }
  return std::max(0.0, lastFrame_ + kFrameSeconds - clock_.Monotonic());
}

void SysopConsole::DrawDue() {
  // A wait timed to the frame may end a hair before it: within a millisecond counts as due.
  constexpr double kEarly = 0.001;
  if (held_) {
    const double now = clock_.Monotonic();
    if (now - lastFrame_ >= kFrameSeconds - kEarly) {
      Draw(now);
    }
  }
}

void SysopConsole::Beep() {
  local_.Beep();
  if (server_.Attached()) {
    server_.Beep();
  }
}

std::optional<LocalKey> SysopKeyboard::Poll() {
  if (std::optional<LocalKey> key = local_.Poll()) {
    server_.NoteLocalKey();
    return key;
  }
  return server_.NextKey();
}

Status SysopProcess::Shell() {
  if (server_.Attached() && server_.LastKeyFromWatcher()) {
    return server_.Shell(LoginShellPath());
  }
  return local_.ShellServing(&server_);
}

void LinuxPlatform::Report(const NodeReport& report) {
  if (checking_) {
    return;  // a check creates no run directory, no socket and no recording
  }
  // Each once, when it first comes: the reports come at every change of the status rows.
  const bool knewError = !server_.error().empty();
  server_.Report(report);
  if (!knewError && !server_.error().empty()) {
    notices_.push_back("no node console: " + server_.error());
  }
  recorder_.Report(report, clock_.Now(), clock_.Monotonic());  // its notices: TakeNotices
}

}  // namespace lintel::platform
