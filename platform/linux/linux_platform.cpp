#include "platform/linux/linux_platform.h"

#include <poll.h>
#include <time.h>

#include <cmath>

#include "platform/linux/linux_parts.h"
#include "platform/test_today.h"

namespace lintel::platform {
namespace {

// A serial carrier drop wakes no poll, so a wait for the line looks at it this often.
constexpr double kCarrierLookSeconds = 1.0;

ConsoleMode ModeFor(const LinuxOptions& o) {
  if (o.check || o.console == "none" || (o.console == "auto" && o.stdioLine)) {
    return ConsoleMode::None;  // the caller is on our stdio: never draw the sysop's screen there
  }
  if (o.console == "auto" && !o.consoleGiven && LeadsOwnTerminalSession()) {
    return ConsoleMode::None;  // a board's pseudo-terminal child: that terminal is the caller's
  }
  return o.console == "auto" ? ConsoleMode::Auto : ConsoleMode::Device;
}

}  // namespace

LinuxClock::LinuxClock() {
  dateSet_ = TodayFromEnvironment(date_);
}

LocalTime LinuxClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != second_) {
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    local_.year = parts.tm_year + 1900;
    local_.month = parts.tm_mon + 1;
    local_.day = parts.tm_mday;
    local_.hour = parts.tm_hour;
    local_.minute = parts.tm_min;
    local_.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
    local_.secondsSinceMidnight = local_.hour * 3600.0 + local_.minute * 60.0 + local_.second;
    if (dateSet_) {
      local_.year = date_.year;
      local_.month = date_.month;
      local_.day = date_.day;
    }
    second_ = ts.tv_sec;
  }
  LocalTime t = local_;
  t.secondsSinceMidnight += ts.tv_nsec / 1e9;
  return t;
}

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double LinuxClock::Monotonic() {
  return MonotonicSeconds();
}

LinuxPlatform::LinuxPlatform(const LinuxOptions& options)
    : console_(ModeFor(options), options.console),
      server_(options.baseDir, console_.screen(), signals_),
      recorder_(options.recordDir),
      keyboard_(console_, clock_),
      line_(options, signals_,
            [this](LineKind kind, int inFd, int outFd) { console_.LineOpened(kind, inFd, outFd); }),
      files_(options.baseDir),
      process_(options, console_, signals_),
      sysopConsole_(console_, server_, clock_),
      sysopKeyboard_(keyboard_, server_),
      sysopProcess_(process_, server_),
      checking_(options.check) {
  // A frame held back before a send stalled is drawn while the send waits, and the node
  // console answers meanwhile: a stalled node is the one its sysop wants to see.
  line_.SetStallStepHook([this] {
    sysopConsole_.DrawDue();
    server_.Service();
  });
  if (!options.recordDir.empty()) {
    line_.SetSentHook([this](std::string_view bytes, bool utf8) {
      recorder_.Sent(bytes, utf8, clock_.Monotonic());
    });
  }
}

void LinuxPlatform::Wait(double maxSeconds, WakeOn wakeOn) {
  const bool withLine = wakeOn == WakeOn::KeysAndLine;
  sysopConsole_.DrawDue();  // also when input keeps coming and no wait sleeps
  keyboard_.Pump();
  if (withLine) {
    line_.Fill();
  }
  if (signals_.TakeConnect()) {
    server_.Service();  // a sysop's connection told of by SIGIO
  }
  if (HangupRequested()) {
    return;
  }
  // What the pumps just took in wakes no poll any more: a wait must not sleep on it. The same
  // goes for a hang-up they found. The carrier check reads the line too, so the buffer is
  // looked at last: a byte it took in must not be left behind for a poll that never wakes.
  if (keyboard_.HasKey() || server_.HasKey() ||
      (withLine && line_.IsOpen() && (line_.CarrierLost() || line_.DataWaiting()))) {
    return;
  }
  double timeout = maxSeconds;
  auto cap = [&timeout](double seconds) {
    if (timeout < 0 || seconds < timeout) {
      timeout = seconds;
    }
  };
  if (double esc = keyboard_.EscapeDue(); esc >= 0) {
    cap(esc);  // the lone ESC is decided when the wait runs out
  }
  if (withLine && line_.WatchesModem()) {
    cap(kCarrierLookSeconds);
  }
  if (double frame = sysopConsole_.FrameDue(); frame >= 0) {
    cap(frame);  // a frame held back is drawn when it is due
  }
  if (double hello = server_.HelloDue(); hello >= 0) {
    cap(hello);  // a connection still to say who it is is closed when its time is up
  }

  pollfd fds[8];
  nfds_t count = 0;
  const int keyFd = keyboard_.fd();
  // In a pause the caller's bytes are taken in as they come, so each keeps its time of arrival.
  const int lineFd = withLine ? line_.pollFd() : line_.pausePollFd();
  if (keyFd >= 0) {
    fds[count++] = {keyFd, POLLIN, 0};
  }
  if (lineFd >= 0) {
    fds[count++] = {lineFd, POLLIN, 0};
  }
  const nfds_t ownCount = count;  // the node console's descriptors follow
  server_.AddPollFds(fds, count, sizeof fds / sizeof fds[0]);
  timespec limit{};
  if (timeout >= 0) {
    double whole = std::floor(timeout);
    limit.tv_sec = static_cast<time_t>(whole);
    limit.tv_nsec = static_cast<long>((timeout - whole) * 1e9);
  }
  // The caller alone to wait for, on a blocking socket, besides the node console's listening
  // socket with nobody on it: the wait is the read, with no poll before it. A connection to
  // the listening socket cuts it short by SIGIO.
  const int listenFd = server_.QuietListenFd();
  const bool lineAlone = ownCount == 1 && lineFd >= 0 &&
                         (count == 1 || (count == 2 && listenFd >= 0 && fds[1].fd == listenFd));
  int ready = 0;
  if (lineAlone && line_.WaitsInRead() &&
      (timeout < 0 || timeout >= LinuxLine::kReadWaitLeastSeconds) &&
      (listenFd < 0 || signals_.WakeOnConnect(listenFd))) {
    signals_.UnblockHangups();
    line_.FillWaiting(timeout);  // a connection that cut it short is answered by the next wait
  } else {
    ready = signals_.Poll(fds, count, timeout >= 0 ? &limit : nullptr);
  }
  sysopConsole_.DrawDue();
  if (signals_.TakeResize()) {
    console_.Resized();
    console_.Present();  // the sysop's window is drawn again for its new size at once
  }
  if (lineFd < 0) {
    line_.NoteReadable();  // not watched: anything may have come meanwhile
  }
  if (keyFd >= 0) {
    keyboard_.NoteWatched(ready > 0 && fds[0].revents != 0);
  }
  if (ready > 0) {
    for (nfds_t k = 0; k < ownCount; ++k) {
      if (fds[k].fd == lineFd && fds[k].revents != 0) {
        line_.NoteReadable();
      }
      // A descriptor that reports hang-up would report it at once forever: stop waiting on it.
      if ((fds[k].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
          (fds[k].revents & POLLIN) == 0) {
        if (fds[k].fd == keyFd) {
          console_.Lost();
        } else {
          line_.NoteHangup();
        }
      }
    }
  }
  keyboard_.Pump();
  // Only when one of its descriptors spoke, or a greeting's time ran out: a node nobody talks
  // to makes no calls for it.
  bool serverSpoke = server_.HelloDue() == 0;
  for (nfds_t k = ownCount; ready > 0 && k < count && !serverSpoke; ++k) {
    serverSpoke = fds[k].revents != 0;
  }
  if (serverSpoke) {
    server_.Service();
  }
  if (withLine) {
    line_.Fill();
  } else {
    line_.TakeIn();
  }
}

std::unique_ptr<Platform> MakeLinuxPlatform(const LinuxOptions& options) {
  return std::make_unique<LinuxPlatform>(options);
}

}  // namespace lintel::platform
