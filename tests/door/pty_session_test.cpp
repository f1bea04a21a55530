// A door on the real Linux platform with its caller on a pseudo-terminal, seen through a real
// terminal emulator: what the caller's terminal shows at a prompt and while typing at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/linux/linux_platform.h"
#include "support/pseudo_terminal.h"
#include "support/vterm_screen.h"

namespace {

using testing_support::PseudoTerminal;
using testing_support::VtermScreen;

std::unique_ptr<lintel::Door> DoorOnSerialPort(const std::string& device) {
  const std::string com = "1=" + device;
  const std::vector<const char*> argv = {"cfever30", "--com", com.c_str(), "--console", "none"};
  const lintel::platform::LinuxOptions options =
      lintel::platform::ParseLinuxOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.error, "");
  auto door = std::make_unique<lintel::Door>(lintel::platform::MakeLinuxPlatform(options));
  lintel::Session& s = door->session;
  s.DoorName = "Coinfever!";
  s.DoorVersion = " v2.0";
  s.IdleLimit = 240;
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  s.LocalDisplay = -1;
  s.BaudText = "19200";
  s.UserName = "JOHN DOE";
  s.ComPort = 1;
  s.MinutesAtEntry = 60;
  door->ComOpen(1, 0, 8, 0, 0, 2);
  door->state.carrierEventArmed = true;
  door->state.carrierEventOn = true;
  door->state.sysopKeysEnabled = true;
  return door;
}

TEST(PtySession, PromptAndEchoAsTheCallersTerminalShowsThem) {
  PseudoTerminal pty;
  std::unique_ptr<lintel::Door> door = DoorOnSerialPort(pty.slavePath());
  VtermScreen caller(25, 80, VtermScreen::Encoding::Cp437);

  door->ClearScreen();
  door->ShowText("Your name? ", 14, 0, 0, 0, 5, 10, 0, 0, 0);
  caller.Feed(pty.ReadUntil("name? "));
  EXPECT_EQ(caller.Text(5), std::string(9, ' ') + "Your name?");
  EXPECT_EQ(caller.cursorRow(), 5);

  // Typed before the door reads: the bytes wait in the line. A typo is rubbed out.
  pty.Write("Bobx\bby\r");
  door->GetKeyInput(20, 60, 10, 0);  // the time-out only guards against a hang
  EXPECT_EQ(door->session.InputLine, "Bobby");
  caller.Feed(pty.ReadUntil("\r\n"));
  EXPECT_EQ(caller.Text(5), std::string(9, ' ') + "Your name? Bobby");
  const VtermScreen::CellInfo echoed = caller.Cell(5, 21);
  EXPECT_EQ(echoed.text, "B");
  EXPECT_EQ(VtermScreen::PcColor(echoed.fg) % 8, 2);  // light green, the call's colour
  EXPECT_TRUE(echoed.bold);
  EXPECT_EQ(caller.cursorRow(), 6);
  EXPECT_EQ(caller.cursorCol(), 1);

  // What a terminal sends for F10 and F8 is neither a sysop key nor typing; Backspace (DEL)
  // rubs out.
  door->ShowText("Again? ", 14, 0, 0, 0, 0, 0, 0, 0, 0);
  pty.Write("\x1b[21~\x1b[19~yx\x7f\r");
  door->GetKeyInput(0, 60, 10, 0);
  EXPECT_EQ(door->session.InputLine, "y");
  EXPECT_EQ(door->state.ChatActive, 0);
  caller.Feed(pty.ReadUntil("\r\n"));
  EXPECT_EQ(caller.Text(6), "Again? y");
  EXPECT_EQ(caller.cursorRow(), 7);
}

}  // namespace
