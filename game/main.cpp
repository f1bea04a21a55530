// cfever30: the Coinfever door.
#include <cstdio>

#include "coinfever/version.h"
#include "game/game.h"
#include "platform/linux/linux_platform.h"

namespace {

// A command line the door cannot use: no session started, so the board hears it.
constexpr int kUsageExit = 2;

}  // namespace

int main(int argc, char** argv) {
  const lintel::platform::LinuxOptions options = lintel::platform::ParseLinuxOptions(argc, argv);
  if (!options.error.empty()) {
    lintel::platform::TellUsageError("cfever30", options.error);
    return kUsageExit;
  }
  if (options.help) {
    std::fputs(lintel::platform::LinuxOptionsHelp("cfever30").c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(coinfever::VersionText("cfever30").c_str(), stdout);
    return 0;
  }
  lintel::Door door(lintel::platform::MakeLinuxPlatform(options));
  if (options.check) {
    return coinfever::CheckDoor(door) ? 0 : kUsageExit;
  }
  return lintel::RunDoor(door, [](lintel::Door& d) { coinfever::RunGame(d); });
}
