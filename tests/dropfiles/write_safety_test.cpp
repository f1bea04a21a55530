// A writer that fails part-way leaves the BBS its drop file as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_TRUE(name == "DOOR.SYS" || name == "LINTEL.ERR" || name == "lintel.log") << name;
  }
}

// BBS layouts the atomic replace cannot take as it is: the node's DOOR.SYS a symbolic link into
// the BBS's own tree, or a node directory the door may not write holding a DOOR.SYS it may.
TEST(WriterLayouts, ASymlinkedOrUnreplaceableDropFileGetsItsNewContents) {
  for (const bool readOnlyDir : {false, true}) {
    SCOPED_TRACE(readOnlyDir ? "read-only node directory" : "symbolic link");
    if (readOnlyDir && ::geteuid() != 0) {
      GTEST_SKIP() << "needs root to act as another user";
    }
    TestDoor t;
    const std::string old = "COM1:\r\n2400\r\n";
    std::string file = t.dir.path() + "/DOOR.SYS";
    if (readOnlyDir) {
      t.dir.Write("DOOR.SYS", old);
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(t.dir.path().c_str(), 0555), 0);
    } else {
      ASSERT_EQ(::mkdir((t.dir.path() + "/bbs").c_str(), 0755), 0);
      t.dir.Write("bbs/DOOR.SYS", old);
      ASSERT_EQ(::symlink("bbs/DOOR.SYS", file.c_str()), 0);
      file = t.dir.path() + "/bbs/DOOR.SYS";
    }
    t.door.session.DropFilePath = t.dir.path() + "/DOOR.SYS";
    t.door.session.UserName = "NEW CONTENTS";
    // Root passes every permission check, so the read-only case runs as an ordinary user.
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (readOnlyDir && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(100);
      }
      ::_exit(t.Run([&] { t.door.EndDoor("N"); }) == "EndDoor N" ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    ::chmod(t.dir.path().c_str(), 0755);
    EXPECT_EQ(status, 0);
    const std::string now = t.dir.Read(readOnlyDir ? "DOOR.SYS" : "bbs/DOOR.SYS");
    EXPECT_NE(now.find("NEW CONTENTS"), std::string::npos) << now;
    struct stat st {};
    ASSERT_EQ(::lstat((t.dir.path() + "/DOOR.SYS").c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), !readOnlyDir);
  }
}

}  // namespace
