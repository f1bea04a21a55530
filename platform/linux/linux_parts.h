#pragma once

// The parts of the Linux platform, one class per interface. MakeLinuxPlatform wires them; tests
// use them one by one.

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/linux/node_console/server.h"
#include "platform/linux/node_console/session_recorder.h"
#include "platform/platform.h"
#include "platform/test_today.h"
#include "term/console_renderer.h"
#include "term/key_decoder.h"
#include "term/receive_buffer.h"
#include "term/telnet.h"

namespace lintel::platform {

/// Signal handling for the life of the platform: SIGPIPE ignored (a broken stream shows as a
/// failed write), SIGHUP, SIGTERM and SIGINT recorded as a hang-up request. The recorded
/// signals are blocked except while the platform waits (Poll), so a wait can never miss one.
/// While the waits are reads instead (UnblockHangups), the hang-up signals are let through, and
/// one that comes as a read begins cuts it short. So do SIGIO, from a listening socket the
/// read cannot watch (WakeOnConnect), and SIGALRM, at the wait's limit (AlarmWithin).
class SignalState {
 public:
  SignalState();
  SignalState(const SignalState&) = delete;
  SignalState& operator=(const SignalState&) = delete;
  /// Leaves the hang-up signals ignored, so the process still ends with its own exit code.
  ~SignalState();

  /// ppoll(2) with the signal mask that lets the hang-up signals in. If a wait that was a read
  /// let them through, they are blocked again first, and one that came meanwhile ends this
  /// wait at once (-1, EINTR): the check before a poll can never miss one.
  int Poll(pollfd* fds, nfds_t count, const timespec* timeout);
  /// True once a hang-up signal was delivered. One that arrives between waits ends the next
  /// wait at once.
  bool HangupRequested() const;
  /// The first hang-up signal delivered, 0 before one came.
  int HangupSignal() const;
  /// True once for each time a terminal window the door is in the foreground of changed size
  /// (SIGWINCH, let through in the waits like the hang-up signals).
  bool TakeResize();
  /// In a forked child before exec: the dispositions and mask the process started with.
  void RestoreInChild() const;
  /// Lets the hang-up signals through, outside the waits too, until the next Poll: a wait that
  /// is a blocking read has no mask to let them through with, and a run of such waits makes
  /// one call, not two around each read. Their handlers restart what they interrupt.
  void UnblockHangups();
  /// While `fd` is not -1, a hang-up signal also cuts short a read on that socket, one under
  /// way or about to begin, by giving the socket the least receive timeout there is.
  void CutReadsShortOn(int fd);
  /// Has the kernel send SIGIO when a connection comes to the listening socket `fd`; it cuts a
  /// read short as a hang-up signal does, and TakeConnect tells of it (also of a connection
  /// already waiting when this is first asked). False when the socket cannot be set so.
  bool WakeOnConnect(int fd);
  /// True once for each time SIGIO came.
  bool TakeConnect();
  /// True when a read that begins now would be cut short: a hang-up signal came, or SIGIO
  /// not yet taken.
  bool ReadsCutShort() const;
  /// True once after a signal cut a read short: the socket was left the least receive timeout.
  bool TakeReadCut();
  /// Has SIGALRM come within `seconds` (negative: any time) to cut a read short. An alarm set
  /// for an earlier wait is kept while it comes no later than that, so a run of waits for one
  /// due event sets it once; one that comes earlier only ends a wait early.
  void AlarmWithin(double seconds);

 private:
  bool hangupsUnblocked_ = false;
  int wakesOn_ = -1;
  double alarmAt_ = -1;  // monotonic seconds the alarm is set for; negative: none
  struct sigaction oldIo_ {};
  struct sigaction oldAlarm_ {};
  sigset_t oldMask_{};
  sigset_t waitMask_{};
  struct sigaction oldHup_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
  struct sigaction oldPipe_ {};
  struct sigaction oldWinch_ {};
};

/// CLOCK_MONOTONIC in seconds, for the platform's own timing (LinuxClock::Monotonic reads it).
double MonotonicSeconds();

class LinuxClock : public Clock {
 public:
  LinuxClock();
  LocalTime Now() override;
  double Monotonic() override;

 private:
  // COINFEVER_TODAY's date, when the tests set one (platform/test_today.h).
  bool dateSet_ = false;
  DateOverride date_;
  // The local time of the last whole second read: zone rules change only on whole seconds, so
  // reads within one second share one conversion.
  time_t second_ = -1;
  LocalTime local_;
};

/// How the line was opened, so the console can stay off the caller's terminal.
enum class LineKind { Serial, Stdio, Socket, Stream };

enum class ConsoleMode { Auto, None, Device };

/// The sysop's screen on a terminal: the controlling terminal (Auto) or a named one (Device).
///
/// The terminal is taken at the first Present(): raw mode, alternate screen, auto-wrap off. It
/// is given back by the destructor, around child programs, and, should the process die without
/// running its destructors, by a small guardian process that restores it when the door's end
/// of a pipe closes.
class LinuxConsole : public Console {
 public:
  LinuxConsole(ConsoleMode mode, const std::string& device);
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;
  ~LinuxConsole() override;

  ScreenModel& screen() override { return screen_; }
  void Present() override;
  void Beep() override;
  bool Headless() const override { return fd_ < 0; }

  /// The terminal's descriptor while it is taken (keys can be read), else -1.
  int inputFd() const { return active_ ? fd_ : -1; }
  /// The terminal's descriptor, -1 when headless: where child programs write.
  int terminalFd() const { return fd_; }
  /// False when the terminal is our controlling terminal and another process group has it.
  bool Foreground() const;
  /// The line was opened on these descriptors: a console on the caller's terminal (or, in
  /// Auto mode, any console when the caller is on stdio) goes headless for good.
  void LineOpened(LineKind kind, int inFd, int outFd);
  /// Gives the terminal back as it was found, for a child program.
  void Suspend();
  /// Takes the terminal again after Suspend() and repaints it whole.
  void Resume();
  /// The terminal went away: from now on the console is headless.
  void Lost();
  /// The terminal's window changed size: the next frame asks for it.
  void Resized() { sizeKnown_ = false; }

 private:
  bool Take();
  ConsoleRenderer::Size Size();
  void Release();
  void RawMode();
  void WriteAll(std::string_view bytes);
  void StartGuardian();
  void StopGuardian();

  ConsoleMode mode_;
  ScreenModel screen_;
  ConsoleRenderer renderer_;
  int fd_ = -1;
  bool active_ = false;
  bool suspended_ = false;
  // A terminal the door is in the foreground of sends SIGWINCH when its window changes size,
  // so its size is kept between frames; any other terminal is asked at every frame.
  bool toldOfResize_ = false;
  bool sizeKnown_ = false;
  ConsoleRenderer::Size size_;
  termios saved_{};
  pid_t guardian_ = -1;
  int guardianPipe_ = -1;
};

/// Keys from the console's terminal, decoded; no keys while the console is headless.
class LinuxKeyboard : public Keyboard {
 public:
  LinuxKeyboard(LinuxConsole& console, Clock& clock) : console_(console), clock_(clock) {}
  std::optional<LocalKey> Poll() override;
  /// Reads what the terminal has sent and ends an escape wait that has run out. The terminal
  /// is read when a wait saw input on it, or when it was last looked at kLookSeconds ago:
  /// no read finds nothing, and a key pressed while the door is busy between waits still
  /// comes in.
  void Pump();
  /// A wait watched the terminal: it saw input on it, or none.
  void NoteWatched(bool input) {
    readable_ = input;
    lookedAt_ = clock_.Monotonic();
  }
  static constexpr double kLookSeconds = 0.1;
  /// Seconds until a pending escape wait runs out; negative when none is pending.
  double EscapeDue();
  int fd() const { return console_.inputFd(); }
  /// A decoded key is waiting.
  bool HasKey() const { return decoder_.HasKey(); }

 private:
  LinuxConsole& console_;
  Clock& clock_;
  KeyDecoder decoder_;
  double lastByteAt_ = 0;
  bool readable_ = true;
  double lookedAt_ = 0;
};

/// The caller's line: a serial device, the door's stdin/stdout, an inherited socket, a
/// connection to the board or, for tests, any pair of descriptors. Telnet is spoken where the
/// stream carries it (the caller's own socket) or --telnet says so.
class LinuxLine : public Line {
 public:
  /// The receive buffer's size; further bytes wait in the kernel.
  static constexpr std::size_t kReceiveBuffer = ReceiveBuffer::kCapacity;
  enum class Telnet { Off, On };
  using OpenHook = std::function<void(LineKind kind, int inFd, int outFd)>;
  /// Sees every piece of the caller's stream as it is sent (for the recording): the bytes on the
  /// line, and whether they are UTF-8 (else CP437).
  using SentHook = std::function<void(std::string_view bytes, bool utf8)>;

  LinuxLine(const LinuxOptions& options, SignalState& signals, OpenHook onOpen = {});
  LinuxLine(const LinuxLine&) = delete;
  LinuxLine& operator=(const LinuxLine&) = delete;
  ~LinuxLine() override;

  Status Open(int port, int irq, bool hardwareFlow) override;
  Status OpenStdio() override;
  Status OpenSocket(int fd) override;
  /// A connection to the board's TCP port or UNIX-domain socket (platform/linux/connect.cpp).
  Status OpenConnect(std::string_view hostPort) override;
  std::string FailureDetail() const override { return failure_; }
  std::string DeviceFor(int port) const override;
  /// A byte stream read from `inFd` and written to `outFd`; the line takes them over and
  /// closes them.
  Status OpenStream(int inFd, int outFd, Telnet telnet);
  void Close() override;
  bool IsOpen() const override { return open_; }
  void FlushInput() override;
  bool DataWaiting() override;
  std::uint8_t ReadByte() override;
  double LastArrival() const override { return buffer_.lastArrival(); }
  bool Send(std::string_view bytes) override;
  bool CarrierLost() override;
  void SetDtr(bool raised) override;
  Charset charset() const override { return charset_.charset(); }
  void SetCharset(Charset charset) override { charset_.Set(charset); }
  void OnStall(std::function<void()> serve) override { serve_ = std::move(serve); }
  void SetSentHook(SentHook hook) { onSent_ = std::move(hook); }
  /// Called after each step of a wait for room, the stalled send's own events included.
  void SetStallStepHook(std::function<void()> hook) { onStallStep_ = std::move(hook); }

  /// The descriptor to wait on for caller bytes; -1 when there is nothing to wait for (the
  /// buffer still holds bytes, or the line is closed or hung up).
  int pollFd() const;
  /// The descriptor to watch in a pause, while the door reads no caller byte: bytes that come
  /// then are taken in (TakeIn) with the time they came. -1 when the buffer is full, or the
  /// line is closed or hung up.
  int pausePollFd() const;
  /// Takes in what the kernel holds, as far as the buffer has room, when it may hold something.
  void TakeIn();
  /// Once the buffer is empty, takes in what the kernel holds, with one read, when it may hold
  /// something: after the line was opened, after a wait that saw pollFd() ready or did not
  /// watch it, and after a read that filled the buffer. So a door that reads every byte and
  /// then waits makes no read that finds nothing.
  void Fill();
  /// True when a wait for the caller's bytes can be one read, with no poll before it: the line
  /// is a socket the BBS handed over blocking, and nothing is buffered.
  bool WaitsInRead() const { return waitsInRead_ && pollFd() >= 0; }
  /// The shortest wait that is a read: the signal that ends a read at its limit makes it
  /// restart with the least receive timeout, which counts in clock ticks, and a shorter wait,
  /// a pause in a display say, is a poll's, which ends when it is due.
  static constexpr double kReadWaitLeastSeconds = 1.0;
  /// Waits for the caller's bytes in one read, and takes in what it got as Fill does. The wait
  /// ends on a hang-up signal, SIGIO, or within a clock tick after `seconds` (negative: no
  /// limit).
  void FillWaiting(double seconds);
  /// A wait saw hang-up or an error on pollFd().
  void NoteHangup() { hungUp_ = true; }
  /// A wait saw pollFd() ready, or waited without watching it: the kernel may hold bytes.
  void NoteReadable() { readable_ = true; }
  /// True for a serial device with modem-status lines: its carrier can drop without the
  /// descriptor showing it, so a wait looks at it now and then.
  bool WatchesModem();

 private:
  Status OpenOn(LineKind kind, int inFd, int outFd, Telnet telnet);
  /// Telnet as --telnet says, else as the inherited socket `socketFd` carries it (-1: none).
  Telnet TelnetFor(int socketFd) const;
  /// One read into the buffer, waiting for bytes or not; true when another should follow at
  /// once (the read filled up with telnet commands alone).
  bool ReadOnce(bool wait);
  bool WriteAll(std::string_view bytes);
  enum class Room { Retry, Drop, Lost };
  /// Waits a step for room to write; `stalledSince` is when the caller last took a byte
  /// (negative: not stalled yet). Runs the stall handler, and gives the caller up at the limit.
  Room WaitForRoom(double& stalledSince);
  /// Keep-alive probes on a socket, so that a peer that vanished is found.
  void KeepAlive(int fd) const;
  void HangUp();
  bool ModemCarrier();
  /// Gives the descriptors back with the terminal settings and file flags they came with.
  void Restore();
  /// Waits until what was sent has left the device, as TCSADRAIN would, but not past a carrier
  /// loss or a hang-up signal (with signals blocked, TCSADRAIN on a port whose CTS stays low
  /// would hold the door for good). False when the rest was thrown away.
  bool Drain();

  std::map<int, std::string> devices_;
  std::string failure_;  // what the last failed open tried, and why
  bool stdio_ = false;
  int socketFd_ = -1;
  LaunchSettings::Telnet telnetMode_ = LaunchSettings::Telnet::Auto;
  SignalState& signals_;
  OpenHook onOpen_;
  double stallSeconds_ = 120;
  std::function<void()> serve_;
  std::function<void()> onStallStep_;
  bool serving_ = false;  // the stall handler is running
  SentHook onSent_;

  bool open_ = false;
  LineKind kind_ = LineKind::Serial;
  int inFd_ = -1;
  int outFd_ = -1;
  bool hungUp_ = false;
  std::optional<termios> savedTermios_;  // of the serial device or a terminal on stdin
  int savedInFlags_ = -1;
  int savedOutFlags_ = -1;
  // A socket is read and written with per-call flags, so its file, shared with the BBS, keeps
  // the flags it came with; one handed over blocking can then wait in a read.
  bool socketIo_ = false;
  bool waitsInRead_ = false;
  std::optional<timeval> savedReadTimeout_;  // the socket's own, given back on close
  bool readTimeoutSet_ = false;              // the socket has a receive timeout
  std::optional<TelnetFilter> telnet_;
  bool readable_ = true;  // the kernel may hold bytes not yet read
  ReceiveBuffer buffer_;
  LineCharset charset_;
};

/// Programs and the shell, run on the console's terminal (never on the caller's line).
class LinuxProcess : public Process {
 public:
  LinuxProcess(const LinuxOptions& options, LinuxConsole& console, SignalState& signals);
  std::string CommandTail() override { return tail_; }
  LaunchSettings Launch() override { return launch_; }
  /// platform/linux/launch.cpp
  void TellSysop(std::string_view line, bool systemLog) override;
  DosVersionNumber DosVersion() override { return {7, 0}; }
  Result<int> Run(const std::vector<std::string>& argv) override;
  Status Shell() override { return ShellServing(nullptr); }
  /// The shell; a --console device's relay keeps `server` answering meanwhile.
  Status ShellServing(node_console::Server* server);

  /// Where Run finds `name`: the base directory, beside this program, then PATH; empty when
  /// it is nowhere.
  std::string FindProgram(const std::string& name) const;

 private:
  enum class ChildInput { Null, Terminal };
  Status DeviceShell(const std::string& shell, node_console::Server* server);
  Result<int> Spawn(const std::string& path, const std::vector<std::string>& argv,
                    ChildInput input);

  std::string tail_;
  LaunchSettings launch_;
  bool stdioOption_ = false;
  bool logStderr_ = false;  // --log-stderr
  std::string baseDir_;
  ConsoleMode consoleMode_;
  LinuxConsole& console_;
  SignalState& signals_;
};

/// The sysop's screen as the door sees it: the local console, and a node-console watcher when
/// one is attached.
///
/// The local terminal gets a frame at most every kFrameSeconds. Output that comes faster (fast
/// typing, a paste, a display file right after an echo) is held, and drawn when the next frame
/// is due: the platform's waits end for it. A watcher's frames are not held.
class SysopConsole : public Console {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60;
  SysopConsole(LinuxConsole& local, node_console::Server& server, Clock& clock)
      : local_(local), server_(server), clock_(clock) {}
  ScreenModel& screen() override { return local_.screen(); }
  void Present() override;
  void Beep() override;
  bool Headless() const override { return local_.Headless(); }
  /// Seconds until a held frame is due (0 when it is), or -1 when no frame is held.
  double FrameDue();
  /// Draws a held frame that is due.
  void DrawDue();

 private:
  void Draw(double now);

  LinuxConsole& local_;
  node_console::Server& server_;
  Clock& clock_;
  double lastFrame_ = -1;  // when the last frame was drawn; -1 before the first
  bool held_ = false;
};

/// Keys from the local console, then from a watcher.
class SysopKeyboard : public Keyboard {
 public:
  SysopKeyboard(LinuxKeyboard& local, node_console::Server& server)
      : local_(local), server_(server) {}
  std::optional<LocalKey> Poll() override;

 private:
  LinuxKeyboard& local_;
  node_console::Server& server_;
};

/// Programs and the shell; F5 from a watcher opens the shell on the watcher's terminal.
class SysopProcess : public Process {
 public:
  SysopProcess(LinuxProcess& local, node_console::Server& server)
      : local_(local), server_(server) {}
  std::string CommandTail() override { return local_.CommandTail(); }
  DosVersionNumber DosVersion() override { return local_.DosVersion(); }
  Result<int> Run(const std::vector<std::string>& argv) override { return local_.Run(argv); }
  Status Shell() override;
  LaunchSettings Launch() override { return local_.Launch(); }
  void TellSysop(std::string_view line, bool systemLog) override {
    local_.TellSysop(line, systemLog);
  }

 private:
  LinuxProcess& local_;
  node_console::Server& server_;
};

class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(const LinuxOptions& options);
  Clock& clock() override { return clock_; }
  Keyboard& keyboard() override { return sysopKeyboard_; }
  Line& line() override { return line_; }
  Console& console() override { return sysopConsole_; }
  Files& files() override { return files_; }
  Process& process() override { return sysopProcess_; }
  void Wait(double maxSeconds, WakeOn wakeOn) override;
  bool HangupRequested() override { return signals_.HangupRequested(); }
  int HangupSignal() override { return signals_.HangupSignal(); }
  void Report(const NodeReport& report) override;
  std::vector<std::string> TakeNotices() override {
    std::vector<std::string> notices = std::exchange(notices_, {});
    if (std::string recording = recorder_.TakeNotice(); !recording.empty()) {
      notices.push_back(std::move(recording));
    }
    return notices;
  }

  LinuxLine& linuxLine() { return line_; }
  LinuxConsole& linuxConsole() { return console_; }
  node_console::Server& nodeConsole() { return server_; }
  SessionRecorder& recorder() { return recorder_; }

 private:
  SignalState signals_;  // first in, last out: the others' destructors may still write
  LinuxClock clock_;
  LinuxConsole console_;
  node_console::Server server_;
  SessionRecorder recorder_;  // before the line: the line's last bytes are still recorded
  LinuxKeyboard keyboard_;
  LinuxLine line_;
  Files files_;
  LinuxProcess process_;
  SysopConsole sysopConsole_;
  SysopKeyboard sysopKeyboard_;
  SysopProcess sysopProcess_;
  bool checking_ = false;  // --check: no node console, no recording, nothing written
  std::vector<std::string> notices_;
};

}  // namespace lintel::platform
