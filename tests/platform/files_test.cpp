#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_door.h"

namespace {

using lintel::platform::Files;
using testing_support::TempDir;

TEST(Files, ResolvesNamesCaseInsensitivelyAsOnDos) {
  TempDir dir;
  ::mkdir((dir.path() + "/Node1").c_str(), 0755);
  dir.Write("Node1/door.sys", "x");
  dir.Write("pcboard.DAT", "y");
  Files files(dir.path());
  EXPECT_TRUE(files.Exists("NODE1/DOOR.SYS"));
  EXPECT_TRUE(files.Exists(dir.path() + "/node1/Door.Sys"));
  EXPECT_EQ(files.Resolve("PCBOARD.DAT"), dir.path() + "/pcboard.DAT");
  EXPECT_EQ(*files.ReadAll("PCBoard.dat"), "y");
  EXPECT_FALSE(files.Exists("nothere.sys"));
  EXPECT_EQ(files.ReadAll("nothere.sys").code(), 53);
  EXPECT_EQ(files.ReadAll("nodir/x.sys").code(), 53);
  EXPECT_EQ(files.ReadAll("pcboard.DAT/x").code(), 76);
}

TEST(Files, ReadsLinesEndingInCrLfOrLf) {
  TempDir dir;
  dir.Write("a.txt", "one\r\ntwo\nthree\r\n\r\nlast");
  Files files(dir.path());
  EXPECT_EQ(*files.ReadLines("a.txt"),
            (std::vector<std::string>{"one", "two", "three", "", "last"}));
  dir.Write("eof.txt", "one\r\ntwo\r\n\x1aSAUCE00");
  EXPECT_EQ(*files.ReadLines("eof.txt"), (std::vector<std::string>{"one", "two"}));
  dir.Write("empty.txt", "");
  EXPECT_TRUE(files.ReadLines("empty.txt")->empty());
  EXPECT_EQ(Files::JoinLines({"a", "b"}), "a\r\nb\r\n");
}

TEST(Files, RecordsAreNumberedFromOne) {
  TempDir dir;
  dir.Write("r.dat", "AAAABBBBCC");
  Files files(dir.path());
  EXPECT_EQ(*files.ReadRecord("r.dat", 2, 4), "BBBB");
  EXPECT_EQ(*files.ReadRecord("r.dat", 3, 4), std::string("CC\0\0", 4));
  EXPECT_EQ(files.ReadRecord("r.dat", 4, 4).code(), 62);
  EXPECT_EQ(files.ReadRecord("r.dat", 0, 4).code(), 63);
  ASSERT_TRUE(files.WriteRecord("r.dat", 2, "bbbb").ok());
  EXPECT_EQ(dir.Read("r.dat"), "AAAAbbbbCC");
  EXPECT_EQ(files.WriteRecord("r.dat", -1, "x").code(), 63);
}

TEST(Files, AtomicReplaceKeepsTheNameAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("CFPLAYER.DAT", "old");
  Files files(dir.path());
  ASSERT_TRUE(files.WriteAtomic("cfplayer.dat", "new").ok());
  EXPECT_EQ(dir.Read("CFPLAYER.DAT"), "new");
  EXPECT_FALSE(dir.Exists("cfplayer.dat"));
  ASSERT_TRUE(files.Append("log.txt", "a\r\n").ok());
  ASSERT_TRUE(files.Append("LOG.TXT", "b\r\n").ok());
  EXPECT_EQ(dir.Read("log.txt"), "a\r\nb\r\n");
  auto handle = files.OpenAppend("log.txt");
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(files.Write(*handle, "c\r\n").ok());
  files.CloseAll();
  EXPECT_EQ(files.Write(*handle, "d").code(), 52);
  EXPECT_EQ(dir.Read("log.txt"), "a\r\nb\r\nc\r\n");
}

}  // namespace
