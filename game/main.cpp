// cfever30: the Coinfever door.
#include <cstdio>

#include "game/game.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  const lintel::platform::LinuxOptions options = lintel::platform::ParseLinuxOptions(argc, argv);
  if (options.help) {
    std::fputs(lintel::platform::LinuxOptionsHelp("cfever30").c_str(), stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "cfever30: %s\n", options.error.c_str());
    return 0;  // a door always hands exit code 0 back to the BBS
  }
  lintel::Door door(lintel::platform::MakeLinuxPlatform(options));
  return lintel::RunDoor(door, [](lintel::Door& d) { coinfever::RunGame(d); });
}
