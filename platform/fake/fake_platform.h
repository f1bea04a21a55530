#pragma once

// A platform for tests: a clock that moves only when told (or when the door waits), a
// scripted keyboard and caller line, a headless screen model, real files in a directory of
// the test's choice, and a process whose commands are recorded.

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace lintel::platform::fake {

class FakeClock : public Clock {
 public:
  /// Sets the local date and time; the monotonic clock is not moved back.
  void Set(int year, int month, int day, int hour, int minute, double second = 0);
  void Advance(double seconds);
  LocalTime Now() override;
  double Monotonic() override { return monotonic_; }
  /// Seconds since 2000-01-01 00:00 local time.
  double epochSeconds() const { return epoch_; }

 private:
  double epoch_ = 0;
  double monotonic_ = 1000;
};

/// Something that arrives at a given time (seconds on the fake clock's epoch).
template <class T>
struct Timed {
  double at = 0;
  T item;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  /// Queues keys that are there at once (behind anything queued before).
  void Press(LocalKey key);
  void Type(std::string_view chars);
  /// Queues a key that arrives `delaySeconds` after the last queued item.
  void PressAfter(double delaySeconds, LocalKey key);
  std::optional<LocalKey> Poll() override;
  bool ready() const;
  /// When the next key arrives, or a negative value when none is queued.
  double nextAt() const;

 private:
  double LastAt() const;
  FakeClock& clock_;
  std::deque<Timed<LocalKey>> keys_;
};

class FakeLine : public Line {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}

  // The caller's side.
  void Feed(std::string_view bytes);
  void FeedAfter(double delaySeconds, std::string_view bytes);
  /// Drops carrier at once, or after the given delay.
  void HangUp(double delaySeconds = 0);
  /// Everything the door sent, and each Send call separately.
  const std::string& sent() const { return sent_; }
  const std::vector<std::string>& sends() const { return sends_; }
  void ClearSent();
  /// DTR changes in order (true raised), opens and closes.
  const std::vector<bool>& dtrHistory() const { return dtr_; }
  int openCount() const { return opens_; }
  int closeCount() const { return closes_; }
  int lastPort() const { return lastPort_; }
  int lastIrq() const { return lastIrq_; }

  Status Open(int port, int irq, bool hardwareFlow) override;
  Status OpenStdio() override;
  Status OpenSocket(int fd) override;
  Status OpenConnect(std::string_view hostPort) override {
    Status s = Open(0, 0, false);
    openedAs_ = "connect " + std::string(hostPort);
    return s;
  }
  /// How the line was last opened: "port", "stdio", "socket" or "connect HOST:PORT".
  const std::string& openedAs() const { return openedAs_; }
  /// Makes the next Open fail with this code (0: succeed).
  int failOpenWith = 0;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void FlushInput() override;
  bool DataWaiting() override;
  std::uint8_t ReadByte() override;
  /// When the byte last read was scripted to arrive, however late the door read it.
  double LastArrival() const override { return lastArrival_; }
  bool Send(std::string_view bytes) override;
  bool CarrierLost() override;
  void SetDtr(bool raised) override;
  Charset charset() const override { return charset_.charset(); }
  void SetCharset(Charset charset) override { charset_.Set(charset); }

  /// Runs with what each Send puts on the wire: a test can answer there, as a terminal would.
  std::function<void(std::string_view sent)> onSend;

  bool ready() const;
  double nextAt() const;

 private:
  void Arrive();  // moves bytes that are due into the receive buffer
  double LastAt() const;

  FakeClock& clock_;
  std::deque<Timed<std::string>> incoming_;
  std::deque<std::uint8_t> buffer_;
  std::deque<double> arrived_;  // each buffered byte's arrival, monotonic seconds
  double lastArrival_ = -1;
  LineCharset charset_;
  double hangUpAt_ = -1;
  std::string sent_;
  std::vector<std::string> sends_;
  std::vector<bool> dtr_;
  bool open_ = false;
  int opens_ = 0;
  int closes_ = 0;
  int lastPort_ = 0;
  int lastIrq_ = 0;
  std::string openedAs_;
};

class FakeConsole : public Console {
 public:
  ScreenModel& screen() override { return screen_; }
  void Present() override {
    ++presents_;
    if (onPresent) {
      onPresent();
    }
  }
  void Beep() override { ++beeps_; }
  /// Runs at every redraw, so a test can see what stood where when the console was drawn.
  std::function<void()> onPresent;
  int presents() const { return presents_; }
  /// A test sets it for a node nobody watches (no pause holds such a node).
  bool headless = false;
  bool Headless() const override { return headless; }
  int beeps() const { return beeps_; }

 private:
  ScreenModel screen_;
  int presents_ = 0;
  int beeps_ = 0;
};

class FakeProcess : public Process {
 public:
  std::string commandTail;
  DosVersionNumber version{6, 22};
  /// Every command run, and every shell started.
  std::vector<std::vector<std::string>> commands;
  int shells = 0;
  /// Runs in place of a command (a test can write files here, as the real program would).
  std::function<int(const std::vector<std::string>&)> onRun;
  std::function<void()> onShell;
  /// Makes Shell fail with this code (0: succeed).
  int failShellWith = 0;

  LaunchSettings launch;
  /// Every line told to the sysop beyond the screen, with "syslog: " before the system log's.
  std::vector<std::string> toldSysop;

  std::string CommandTail() override { return commandTail; }
  DosVersionNumber DosVersion() override { return version; }
  LaunchSettings Launch() override { return launch; }
  void TellSysop(std::string_view line, bool systemLog) override {
    toldSysop.push_back(std::string(line));
    if (systemLog) {
      toldSysop.push_back("syslog: " + std::string(line));
    }
  }
  Result<int> Run(const std::vector<std::string>& argv) override;
  Status Shell() override;
};

class FakePlatform : public Platform {
 public:
  /// Files live in `dir` (the door's current directory).
  explicit FakePlatform(std::string dir);

  Clock& clock() override { return clock_; }
  Keyboard& keyboard() override { return keyboard_; }
  Line& line() override { return line_; }
  Console& console() override { return console_; }
  Files& files() override { return files_; }
  Process& process() override { return process_; }

  /// Moves the clock to the next scripted key or caller byte, or by `maxSeconds`, whichever
  /// comes first. When nothing is scripted and the wait has no limit, `onStuck` runs (a test
  /// may queue more input there); without it the wait fails the test instead of hanging.
  void Wait(double maxSeconds, WakeOn wakeOn) override;

  FakeClock& fakeClock() { return clock_; }
  FakeKeyboard& fakeKeyboard() { return keyboard_; }
  FakeLine& fakeLine() { return line_; }
  FakeConsole& fakeConsole() { return console_; }
  FakeProcess& fakeProcess() { return process_; }
  ScreenModel& screen() { return console_.screen(); }

  std::function<void()> onStuck;
  /// Runs whenever the door waits with nothing ready for it: it shows what it is waiting over.
  std::function<void()> onIdle;
  int waits() const { return waits_; }

  /// Set by a test to stand for a hang-up signal from the BBS.
  bool hangupRequested = false;
  bool HangupRequested() override { return hangupRequested; }
  /// The signal a test's hang-up stands for (0: the platform cannot tell).
  int hangupSignal = 0;
  int HangupSignal() override { return hangupRequested ? hangupSignal : 0; }

 private:
  FakeClock clock_;
  FakeKeyboard keyboard_{clock_};
  FakeLine line_{clock_};
  FakeConsole console_;
  Files files_;
  FakeProcess process_;
  int waits_ = 0;
};

}  // namespace lintel::platform::fake
