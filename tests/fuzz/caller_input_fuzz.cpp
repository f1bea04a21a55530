// A caller's bytes as they come off a telnet socket: through the telnet filter (split where the
// input chooses), then the door's input routines until every byte is taken. No caller byte
// ever starts a sysop function.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "term/telnet.h"

namespace {

std::unique_ptr<lintel::Door> MakeDoor(lintel::platform::fake::FakePlatform*& fake) {
  auto platform = std::make_unique<lintel::platform::fake::FakePlatform>("/nonexistent");
  fake = platform.get();
  fake->fakeClock().Set(2026, 12, 23, 12, 0, 0);
  auto door = std::make_unique<lintel::Door>(std::move(platform));
  lintel::Session& s = door->session;
  s.IdleLimit = 240;
  s.AnsiMode = -1;
  s.AnsiColor = -1;
  s.LocalDisplay = -1;
  s.BaudText = "19200";
  s.UserName = "FUZZ CALLER";
  s.MinutesAtEntry = 60;
  s.DropFormat = lintel::DropFormat::None;
  door->ComOpen(1, 0, 8, 0, 0, 2);
  door->state.carrierEventArmed = true;
  door->state.carrierEventOn = true;
  door->state.sysopKeysEnabled = true;
  return door;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::string_view raw(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = raw.empty() ? 0 : data[0] % (raw.size() + 1);
  lintel::platform::TelnetFilter telnet;
  std::string reply;
  std::string bytes = telnet.Input(raw.substr(0, split), reply);
  bytes += telnet.Input(raw.substr(split), reply);

  lintel::platform::fake::FakePlatform* fake = nullptr;
  std::unique_ptr<lintel::Door> door = MakeDoor(fake);
  fake->fakeLine().Feed(bytes);
  // The routine the game would be in: a one-key menu, a line of input, or a pause.
  const int routine = data[1] % 3;
  try {
    for (int pass = 0; pass < 4096 && door->ComDataWaiting() != 0; ++pass) {
      switch (routine) {
        case 0:
          door->GetKeyInput(1, 5, 10, 0);
          break;
        case 1:
          door->GetKeyInput(30, 5, 10, 0);
          break;
        default:
          door->PressEnter();
          break;
      }
    }
  } catch (const lintel::DoorExit&) {
  } catch (const std::exception&) {
  }
  if (door->state.takeovers != 0 || fake->fakeProcess().shells != 0 ||
      !fake->fakeProcess().commands.empty()) {
    std::abort();  // a caller byte acted as a sysop key
  }
  return 0;
}
