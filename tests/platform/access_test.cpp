// Whether a user may write a path, from its owner and mode, for a user the process is not.

#include "platform/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_door.h"

namespace lintel::platform {
namespace {

// Each row makes its entry in a fresh temporary directory, gives it the row's owner and mode, and
// asks WriteBlocked about an identity that exists only in the test, so no process has to run as
// that user.
TEST(Access, WriteBlockedFollowsTheKernelsOrderOfOwnerGroupAndOthers) {
  // The entries belong to these ids: root's own when the test runs as root (chown), else the
  // test's user's.
  const bool root = geteuid() == 0;
  // Only root can give an entry to another user, so an ordinary run keeps the process's own ids
  // and leaves out the chown below.
  const unsigned owner = root ? 4242 : geteuid();
  const unsigned group = root ? 4343 : getegid();
  // One above the entry's owner, so this id never equals it; otherGroup does the same for the
  // group.
  const unsigned stranger = owner + 1;
  const unsigned otherGroup = group + 1;
  enum class Who { Owner, OwnerInGroup, Member, Other, Root };
  struct Case {
    const char* name;
    bool dir;
    unsigned mode;
    Who who;
    bool blocked;
  };
  // Blocked means any needed bit is missing from the one class that applies. In 0755 a member gets
  // r-x and lacks write; in 0664 a member of a directory gets rw- and lacks search; in 0620 a
  // member of a file gets -w- and lacks read.
  const Case cases[] = {
      {"directory 0755, its owner", true, 0755, Who::Owner, false},
      {"directory 0755, a group member", true, 0755, Who::Member, true},
      {"directory 0775, a group member", true, 0775, Who::Member, false},
      {"directory 2775, a group member", true, 02775, Who::Member, false},
      {"directory 0775, another user", true, 0775, Who::Other, true},
      {"directory 0757, another user", true, 0757, Who::Other, false},
      {"directory 0555, its owner", true, 0555, Who::Owner, true},
      {"directory 0664, a group member (no search)", true, 0664, Who::Member, true},
      {"file 0644, its owner", false, 0644, Who::Owner, false},
      {"file 0644, a group member", false, 0644, Who::Member, true},
      {"file 0664, a group member", false, 0664, Who::Member, false},
      {"file 0620, a group member (no read)", false, 0620, Who::Member, true},
      {"file 0666, another user", false, 0666, Who::Other, false},
      {"file 0444, its owner", false, 0444, Who::Owner, true},
      {"file 0066, its owner in the group: the owner's bits decide", false, 0066, Who::OwnerInGroup,
       true},
      {"file 0000, root", false, 0000, Who::Root, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/entry";
    if (c.dir) {
      std::filesystem::create_directory(path);
    } else {
      dir.Write("entry", "x");
    }
    if (root) {
      ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    }
    // chmod sets the mode exactly, while the modes given at creation pass through the umask.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    // Starts as a user who matches neither owner nor group; the branches below add just what the
    // row asks for.
    UserIdentity user{"tester", stranger, otherGroup, {otherGroup}, false};
    if (c.who == Who::Owner || c.who == Who::OwnerInGroup) {
      user.uid = owner;
    }
    if (c.who == Who::Member || c.who == Who::OwnerInGroup) {
      // The primary gid stays otherGroup, so membership has to be found in the groups list.
      user.groups.push_back(group);
    }
    if (c.who == Who::Root) {
      user = UserIdentity{"root", 0, 0, {0}, false};
    }
    const std::optional<WriteBlock> block = WriteBlocked(path, user);
    EXPECT_EQ(block.has_value(), c.blocked);
    if (block) {
      EXPECT_EQ(block->why, "Permission denied");
      // The reported mode holds the permission and set-id bits alone: 02775 would come back as
      // 02775, without the file type.
      EXPECT_EQ(block->mode, c.mode);
      EXPECT_EQ(block->gid, group);
    }
    chmod(path.c_str(), 0700);  // so that the directory can be removed
  }
}

TEST(Access, WhatIsNotThereOrIsNoFileIsNoPermissionQuestion) {
  testing_support::TempDir dir;
  const UserIdentity nobody{"nobody", 65534, 65534, {65534}, false};
  EXPECT_FALSE(WriteBlocked(dir.path() + "/missing", nobody));
  // Mode 0600 gives nobody no access, yet a FIFO still yields no block.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(WriteBlocked(dir.path() + "/fifo", nobody));
}

TEST(Access, UsersAreLookedUpByNameOrNumber) {
  Result<UserIdentity> byName = LookUpUser("root");
  ASSERT_TRUE(byName.ok());
  EXPECT_EQ(byName->uid, 0u);
  EXPECT_TRUE(InGroup(*byName, 0));
  // Looking a user up by name leaves self false, even for root in a run as root; CurrentUser sets
  // it.
  EXPECT_FALSE(byName->self);
  Result<UserIdentity> byNumber = LookUpUser("0");
  ASSERT_TRUE(byNumber.ok());
  EXPECT_EQ(byNumber->name, "root");
  Result<UserIdentity> none = LookUpUser("no-such-user-here");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.detail(), "no user no-such-user-here on this system");
  EXPECT_TRUE(CurrentUser().self);
  EXPECT_EQ(CurrentUser().uid, geteuid());
}

TEST(Access, DescribeNamesThePathTheReasonTheOwnerAndTheMode) {
  // The mode is printed as four octal digits, so 0755 keeps its leading zero and 02664 becomes
  // 2664.
  EXPECT_EQ(Describe({"/var/lib/coinfever", "Permission denied", "root:root", 0755, 0}),
            "/var/lib/coinfever: Permission denied (owner root:root, mode 0755)");
  EXPECT_EQ(Describe({"/g/stats.dat", "Read-only file system", "bbs:coinfever", 02664, 0}),
            "/g/stats.dat: Read-only file system (owner bbs:coinfever, mode 2664)");
}

}  // namespace
}  // namespace lintel::platform
