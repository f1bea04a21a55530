#pragma once

// The platform seam: everything the door needs of the machine it runs on.
// The Linux implementation lives in platform/linux, the test double in platform/fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"
#include "platform/files.h"
#include "term/charset.h"
#include "term/local_key.h"
#include "term/screen_model.h"

namespace lintel::platform {

/// Calendar date and time of day, local time.
struct LocalTime {
  int year = 2000;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  double secondsSinceMidnight = 0;  // with fractions
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// Date and time of day, read together.
  virtual LocalTime Now() = 0;
  /// Seconds from an arbitrary origin; never goes back. Waits are timed by it.
  virtual double Monotonic() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// The next key, if one is waiting; never blocks.
  virtual std::optional<LocalKey> Poll() = 0;
};

/// The caller's line: a serial device or a stream the BBS handed over.
class Line {
 public:
  virtual ~Line() = default;
  /// Opens the line for `port` (1-based; the mapping to a device or stream is the platform's).
  /// `hardwareFlow` asks for CTS/RTS handshake.
  virtual Status Open(int port, int irq, bool hardwareFlow) = 0;
  /// Opens the line on the door's own stdin/stdout (a BBS that hands the caller over as a
  /// stream). The local console then never uses that terminal.
  virtual Status OpenStdio() = 0;
  /// Opens the line on an inherited, connected socket; the line speaks telnet on it when the
  /// socket carries telnet or the sysop said so.
  virtual Status OpenSocket(int fd) = 0;
  /// Connects to "host:port", a TCP port the BBS serves for the door, or "unix:path", a
  /// UNIX-domain socket it listens on, and relays raw bytes on it; the connection closing is
  /// carrier loss.
  virtual Status OpenConnect(std::string_view /*hostPort*/) {
    return Error{err::kDeviceUnavailable};
  }
  /// The device a serial port number maps to; empty when none.
  virtual std::string DeviceFor(int /*port*/) const { return {}; }
  /// What the last failed open tried and the system's reason ("serial device /dev/ttyS0:
  /// Permission denied"); empty when the platform has nothing to add.
  virtual std::string FailureDetail() const { return {}; }
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void FlushInput() = 0;
  /// True when a byte is buffered; false when empty or carrier is gone.
  virtual bool DataWaiting() = 0;
  /// The next byte, 0 when none; never waits.
  virtual std::uint8_t ReadByte() = 0;
  /// When the byte ReadByte last returned reached the door (the clock's Monotonic seconds), so
  /// that bytes read together after a pause keep the gaps they came with; negative when the
  /// line cannot tell (the time of the read counts then).
  virtual double LastArrival() const { return -1; }
  /// Sends in order; returns false when carrier was lost and the rest dropped.
  virtual bool Send(std::string_view bytes) = 0;
  virtual bool CarrierLost() = 0;
  virtual void SetDtr(bool raised) = 0;
  /// The caller's character set: Send turns the door's CP437 into it, and what arrives is
  /// turned back. Auto passes bytes unchanged until the door has chosen; the setting outlives
  /// Close and Open.
  virtual Charset charset() const = 0;
  virtual void SetCharset(Charset charset) = 0;
  /// `serve` runs about once a second while a Send waits for a caller who takes no bytes, so
  /// that the door's events go on; it may end the door by throwing. A Send made from inside it
  /// waits for nobody: what does not fit is dropped.
  virtual void OnStall(std::function<void()> serve) { (void)serve; }
};

/// The sysop's local screen: a cell model plus, on a real console, its presentation.
class Console {
 public:
  virtual ~Console() = default;
  virtual ScreenModel& screen() = 0;
  /// Shows what changed in the model since the last call (nothing when headless). A real
  /// console takes its terminal at the first call, unless the caller's line is on it.
  virtual void Present() = 0;
  /// Sounds the local bell.
  virtual void Beep() = 0;
  virtual bool Headless() const = 0;
};

/// What the command line says about the session besides the command tail.
struct LaunchSettings {
  /// The board's drop file, used without a configuration file.
  std::string dropFile;
  std::string bbsName;
  std::string sysop;  // first and last name
  int node = 0;       // 0: none given
  /// A caller's stream named on the command line: it wins over the drop file's port line.
  enum class Stream { None, Stdio, Socket, Connect };
  Stream stream = Stream::None;
  int socketFd = -1;
  std::string connect;  // host:port or unix:path
  /// Whether the caller's stream speaks telnet: Auto takes what the stream is (see
  /// SocketCarriesTelnet); On and Off are the sysop's word for it.
  enum class Telnet { Auto, On, Off };
  Telnet telnet = Telnet::Auto;
  /// Diagnose only: no line is opened and nothing is sent.
  bool check = false;
  /// With check: the user to check the game directory for besides this process's (--as).
  std::string checkAs;
};

struct DosVersionNumber {
  int major = 0;
  int minor = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  /// The command tail: everything after the platform's own options, joined by blanks.
  virtual std::string CommandTail() = 0;
  virtual DosVersionNumber DosVersion() = 0;
  /// Runs a program (found in the current directory, beside this program, then on PATH)
  /// with its arguments, without a shell, and waits. Its output goes to the local console only.
  /// Returns its exit status, or an error code when it could not be started.
  virtual Result<int> Run(const std::vector<std::string>& argv) = 0;
  /// Hands the local console to an interactive shell and waits until the sysop leaves it.
  virtual Status Shell() = 0;
  virtual LaunchSettings Launch() { return {}; }
  /// A line for the sysop beyond the local screen: on stderr unless stderr is (or may be) the
  /// caller's line, and in the system log when `systemLog` is set (no file log could be
  /// written).
  virtual void TellSysop(std::string_view /*line*/, bool /*systemLog*/) {}
};

/// What ends a wait besides its time-out.
enum class WakeOn {
  Keys,         // a local key (used in pauses, where caller bytes stay unread)
  KeysAndLine,  // a local key or a caller byte
};

/// What a session is doing, as the sysop's tools that look at running nodes show it.
struct NodeReport {
  enum class Phase { Starting, Playing, Chat, Shell, Ending };
  int node = 0;        // 0 until the drop file named it
  std::string caller;  // CP437, as the drop file gave it
  int minutesLeft = 0;
  int minutesInDoor = 0;
  Phase phase = Phase::Starting;
};

/// Everything the door uses of the machine.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual Clock& clock() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Line& line() = 0;
  virtual Console& console() = 0;
  virtual Files& files() = 0;
  virtual Process& process() = 0;
  /// Blocks until a local key (or, with WakeOn::KeysAndLine, a caller byte or a change of
  /// carrier) may be waiting, a hang-up signal arrived, or `maxSeconds` have passed (a negative
  /// value waits without limit). Never spins.
  virtual void Wait(double maxSeconds, WakeOn wakeOn) = 0;
  /// True once the BBS hung up or is taking the node down (SIGHUP, SIGTERM): the door treats it
  /// as carrier loss.
  virtual bool HangupRequested() { return false; }
  /// The signal that asked for the end (the first of SIGHUP, SIGTERM, SIGINT to come), 0 when
  /// none came or the platform cannot tell.
  virtual int HangupSignal() { return 0; }
  /// The door tells what its session is doing (when it starts, changes phase, and at every
  /// status-bar update). Cheap: the platform only keeps it.
  virtual void Report(const NodeReport& report) { (void)report; }
  /// What the platform has to tell the sysop since it was last asked (a node console that
  /// cannot listen, a recording that cannot be written): the door logs each distinct one once.
  virtual std::vector<std::string> TakeNotices() { return {}; }
};

}  // namespace lintel::platform
