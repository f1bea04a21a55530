#pragma once

// The door framework. One Door owns the session record, the output and input state and the
// platform; the game holds a reference to it. Operations that end the door throw DoorExit,
// which main catches.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dropfiles/session.h"
#include "platform/platform.h"
#include "term/caller_sequences.h"

namespace lintel {

/// Thrown once the door has ended (EndDoor, the error path, a start-up refusal). Everything the
/// ending had to do is done before it is thrown; main returns `exitCode` (always 0).
struct DoorExit {
  int exitCode = 0;
  /// How the door ended, for tests and diagnostics: "EndDoor Y", "error 53", ...
  std::string how;
};

/// Which error handler is in force.
enum class ErrorHandler { Framework, DropFile };

/// How a session came to its end: the program's own EndDoor, or one the framework forced.
enum class SessionEnd {
  ByProgram,
  CarrierLost,
  SysopEnded,
  TimeExpired,
  KeyboardTimeout,
  Signal,  // the board's hang-up signal: Door::EndSignalName says which
};

/// The framework's own state beside the session record.
struct FrameworkState {
  // One-shot and state flags (1 = set).
  std::int16_t RawNext = 0;
  std::int16_t NoNewlineNext = 0;
  std::int16_t ArrowKeysToProgram = 0;
  std::int16_t ChatActive = 0;
  std::int16_t HelpShown = 0;

  ErrorHandler handler = ErrorHandler::Framework;
  /// Set once the door is ending: events are no longer served.
  bool ending = false;
  /// While set, the caller's output waits in `heldOutput` for ReleaseOutput (see HoldOutput).
  bool holdingOutput = false;
  std::string heldOutput;
  /// The screen model changed since the console was last drawn (see Present).
  bool presentDue = false;
  /// Set once the program's closing step has been started; it never runs twice.
  bool closingStepRun = false;

  // Events.
  bool sysopKeysEnabled = false;
  bool f10Enabled = true;
  std::array<bool, 9> keyRunning{};  // indexed by SysopKey: its handler is running
  bool timeCheckArmed = false;
  bool timeCheckRunning = false;
  double nextTimeCheck = 0;  // monotonic seconds
  bool carrierEventArmed = false;
  bool carrierEventOn = false;
  bool carrierLostRaised = false;
  bool portOpen = false;
  /// Counts chats and shells, so that an input they interrupted restarts its time-out.
  std::uint32_t takeovers = 0;

  /// What the session is doing, as the platform reports it to the sysop's tools.
  platform::NodeReport::Phase phase = platform::NodeReport::Phase::Starting;

  /// Ordinary and extended local keys waiting for GetKeyInput (sysop keys never queue), at most
  /// kTypeAhead: more are dropped, as a keyboard's buffer drops them, so a console that sends
  /// faster than the door reads holds no memory for it.
  static constexpr std::size_t kTypeAhead = 1024;
  std::deque<platform::LocalKey> pendingKeys;
  /// Takes the caller's terminal-key sequences out of what GetKeyInput reads.
  platform::CallerSequences callerSequences;

  // What a failure report names: what was being read or opened ("configuration file", "drop
  // file", "line"), its path, the system's errno, or the platform's own words for it.
  std::string failureSubject;
  std::string failurePath;
  int failureErrno = 0;
  std::string failureDetail;
  /// The drop-file line a reader last took (NumberedLines), for a value that does not parse.
  int dropFileLine = 0;
  /// The session's start is in the framework log, so its end goes there too.
  bool sessionLogged = false;
  /// The drop file has been read: from then on every way out writes it back.
  bool dropFileRead = false;
  /// Its write-back has begun; it is never tried twice.
  bool dropFileReturning = false;
  /// The hang-up signal that ended the session (SIGHUP, SIGTERM, SIGINT); 0 for none.
  int endSignal = 0;
  /// A set-up check runs start-up: nothing is opened, sent or logged; problems are collected.
  bool checking = false;
  std::vector<std::string> checkProblems;
  /// What a check reports without failing (also in the framework log of a session).
  std::vector<std::string> checkWarnings;
  /// The sysop messages given this session (TellOnce).
  std::vector<std::string> told;
};

class Door {
 public:
  explicit Door(std::unique_ptr<platform::Platform> platform);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
  ~Door();

  platform::Platform& platform() { return *platform_; }
  platform::Files& files() { return platform_->files(); }
  platform::ScreenModel& local() { return platform_->console().screen(); }
  platform::LocalTime Now() { return platform_->clock().Now(); }

  Session session;
  FrameworkState state;

  // --- Text output (door/output.cpp) ---
  void ShowText(std::string_view text, int fg, int bg, int blink, int beep, int row, int col,
                int newline, int centre, int textCase);
  void NewLines(int count);
  void ClearScreen();
  /// ClearScreen's two halves: the caller's screen (and the cursor), then the local one.
  void ClearCallerScreen();
  void ClearLocalScreen();

  // --- Input and prompts (door/input.cpp) ---
  void GetKeyInput(int maxLength, float timeoutSeconds, int fg, int bg);
  void PressEnter();
  void PressEnterOrExit();
  void CheckIdle(float lastKey);

  // --- Screen utilities and display files (door/screen_utils.cpp) ---
  void ShowFile(std::string_view fileName, int pauseAtEnd);
  void ShowTopTen(std::string_view askFirst);
  void DetectAnsi();
  void DrawBox(int top, int left, int bottom, int right, int style, int fg, int bg, int fillFg,
               int fillBg, int fillChar, int shadow, std::string_view title);
  void DrawLine(int row, int col, int length, std::string_view direction, int joinStyle,
                int lineStyle, int unused1, int unused2, int fg, int bg);
  void PlayAnsiMusic(std::string_view tune);

  // --- Status bar and sysop keys (door/status.cpp) ---
  void UpdateStatusBar();
  /// The time step of UpdateStatusBar: NowMinute, MinutesElapsed, MinutesUsed, MinutesLeft.
  void ComputeTimeFields();
  /// Takes `minutes` from the caller's time (a negative count gives time) through TimeAdjust.
  /// Given time stops where the minutes left reach kMaxMinutesLeft; TimeAdjust stays within
  /// its 16 bits.
  void AdjustTime(int minutes);
  /// Changes SecurityLevel by `levels`, stopping at the limits of the field it goes back in.
  void AdjustLevel(int levels);
  /// The most minutes left the sysop's adjustments lead to: the 16-bit limit.
  static constexpr std::int64_t kMaxMinutesLeft = 32767;
  void ShowStatusHelp();
  /// Runs a sysop key's handler (F3 ... Alt-N), as the event does.
  void OnSysopKey(platform::SysopKey key);

  // --- Chat, shell, time limit, carrier loss (door/events.cpp) ---
  void Chat();
  void DosShell();
  void TimeCheck();
  /// The ending for a lost carrier, and for a hang-up signal (SessionEnd::Signal), which the
  /// platform may report as a lost line.
  [[noreturn]] void CarrierLossEnding();
  /// "SIGTERM" and the like for the signal that ended the session; empty when none did.
  std::string EndSignalName() const;

  /// Serves the events: sysop keys (other local keys are queued for GetKeyInput), the 30-second
  /// time check, a raised carrier loss and a hang-up signal. Runs in every pause, before every
  /// output operation and at every pass of input.
  void Pump();
  /// What goes on while the caller takes no output (door/stall.cpp): the events of Pump and
  /// the keyboard time-out.
  void ServeStalledOutput();
  /// Blocks until `deadline` (monotonic seconds) while serving events; with `localKeyEnds` a
  /// waiting local key ends it early. Never spins.
  void WaitUntil(double deadline, bool localKeyEnds);
  /// The next queued local key, serving events first.
  std::optional<platform::LocalKey> NextLocalKey();

  // --- Serial driver interface (door/serial.cpp) ---
  void ComOpen(int port, int irq, int dataBits, int parity, int speed, int flowMode);
  void ComClose();
  void ComFlushInput();
  int ComDataWaiting();
  int ComReadByte();
  void ComSendString(std::string_view bytes);
  /// Output written back to back with no wait between (an echo and the line end after it)
  /// reaches the caller in one send: from here to ReleaseOutput, what ComSendString gets is
  /// kept. Anything that may wait (an event in Pump, a wait) releases it first.
  void HoldOutput() { state.holdingOutput = true; }
  /// Sends what was held in one piece.
  void ReleaseOutput();
  /// Ends the hold and returns what was held, unsent, for a send of the caller's own.
  std::string TakeHeldOutput();
  /// HoldOutput for a scope that ReleaseOutput ends; left by an exception (the session is
  /// ending), the hold ends without sending.
  struct OutputHold {
    explicit OutputHold(Door& door) : state(door.state) { door.HoldOutput(); }
    ~OutputHold() { state.holdingOutput = false; }
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;
    FrameworkState& state;
  };
  int ComCarrierLost();
  void ComSetDtr(int flag);
  /// With the line's character set on auto, asks the caller's terminal whether it takes UTF-8
  /// and sets the line to the answer; CP437 when no answer comes (door/caller_charset.cpp).
  void ChooseCharset();

  // --- Local low-level routines (door/local.cpp) ---
  void BigText(std::string_view text, std::string_view fill, int row, int col, int attribute);
  void TickWait(int count);
  void PauseSeconds(int count);
  platform::DosVersionNumber DosVersion();
  static int MakeAttribute(int fg, int bg) { return fg + 16 * (bg % 16); }
  /// Local-only messages (start-up, errors): bell, and printing with a line end.
  void LocalBeep();
  void LocalPrintLine(std::string_view text);
  /// Marks the console for a redraw from the screen model. The redraw itself waits for Redraw,
  /// which every wait calls first: output written back to back is drawn once, and never before
  /// the caller has his copy.
  void Present() { state.presentDue = true; }
  /// Draws the console now if the screen model changed since it was last drawn.
  void Redraw();
  /// Every wait of the door's: sends what is held, draws the console, then blocks until a key,
  /// a caller byte (with WakeOn::KeysAndLine) or `seconds` have passed.
  void BlockFor(double seconds, platform::WakeOn wakeOn);
  /// A message for the sysop beyond the local screen (the framework log, else the system log;
  /// stderr where that is safe), given once a session however often it comes.
  void TellOnce(std::string notice);
  /// Tells the platform the session's phase (kept in state.phase), caller and minutes, and
  /// passes on what the platform has to tell the sysop (TellOnce).
  void ReportNode(platform::NodeReport::Phase phase);
  void ReportNode() { ReportNode(state.phase); }
  /// Passes on what the platform has to tell the sysop (Platform::TakeNotices, TellOnce).
  void LogPlatformNotices();

  /// Sets LineEnd, EscChar, DefaultColor, ClearSequence and the Key* strings.
  void SetTerminalConstants();

  // --- Start-up (dropfiles/startup.cpp) ---
  void StartDoor();

  // --- Shutdown and errors (dropfiles/shutdown.cpp, dropfiles/errors.cpp) ---
  /// The program's closing step: EndDoor runs it once, first of all (before the farewell, the
  /// drop file and the closing of files), with how the session ended, whether the program or
  /// the framework ended it. Events are no longer served while it runs, and it must show
  /// nothing: the caller may be gone. The error path does not run it. An empty step removes it.
  void SetClosingStep(std::function<void(SessionEnd)> step);
  [[noreturn]] void EndDoor(std::string_view mode, SessionEnd how = SessionEnd::ByProgram);
  /// Writes the drop file back in its format (once: a failure of it goes to the error path,
  /// which then ends the door without it). EndDoor does it, and so does the error path once the
  /// drop file has been read, whatever failed.
  void ReturnDropFile();
  /// Ends a session the program cannot run, before anything of it is shown: the caller gets
  /// `callerLine` alone, each of `detail`'s lines goes to the framework log (or the system log
  /// when it cannot be written), the drop file goes back and the door exits with code 0.
  [[noreturn]] void RefuseSession(std::string_view callerLine,
                                  const std::vector<std::string>& detail);
  [[noreturn]] void HandleFrameworkError(int code, int location);
  [[noreturn]] void HandleDropFileError(int code, int location);
  [[noreturn]] void ReportError(int code, int location);
  /// Sends an error to the handler in force.
  [[noreturn]] void RaiseError(int code, int location = 0);
  /// The value of a result, or the error path for its code.
  template <class T>
  T Check(platform::Result<T> result, int location = 0) {
    if (!result) {
      state.failureErrno = result.sysErrno();
      if (!result.detail().empty()) {
        state.failureDetail = result.detail();
      }
      RaiseError(result.code(), location);
    }
    return std::move(result).value();
  }
  void Check(platform::Status status, int location = 0) {
    if (!status) {
      state.failureErrno = status.sysErrno();
      if (!status.detail().empty()) {
        state.failureDetail = status.detail();
      }
      RaiseError(status.code(), location);
    }
  }
  /// Ends the program with exit code 0, without writing anything.
  [[noreturn]] void Exit(std::string how);

  // --- The sysop's record of sessions and failures (dropfiles/framework_log.cpp) ---
  /// A failure in the sysop's terms: what failed, its path and the system's reason.
  std::string FailureDetail(int code);
  /// Appends one dated line to the framework log lintel.log; false when it cannot be written.
  bool WriteFrameworkLog(std::string_view line);
  void LogSessionStart();
  /// Somebody may watch the local console: only then do start-up and error messages pause.
  bool Watched() { return !platform_->console().Headless(); }

 private:
  std::unique_ptr<platform::Platform> platform_;
  std::function<void(SessionEnd)> closingStep_;
};

/// Runs a door program's body and returns the exit code for main: how the door ended
/// (DoorExit), or, when the body failed with a standard exception, the error path's ending
/// (out of memory 7, a string too long 14, an index out of range 9, anything else 5).
int RunDoor(Door& door, const std::function<void(Door&)>& body);

}  // namespace lintel
