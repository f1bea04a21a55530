#include "platform/linux/linux_platform.h"

#include <poll.h>
#include <time.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/linux/linux_parts.h"

namespace lintel::platform {
namespace {

// A serial carrier drop wakes no poll, so a wait for the line looks at it this often.
constexpr double kCarrierLookSeconds = 1.0;

bool ParseNumber(std::string_view text, int& out) {
  if (text.empty()) {
    return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

ConsoleMode ModeFor(const LinuxOptions& o) {
  if (o.console == "none" || (o.console == "auto" && o.stdioLine)) {
    return ConsoleMode::None;  // the caller is on our stdio: never draw the sysop's screen there
  }
  return o.console == "auto" ? ConsoleMode::Auto : ConsoleMode::Device;
}

}  // namespace

LinuxOptions ParseLinuxOptions(int argc, const char* const* argv) {
  LinuxOptions o;
  int i = 1;
  auto fail = [&o](std::string message) {
    if (o.error.empty()) {
      o.error = std::move(message);
    }
  };
  for (; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.substr(0, 2) != "--") {
      break;
    }
    if (word == "--") {
      ++i;
      break;
    }
    std::string_view name = word;
    std::string_view value;
    bool hasValue = false;
    if (std::size_t eq = word.find('='); eq != std::string_view::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      hasValue = true;
    }
    const bool takesValue = name == "--com" || name == "--socket" || name == "--console" ||
                            name == "--dir" || name == "--charset" || name == "--stall-limit" ||
                            name == "--record";
    if (takesValue && !hasValue) {
      if (i + 1 >= argc) {
        fail(std::string(name) + " needs a value");
        break;
      }
      value = argv[++i];
    } else if (!takesValue && hasValue) {
      fail(std::string(name) + " takes no value");
      continue;
    }

    if (name == "--help") {
      o.help = true;
    } else if (name == "--stdio") {
      o.stdioLine = true;
    } else if (name == "--socket") {
      int fd = -1;
      if (!ParseNumber(value, fd) || fd < 0) {
        fail("--socket needs a descriptor number, not \"" + std::string(value) + "\"");
      }
      o.socketFd = fd;
    } else if (name == "--com") {
      std::size_t eq = value.find('=');
      int port = 0;
      if (eq == std::string_view::npos || !ParseNumber(value.substr(0, eq), port) || port < 1 ||
          eq + 1 == value.size()) {
        fail("--com needs PORT=DEVICE (for example 1=/dev/ttyUSB0), not \"" + std::string(value) +
             "\"");
      } else {
        o.comDevices[port] = std::string(value.substr(eq + 1));
      }
    } else if (name == "--console") {
      if (value.empty()) {
        fail("--console needs auto, none or a terminal device");
      }
      o.console = std::string(value);
    } else if (name == "--charset") {
      if (std::optional<Charset> charset = ParseCharset(value)) {
        o.charset = *charset;
      } else {
        fail("--charset needs cp437, utf8 or auto, not \"" + std::string(value) + "\"");
      }
    } else if (name == "--dir") {
      if (value.empty()) {
        fail("--dir needs a directory");
      }
      o.baseDir = std::string(value);
    } else if (name == "--stall-limit") {
      int seconds = 0;
      if (!ParseNumber(value, seconds) || seconds < 1) {
        fail("--stall-limit needs a number of seconds, not \"" + std::string(value) + "\"");
      }
      o.stallSeconds = seconds;
    } else if (name == "--record") {
      if (value.empty()) {
        fail("--record needs a directory");
      }
      o.recordDir = std::string(value);
    } else {
      fail("unknown option " + std::string(name) + " (see --help)");
    }
  }
  if (o.stdioLine && o.socketFd >= 0) {
    fail("--stdio and --socket cannot be used together");
  }
  for (; i < argc; ++i) {
    if (!o.commandTail.empty()) {
      o.commandTail += ' ';
    }
    o.commandTail += argv[i];
  }
  return o;
}

std::string LinuxOptionsHelp(const std::string& program) {
  return "Usage: " + program +
         " [OPTION]... CONFIG [/IRQ]\n"
         "  --com N=DEVICE     serial port N is DEVICE (default: ports 1-4 are /dev/ttyS0-3)\n"
         "  --stdio            the caller is on standard input and output\n"
         "  --socket FD        the caller is on the connected socket FD (telnet)\n"
         "  --console WHERE    the sysop's screen: auto (this terminal), none, or a terminal "
         "device\n"
         "  --charset SET      the caller's terminal: cp437 (default), utf8, or auto (ask it)\n"
         "  --dir DIR          directory of the game and drop files (default: .)\n"
         "  --stall-limit SEC  a caller who takes no output for SEC seconds is gone (default: "
         "120)\n"
         "  --record DIR       record each session's caller stream in DIR (asciicast v2)\n"
         "  --help             show this help\n";
}

LocalTime LinuxClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
  t.secondsSinceMidnight = t.hour * 3600.0 + t.minute * 60.0 + t.second + ts.tv_nsec / 1e9;
  return t;
}

double LinuxClock::Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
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
      sysopConsole_(console_, server_),
      sysopKeyboard_(keyboard_, server_),
      sysopProcess_(process_, server_) {
  if (!options.recordDir.empty()) {
    line_.SetSentHook([this](std::string_view bytes, bool utf8) {
      recorder_.Sent(bytes, utf8, clock_.Monotonic());
    });
  }
}

void LinuxPlatform::Wait(double maxSeconds, WakeOn wakeOn) {
  const bool withLine = wakeOn == WakeOn::KeysAndLine;
  keyboard_.Pump();
  if (withLine) {
    line_.Fill();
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

  pollfd fds[8];
  nfds_t count = 0;
  const int keyFd = keyboard_.fd();
  const int lineFd = withLine ? line_.pollFd() : -1;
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
  int ready = ppoll(fds, count, timeout >= 0 ? &limit : nullptr, &signals_.waitMask());
  if (lineFd < 0) {
    line_.NoteReadable();  // not watched: anything may have come meanwhile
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
  // Only when one of its descriptors spoke: a node nobody talks to makes no calls for it.
  for (nfds_t k = ownCount; ready > 0 && k < count; ++k) {
    if (fds[k].revents != 0) {
      server_.Service();
      break;
    }
  }
  if (withLine) {
    line_.Fill();
  }
}

std::unique_ptr<Platform> MakeLinuxPlatform(const LinuxOptions& options) {
  return std::make_unique<LinuxPlatform>(options);
}

}  // namespace lintel::platform
