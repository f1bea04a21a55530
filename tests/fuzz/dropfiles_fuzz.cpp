// Start-up on any drop file, in each format (the first byte chooses; the companion files come
// from the reader tests' fixtures), then the write-back. What the door wrote must read back,
// and what the BBS takes from it (the caller, the level, the time) must come back the same
// after a second write-back. (Bytes may differ: a malformed DOOR.SYS date is rebuilt by rule at
// every read.)

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/fake/fake_platform.h"

namespace {

struct Format {
  const char* fixture;
  const char* drop;
};
constexpr Format kFormats[] = {
    {"doorsys_mystic", "door.sys"}, {"doorsys_ra", "DOOR.SYS"}, {"callinfo", "CALLINFO.BBS"},
    {"chain_wwiv", "chain.txt"},    {"door32", "door32.sys"},   {"dorinfo_wwiv", "dorinfo1.def"},
    {"pcboard", "PCBOARD.SYS"},     {"sfdoors", "SFDOORS.DAT"}, {"userinfo", "USERINFO.DAT"},
    {"userssys", "USERS.SYS"},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Empty(const std::string& dir);

const std::string& WorkDir() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& dir = *new std::string([] {
    // Memory-backed where there is one: every write-back is flushed to disk.
    std::string pattern = "/dev/shm/dropfiles_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      pattern = "/tmp/dropfiles_fuzz.XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
      }
    }
    std::atexit([] {
      Empty(WorkDir());
      rmdir(WorkDir().c_str());
    });
    return pattern;
  }());
  return dir;
}

void Empty(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") {
        unlink((dir + "/" + e->d_name).c_str());
      }
    }
    closedir(d);
  }
}

// Empties the work directory and puts a fixture's files in it.
void Prepare(const Format& format) {
  const std::string& dir = WorkDir();
  Empty(dir);
  const std::string from =
      std::string(COINFEVER_SOURCE_DIR) + "/tests/dropfiles/fixtures/" + format.fixture;
  if (DIR* d = opendir(from.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') {
        WriteFile(dir + "/" + e->d_name, ReadFile(from + "/" + e->d_name));
      }
    }
    closedir(d);
  }
  WriteFile(dir + "/node.cfg", std::string(format.drop) + "\r\nFuzz BBS\r\nSysop\r\nName\r\n");
}

// What a BBS reads back from the drop file.
struct Caller {
  std::string name;
  std::int32_t level = 0;
  std::int16_t timeAllowed = 0;
  std::string baud;
  bool operator==(const Caller&) const = default;
};

// Starts a door on the work directory and, when start-up took the drop file, writes it back;
// what start-up read. Nothing when start-up refused it.
std::optional<Caller> StartAndWriteBack() {
  auto platform = std::make_unique<lintel::platform::fake::FakePlatform>(WorkDir());
  lintel::platform::fake::FakePlatform& fake = *platform;
  fake.fakeClock().Set(2026, 12, 23, 14, 30, 0);
  fake.fakeProcess().commandTail = "node.cfg";
  lintel::Door door(std::move(platform));
  door.session.DoorName = "Coinfever!";
  door.session.ProgramId = "CFEVER20";
  door.session.IdleLimit = 240;
  try {
    door.StartDoor();
  } catch (const lintel::DoorExit&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const lintel::Session& s = door.session;
  const Caller read{s.UserName, s.SecurityLevel, s.TimeAllowed, s.BaudText};
  try {
    door.EndDoor("N");
  } catch (const lintel::DoorExit&) {
  } catch (const std::exception&) {
  }
  return read;
}

[[noreturn]] void Finding(const Format& format, const char* what) {
  std::fprintf(stderr, "dropfiles_fuzz: %s %s (files in %s)\n", format.drop, what,
               WorkDir().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Format& format = kFormats[data[0] % kFormatCount];
  Prepare(format);
  const std::string dropPath = WorkDir() + "/" + format.drop;
  WriteFile(dropPath, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!StartAndWriteBack()) {
    return 0;
  }
  const std::optional<Caller> first = StartAndWriteBack();
  if (!first) {
    Finding(format, "as the door wrote it does not read back");
  }
  const std::optional<Caller> second = StartAndWriteBack();
  if (!second) {
    Finding(format, "written a second time does not read back");
  }
  if (!(*second == *first)) {
    Finding(format, "gives the BBS another caller after a second write-back");
  }
  return 0;
}
