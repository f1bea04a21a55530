#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_parts.h"
#include "support/pseudo_terminal.h"
#include "support/test_door.h"
#include "support/vterm_screen.h"
#include "term/console_renderer.h"

namespace lintel::platform {
namespace {

using testing_support::PseudoTerminal;
using testing_support::VtermScreen;

// The end of every frame that leaves the cursor shown.
constexpr std::string_view kFrameEnd = "\x1b[?25h";

// A model with an escape sequence typed into it (a caller's name, say) and a few colours.
ScreenModel SampleModel() {
  ScreenModel m;
  m.Locate(1, 1);
  m.SetColor(7, 0);
  m.Print("X\x1b[2JY");
  m.Locate(3, 10);
  m.SetColor(14, 1);
  m.Print("\xdb\xb0");
  m.SetColor(12 + 16, 0);  // blinking light red
  m.Print("!");
  m.SetColor(2, 7);
  m.Put(25, 80, Cell{'\x01', 0x72});
  m.Locate(5, 7);
  return m;
}

TEST(ConsoleRenderer, TerminalShowsGlyphsAndColoursNeverRawBytes) {
  ScreenModel m = SampleModel();
  ConsoleRenderer r;
  VtermScreen term;
  std::string frame = r.Update(m);
  term.Feed(frame);

  // The ESC in the model is the glyph, and the "[2J" after it did not clear anything.
  EXPECT_EQ(term.Text(1), "X\u2190[2JY");
  EXPECT_EQ(term.Cell(3, 10).text, "\u2588");
  EXPECT_EQ(term.Cell(3, 11).text, "\u2591");
  EXPECT_EQ(term.Cell(25, 80).text, "\u263A");

  struct Case {
    int row, col;
    int pcFg, pcBg;
    bool blink;
  };
  const Case cases[] = {
      {1, 1, 7, 0, false}, {3, 10, 14, 1, false}, {3, 12, 12, 0, true}, {25, 80, 2, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    VtermScreen::CellInfo cell = term.Cell(c.row, c.col);
    EXPECT_EQ(VtermScreen::PcColor(cell.fg), c.pcFg);
    EXPECT_EQ(VtermScreen::PcColor(cell.bg), c.pcBg);
    EXPECT_EQ(cell.blink, c.blink);
  }
  EXPECT_EQ(term.cursorRow(), 5);
  EXPECT_EQ(term.cursorCol(), 7);
  EXPECT_TRUE(term.cursorVisible());

  // Only what changed is sent again; nothing when nothing changed.
  m.Locate(3, 10);
  m.SetColor(15, 4);
  m.Print("Z");
  m.SetCursorVisible(false);
  std::string update = r.Update(m);
  EXPECT_LT(update.size(), 40u);
  term.Feed(update);
  EXPECT_EQ(term.Cell(3, 10).text, "Z");
  EXPECT_EQ(VtermScreen::PcColor(term.Cell(3, 10).bg), 4);
  EXPECT_EQ(term.Cell(3, 11).text, "\u2591");
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_EQ(r.Update(m), "");

  // After Invalidate the whole screen is drawn again, on a fresh terminal too.
  r.Invalidate();
  VtermScreen fresh;
  fresh.Feed(r.Update(m));
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    EXPECT_EQ(fresh.Text(row), term.Text(row)) << "row " << row;
  }
}

TEST(LinuxConsole, DrawsOnItsTerminalAndRestoresIt) {
  PseudoTerminal pty;
  termios before{};
  {
    int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    tcgetattr(slave, &before);
    close(slave);
  }
  ASSERT_NE(before.c_lflag & ICANON, 0u);

  VtermScreen term;
  {
    LinuxConsole console(ConsoleMode::Device, pty.slavePath());
    ASSERT_FALSE(console.Headless());
    console.screen() = SampleModel();
    console.screen().SetCursorVisible(true);
    console.Present();
    term.Feed(pty.ReadUntil(kFrameEnd));
    EXPECT_TRUE(term.altScreen());
    EXPECT_EQ(term.Text(1), "X\u2190[2JY");
    EXPECT_EQ(VtermScreen::PcColor(term.Cell(3, 12).fg), 12);

    int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    termios during{};
    tcgetattr(slave, &during);
    close(slave);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);

    console.Beep();
    console.screen().Locate(10, 1);
    console.screen().Print("more");
    console.Present();
    term.Feed(pty.ReadUntil(kFrameEnd));
    EXPECT_EQ(term.Text(10), "more");
    EXPECT_EQ(term.bells(), 1);
  }
  term.Feed(pty.ReadUntil("\x1b[?1049l"));
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());

  int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  termios after{};
  tcgetattr(slave, &after);
  close(slave);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(LinuxConsole, TerminalRestoredWhenTheProcessDiesWithoutCleanUp) {
  PseudoTerminal pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* console = new LinuxConsole(ConsoleMode::Device, pty.slavePath());
    console->Present();
    _exit(0);  // no destructors, as after a crash
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string seen = pty.ReadUntil("\x1b[?1049l");
  EXPECT_NE(seen.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos);

  int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  termios after{};
  tcgetattr(slave, &after);
  close(slave);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST(LinuxConsole, HeadlessModesDrawNothing) {
  LinuxConsole none(ConsoleMode::None, "");
  EXPECT_TRUE(none.Headless());
  none.Present();  // must not fail
  none.Beep();
  LinuxConsole missing(ConsoleMode::Device, "/nonexistent/tty");
  EXPECT_TRUE(missing.Headless());
  LinuxConsole notATerminal(ConsoleMode::Device, "/dev/null");
  EXPECT_TRUE(notATerminal.Headless());
}

LinuxOptions ConsoleOn(const std::string& path) {
  LinuxOptions o;
  o.console = path;
  return o;
}

TEST(LinuxKeyboard, KeysFromTheConsoleTerminal) {
  PseudoTerminal pty;
  LinuxPlatform p(ConsoleOn(pty.slavePath()));
  // No keys before the console has taken its terminal.
  EXPECT_FALSE(p.keyboard().Poll());
  p.console().Present();
  pty.ReadUntil(kFrameEnd);

  pty.Write("a\x1bOR\x1b[A\x7f\r\x1bx");
  const std::vector<LocalKey> want = {LocalKey::Char('a'),
                                      LocalKey::Sysop(SysopKey::F3),
                                      LocalKey::Extended(scan::kUp),
                                      LocalKey::Char(8),
                                      LocalKey::Char(13),
                                      LocalKey::Sysop(SysopKey::AltX)};
  std::vector<LocalKey> got;
  while (got.size() < want.size()) {
    p.Wait(-1, WakeOn::Keys);
    while (auto k = p.keyboard().Poll()) {
      got.push_back(*k);
    }
  }
  EXPECT_EQ(got, want);

  // A lone ESC: the wait ends by itself once the escape wait has run out.
  pty.Write("\x1b");
  std::optional<LocalKey> esc;
  while (!esc) {
    p.Wait(-1, WakeOn::Keys);
    esc = p.keyboard().Poll();
  }
  EXPECT_EQ(*esc, LocalKey::Char(27));
}

// Between waits the terminal is read only now and then; a key pressed while the door is busy
// and never waits still comes in.
TEST(LinuxKeyboard, AKeyPressedWhileTheDoorIsBusyComesInWithoutAWait) {
  PseudoTerminal pty;
  LinuxPlatform p(ConsoleOn(pty.slavePath()));
  p.console().Present();
  pty.ReadUntil(kFrameEnd);
  EXPECT_FALSE(p.keyboard().Poll());
  pty.Write("k");
  std::optional<LocalKey> key;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!key && std::chrono::steady_clock::now() < giveUp) {
    key = p.keyboard().Poll();
    usleep(5000);
  }
  EXPECT_EQ(key, LocalKey::Char('k'));
}

// The sysop's terminal gets a frame at most every kFrameSeconds: a change within that time is
// held and drawn once it is due; a change after a pause is drawn at once.
TEST(SysopConsole, AChangeWithinTheFrameTimeIsHeldUntilItIsDue) {
  PseudoTerminal pty;
  testing_support::TempDir dir;
  SignalState signals;
  fake::FakeClock clock;
  LinuxConsole local(ConsoleMode::Device, pty.slavePath());
  node_console::Server server(dir.path(), local.screen(), signals);
  SysopConsole console(local, server, clock);
  VtermScreen term;
  auto show = [&](int row, const char* text) {
    console.screen().Locate(row, 1);
    console.screen().Print(text);
    console.Present();
  };
  show(1, "first");
  term.Feed(pty.ReadUntil(kFrameEnd));
  EXPECT_EQ(term.Text(1), "first");
  EXPECT_EQ(console.FrameDue(), -1);

  const double frame = SysopConsole::kFrameSeconds;
  clock.Advance(frame / 4);
  show(2, "second");
  EXPECT_NEAR(console.FrameDue(), frame * 3 / 4, 1e-9);
  clock.Advance(frame / 4);
  show(3, "third");
  console.DrawDue();
  EXPECT_NEAR(console.FrameDue(), frame / 2, 1e-9);  // still held, not drawn
  EXPECT_EQ(pty.ReadAvailable(), "");

  clock.Advance(frame / 2);
  EXPECT_EQ(console.FrameDue(), 0);
  console.DrawDue();
  EXPECT_EQ(console.FrameDue(), -1);
  term.Feed(pty.ReadUntil(kFrameEnd));
  EXPECT_EQ(term.Text(2), "second");
  EXPECT_EQ(term.Text(3), "third");

  clock.Advance(1);
  show(4, "after a pause");
  EXPECT_EQ(console.FrameDue(), -1);
  term.Feed(pty.ReadUntil(kFrameEnd));
  EXPECT_EQ(term.Text(4), "after a pause");
}

// A held frame ends the wait that follows: the sysop's terminal shows it with no input coming.
TEST(SysopConsole, AWaitDrawsTheHeldFrame) {
  PseudoTerminal pty;
  LinuxPlatform p(ConsoleOn(pty.slavePath()));
  p.console().screen().Print("first");
  p.console().Present();
  pty.ReadUntil("first");
  p.console().screen().Locate(5, 1);
  p.console().screen().Print("held");
  p.console().Present();  // within the frame time: held (or drawn, were the test this slow)
  p.Wait(2, WakeOn::Keys);
  EXPECT_NE(pty.ReadUntil("held").find("held"), std::string::npos);
}

TEST(LinuxConsole, GivesWayToTheCallersLine) {
  PseudoTerminal pty;
  LinuxOptions o = ConsoleOn(pty.slavePath());
  o.comDevices[1] = pty.slavePath();
  LinuxPlatform p(o);
  EXPECT_FALSE(p.console().Headless());
  ASSERT_TRUE(p.line().Open(1, 0, false).ok());
  EXPECT_TRUE(p.console().Headless());
  p.console().screen().Print("sysop only");
  p.console().Present();
  ASSERT_TRUE(p.line().Send("caller"));
  // The caller's side gets what was sent and nothing of the sysop's screen.
  EXPECT_EQ(pty.ReadUntil("caller"), "caller");
}

}  // namespace
}  // namespace lintel::platform
