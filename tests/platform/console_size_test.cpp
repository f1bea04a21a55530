// The sysop's console on terminals of other sizes than 80x25: a short terminal keeps the
// caller's rows whole and the status rows give way, a larger one shows the screen in its top
// left corner.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/linux/linux_parts.h"
#include "support/pseudo_terminal.h"
#include "support/vterm_screen.h"
#include "term/console_renderer.h"

namespace lintel::platform {
namespace {

using testing_support::PseudoTerminal;
using testing_support::VtermScreen;

// Every row names itself; the status rows run the full 80 columns, as the status bar does, and
// end in a mark at column 80.
ScreenModel Numbered(int cursorRow) {
  ScreenModel m;
  for (int r = 1; r <= 23; ++r) {
    m.Locate(r, 1);
    m.Print("row " + std::to_string(r));
  }
  for (int r : {24, 25}) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      m.Put(r, c, Cell{static_cast<std::uint8_t>('0' + c % 10), 0x70});
    }
    m.Put(r, 1, Cell{static_cast<std::uint8_t>(r == 24 ? 'S' : 'T'), 0x70});
    m.Put(r, 80, Cell{'|', 0x70});
  }
  m.Locate(cursorRow, 3);
  return m;
}

std::string StatusText(int row, int cols) {
  std::string s(1, row == 24 ? 'S' : 'T');
  for (int c = 2; c <= std::min(cols, 80); ++c) {
    s += c == 80 ? '|' : static_cast<char>('0' + c % 10);
  }
  return s;
}

TEST(ConsoleSize, TheCallersRowsStayWholeAndTheStatusRowsGiveWay) {
  struct Case {
    const char* name;
    int rows, cols;
    int cursorRow;      // in the model
    int firstBodyRow;   // the model row the terminal's row 1 shows
    int bodyRows;       // terminal rows showing the caller's screen
    int statusRows;     // status rows shown below them (24, then 25)
    int cursorTermRow;  // where the terminal shows the cursor
  };
  const Case cases[] = {
      {"80x24, cursor near the top", 24, 80, 5, 1, 23, 1, 5},
      {"80x24, cursor on row 23", 24, 80, 23, 1, 23, 1, 23},
      {"80x23", 23, 80, 23, 1, 23, 0, 23},
      {"60x20, cursor on row 12", 20, 60, 12, 1, 18, 2, 12},
      {"80x10, cursor on row 20", 10, 80, 20, 13, 8, 2, 8},
      {"100x30", 30, 100, 23, 1, 23, 2, 23},
      {"80x25", 25, 80, 7, 1, 23, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleRenderer r;
    VtermScreen term(c.rows, c.cols);
    term.Feed("\x1b[?7l");  // auto-wrap off, as the console sets it
    term.Feed(r.Update(Numbered(c.cursorRow), {c.rows, c.cols}));
    for (int t = 1; t <= c.bodyRows; ++t) {
      EXPECT_EQ(term.Text(t), "row " + std::to_string(c.firstBodyRow + t - 1)) << "row " << t;
    }
    for (int k = 0; k < c.statusRows; ++k) {
      EXPECT_EQ(term.Text(c.bodyRows + 1 + k), StatusText(24 + k, c.cols));
    }
    for (int t = c.bodyRows + c.statusRows + 1; t <= c.rows; ++t) {
      EXPECT_EQ(term.Text(t), "") << "row " << t;
    }
    EXPECT_EQ(term.cursorRow(), c.cursorTermRow);
    EXPECT_EQ(term.cursorCol(), 3);
  }
}

TEST(ConsoleSize, ATerminalThatChangesSizeIsRedrawnForItsNewSize) {
  ConsoleRenderer r;
  const ScreenModel m = Numbered(23);
  VtermScreen big(25, 80);
  big.Feed(r.Update(m, {25, 80}));
  EXPECT_EQ(r.Update(m, {25, 80}), "");
  VtermScreen small(24, 80);
  small.Feed("\x1b[?7l");
  small.Feed(r.Update(m, {24, 80}));
  EXPECT_EQ(small.Text(1), "row 1");
  EXPECT_EQ(small.Text(24), StatusText(24, 80));
}

// The console on a pseudo-terminal of the given size, as the sysop's terminal window.
struct SizedConsole {
  SizedConsole(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(pty.masterFd(), TIOCSWINSZ, &ws);
  }
  PseudoTerminal pty;
};

TEST(ConsoleSize, OnAPseudoTerminal) {
  struct Case {
    int rows, cols;
    bool warned;
  };
  for (const Case& c : {Case{24, 80, true}, Case{30, 100, false}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    SizedConsole sized(c.rows, c.cols);
    VtermScreen term(c.rows, c.cols);
    std::string before;
    {
      LinuxConsole console(ConsoleMode::Device, sized.pty.slavePath());
      ASSERT_FALSE(console.Headless());
      console.screen() = Numbered(23);
      console.Present();
      const std::string frame = sized.pty.ReadUntil("\x1b[?25h");
      before = frame.substr(0, frame.find("\x1b[?1049h"));
      // The warning on the console's own screen, before the first frame of the caller's.
      const std::size_t warning = frame.find("Console 80x24 is smaller than 80x25:");
      EXPECT_EQ(warning != std::string::npos, c.warned);
      if (c.warned) {
        VtermScreen first(c.rows, c.cols);
        first.Feed(frame.substr(0, frame.find("\x1b[?25l", warning)));
        EXPECT_EQ(first.Text(1), "Console 80x24 is smaller than 80x25:");
        EXPECT_EQ(first.Text(2), "the caller's rows are kept whole, the status rows give way.");
      }
      term.Feed(frame);
      EXPECT_EQ(term.Text(1), "row 1");
      EXPECT_EQ(term.Text(23), "row 23");
      EXPECT_EQ(term.Text(24), StatusText(24, c.cols));
      if (!c.warned) {
        EXPECT_EQ(term.Text(25), StatusText(25, c.cols));
      }
      EXPECT_EQ(term.cursorRow(), 23);
    }
    term.Feed(sized.pty.ReadUntil("\x1b[?1049l"));
    // Nothing is left on the main screen for after the door.
    EXPECT_EQ(before, "");
  }
}

}  // namespace
}  // namespace lintel::platform
