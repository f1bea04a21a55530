#pragma once

// The real cfever30 as a child process with a caller on a pseudo-terminal: the drop file hands
// the caller over on stdin/stdout ("COM0:STDIO"), and the caller's terminal is libvterm.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/vterm_screen.h"

namespace testing_support {

/// The 52 lines of a DOOR.SYS for a caller handed over on stdin/stdout.
std::vector<std::string> StdioDoorSys(const std::string& userName);

/// Writes `lines` with CR LF to `path`.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);

/// Waits at most `limitSeconds` for child `pid` to end; its exit status (128 + the signal when
/// killed), or -1.
int WaitChildExit(pid_t pid, int limitSeconds);

class DoorProcess {
 public:
  /// Starts `program` in `dir` with `args`, stdin and stdout on a new pseudo-terminal, stderr
  /// appended to `dir`/stderr.txt. The caller's terminal takes `encoding`.
  DoorProcess(const std::string& program, const std::string& dir,
              const std::vector<std::string>& args,
              VtermScreen::Encoding encoding = VtermScreen::Encoding::Cp437);
  /// Kills the child if it still runs.
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  /// The pseudo-terminal's master side: poll it for the door's output.
  int fd() const { return master_; }
  /// Takes what the door has sent (never blocks); false once the door closed its side.
  bool Drain();
  /// Drains until `done` holds, waiting at most `limitSeconds` for each piece of output; false
  /// when the door went quiet or away first.
  bool WaitFor(const std::function<bool()>& done, int limitSeconds = 20);
  /// Waits for `text` on `row` of the caller's screen.
  bool WaitForText(int row, const std::string& text, int limitSeconds = 20);
  /// Sends bytes as the caller's keys.
  void Type(const std::string& keys);
  /// Waits for the process to end (at most `limitSeconds`); its exit status, or -1.
  int WaitExit(int limitSeconds = 20);
  /// Sends the door a signal, as a BBS ending the node does.
  void Signal(int signo);

  VtermScreen& screen() { return screen_; }
  /// Everything the door sent, as bytes.
  const std::string& received() const { return received_; }
  bool RowHas(int row, const std::string& text) const {
    return screen_.Text(row).find(text) != std::string::npos;
  }
  /// Some row of the caller's screen holds `text`.
  bool ScreenHas(const std::string& text) const;
  /// The row from column `col` on, one character a cell (an empty cell as a blank).
  std::string RowFrom(int row, int col) const;
  bool CursorAt(int row, int col) const {
    return screen_.cursorRow() == row && screen_.cursorCol() == col;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  int status_ = -1;
  VtermScreen screen_;
  std::string received_;
};

}  // namespace testing_support
