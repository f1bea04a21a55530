// A writer that fails part-way leaves the BBS its drop file as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "dropfiles/putsys.h"
#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

// Limits the size of any file this process writes, so a write stops part-way as on a full
// disk; restores the limit and the signal on the way out.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = nullptr;
};

TEST(WriterFailure, LeavesTheOldFileWholeAndGoesToTheErrorPath) {
  TestDoor t;
  const std::string old = "COM1:\r\n2400\r\n";
  t.dir.Write("DOOR.SYS", old);
  t.door.session.DropFilePath = t.dir.path() + "/DOOR.SYS";
  t.door.session.Comment = std::string(200, 'c');  // the new file passes the limit
  std::string how;
  {
    const FileSizeLimit limit(150);
    how = t.Run([&] { t.door.EndDoor("N"); });
  }
  EXPECT_EQ(how, "error " + std::to_string(lintel::platform::ErrorCodeFromErrno(EFBIG)));
  EXPECT_EQ(t.dir.Read("DOOR.SYS"), old);
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "DOOR.SYS" || name == "LINTEL.ERR") << name;
  }
}

}  // namespace
