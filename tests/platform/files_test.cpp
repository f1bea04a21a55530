/*
 * Exercises the door's file layer against real temporary directories: each test lays out files,
 * links and modes, runs operations through a Files object rooted there, and then inspects the disk
 * directly. Results carry a numeric code, and the object keeps its last failure with path and
 * reason, so many tests check both. The later tests turn on who can write the directory: a link in
 * a shared directory is refused unless the caller asks for it to be followed, and new files there
 * are opened to the group. Some tests fork, to get the id of a finished process or to act as an
 * unprivileged user.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/node_console/session_recorder.h"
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
  // Both the directory and the file differ in case from the disk, so every component of the path
  // has to be matched, not just the last.
  EXPECT_TRUE(files.Exists("NODE1/DOOR.SYS"));
  EXPECT_TRUE(files.Exists(dir.path() + "/node1/Door.Sys"));
  // Resolve gives back the spelling on disk, not the one asked for.
  EXPECT_EQ(files.Resolve("PCBOARD.DAT"), dir.path() + "/pcboard.DAT");
  EXPECT_EQ(*files.ReadAll("PCBoard.dat"), "y");
  EXPECT_FALSE(files.Exists("nothere.sys"));
  EXPECT_EQ(files.ReadAll("nothere.sys").code(), 53);
  // A missing directory gives the same code as a missing file; a plain file used as a directory,
  // in the next check, gives another.
  EXPECT_EQ(files.ReadAll("nodir/x.sys").code(), 53);
  EXPECT_EQ(files.ReadAll("pcboard.DAT/x").code(), 76);
}

TEST(Files, ReadsLinesEndingInCrLfOrLf) {
  TempDir dir;
  // Covers both line ends, an empty line between two CR LF pairs, and a last line with no
  // terminator, which still counts.
  dir.Write("a.txt", "one\r\ntwo\nthree\r\n\r\nlast");
  Files files(dir.path());
  EXPECT_EQ(*files.ReadLines("a.txt"),
            (std::vector<std::string>{"one", "two", "three", "", "last"}));
  // The 0x1A byte ends the text as it does on DOS, so the bytes after it give no line.
  dir.Write("eof.txt", "one\r\ntwo\r\n\x1aSAUCE00");
  EXPECT_EQ(*files.ReadLines("eof.txt"), (std::vector<std::string>{"one", "two"}));
  dir.Write("empty.txt", "");
  // An empty file has no lines at all, rather than one empty line.
  EXPECT_TRUE(files.ReadLines("empty.txt")->empty());
  // Every line gets its CR LF, the last one included.
  EXPECT_EQ(Files::JoinLines({"a", "b"}), "a\r\nb\r\n");
}

TEST(Files, RecordsAreNumberedFromOne) {
  TempDir dir;
  // Ten bytes in records of four: record 2 is bytes 4 to 7, record 3 has only "CC" and is filled
  // up with zero bytes, and record 4 would start at byte 12, past the end.
  dir.Write("r.dat", "AAAABBBBCC");
  Files files(dir.path());
  EXPECT_EQ(*files.ReadRecord("r.dat", 2, 4), "BBBB");
  // The length is given because the expected string holds zero bytes, which would otherwise end it
  // after "CC".
  EXPECT_EQ(*files.ReadRecord("r.dat", 3, 4), std::string("CC\0\0", 4));
  EXPECT_EQ(files.ReadRecord("r.dat", 4, 4).code(), 62);
  EXPECT_EQ(files.ReadRecord("r.dat", 0, 4).code(), 63);
  // No record length is passed: the four bytes go to offset (2 - 1) * 4 = 4, and the short record
  // after them must stay as it was.
  ASSERT_TRUE(files.WriteRecord("r.dat", 2, "bbbb").ok());
  EXPECT_EQ(dir.Read("r.dat"), "AAAAbbbbCC");
  EXPECT_EQ(files.WriteRecord("r.dat", -1, "x").code(), 63);
}

TEST(Files, AtomicReplaceKeepsTheNameAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("CFPLAYER.DAT", "old");
  Files files(dir.path());
  // The name differs in case from the file on disk. The new contents must land under the existing
  // name, or a case-sensitive file system would end up with two files.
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
  // CloseAll makes the handle invalid: a later write fails with a code and adds nothing to the
  // file.
  EXPECT_EQ(files.Write(*handle, "d").code(), 52);
  EXPECT_EQ(dir.Read("log.txt"), "a\r\nb\r\nc\r\n");
}

// Several files replaced together: all of them, or, when one cannot be, none, and no
// temporary left behind either way.
TEST(Files, AGroupIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  dir.Write("stats.dat", "old stats");
  dir.Write("cfplayer.dat", "old roster");
  Files files(dir.path());
  // cfhigh.dat does not exist yet, so the group has to create a file as well as replace two.
  const std::vector<Files::Replacement> all{
      {"stats.dat", "new stats"}, {"cfplayer.dat", "new roster"}, {"cfhigh.dat", "new high"}};
  ASSERT_TRUE(files.WriteAtomic(all).ok());
  EXPECT_EQ(dir.Read("stats.dat"), "new stats");
  EXPECT_EQ(dir.Read("cfplayer.dat"), "new roster");
  EXPECT_EQ(dir.Read("cfhigh.dat"), "new high");

  ASSERT_EQ(mkdir((dir.path() + "/cfhigh.dat.d").c_str(), 0755), 0);
  // The entry that cannot be replaced stands in the middle. The file before it shows that nothing
  // is put in place early, the one after it that the write does not carry on.
  const std::vector<Files::Replacement> broken{{"stats.dat", "lost stats"},
                                               {"cfhigh.dat.d", "a directory"},
                                               {"cfplayer.dat", "lost roster"}};
  const lintel::platform::Status s = files.WriteAtomic(broken);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(files.failure().Text().find("cfhigh.dat.d"), std::string::npos);
  EXPECT_EQ(dir.Read("stats.dat"), "new stats");
  EXPECT_EQ(dir.Read("cfplayer.dat"), "new roster");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);  // the three files and the directory
}

// Temporary files made before a lock: a group's write takes the ones it names, and every
// other one goes, with the write or with the object.
TEST(Files, PreparedTemporariesAreTakenOrRemoved) {
  TempDir dir;
  dir.Write("stats.dat", "old stats");
  // An unusual mode, so that the check after the write can tell a kept mode from a default one.
  ASSERT_EQ(::chmod((dir.path() + "/stats.dat").c_str(), 0640), 0);
  dir.Write("cfplayer.dat", "old roster");
  Files files(dir.path());
  // Counts whatever is in the directory, names starting with a dot included, so a leftover
  // temporary shows up whatever it is called.
  auto entries = [&dir] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++n;
    }
    return n;
  };
  const std::string_view names[] = {"stats.dat", "cfplayer.dat", "cfhigh.dat"};
  // One temporary is made for each name, also for cfhigh.dat, which does not exist; the files
  // themselves are not touched yet.
  auto ready = files.Prepare(names);
  ASSERT_TRUE(ready.ok());
  EXPECT_EQ(entries(), 5);  // two files, three temporaries
  EXPECT_EQ(dir.Read("stats.dat"), "old stats");

  // The group matches the prepared names only in part: cfhigh.dat was prepared but is not written,
  // and other.dat is written without having been prepared.
  const std::vector<Files::Replacement> group{
      {"stats.dat", "new stats"}, {"cfplayer.dat", "new roster"}, {"other.dat", "not prepared"}};
  ASSERT_TRUE(files.WriteAtomic(*ready, group).ok());
  EXPECT_EQ(dir.Read("stats.dat"), "new stats");
  EXPECT_EQ(dir.Read("cfplayer.dat"), "new roster");
  EXPECT_EQ(dir.Read("other.dat"), "not prepared");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/stats.dat").c_str(), &st), 0);
  // The replacement is a new file put in the old one's place, so the old mode has to be carried
  // over to it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 3);  // cfhigh.dat's temporary went, and no cfhigh.dat came

  {
    const std::string_view one[] = {"stats.dat"};
    // Never passed to a write: its temporary has to go when this object leaves the block.
    auto unused = files.Prepare(one);
    ASSERT_TRUE(unused.ok());
    EXPECT_EQ(entries(), 4);
  }
  EXPECT_EQ(entries(), 3);
  EXPECT_EQ(dir.Read("stats.dat"), "new stats");

  ASSERT_EQ(::mkdir((dir.path() + "/cfhigh.dat.d").c_str(), 0755), 0);
  const std::string_view broken[] = {"stats.dat", "cfhigh.dat.d"};
  // The first name can be prepared and the second cannot, so the failing call must remove the
  // temporary it has already made.
  EXPECT_FALSE(files.Prepare(broken).ok());
  EXPECT_NE(files.failure().Text().find("cfhigh.dat.d"), std::string::npos);
  EXPECT_EQ(entries(), 4);  // the three files and the directory: stats.dat's temporary went
}

// A FIFO with no writer blocks an ordinary open for ever; a device never ends. Each is refused
// by every operation, naming the path, before anything waits.
TEST(Files, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
  // A link to the device, so the kind has to be judged by what the name leads to, not by the link
  // itself.
  ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/zero").c_str()), 0);
  ASSERT_EQ(::mkdir((dir.path() + "/dir").c_str(), 0755), 0);
  Files files(dir.path());
  // The operations return different result types; reducing each to its code lets one table run
  // them all.
  struct Op {
    const char* name;
    std::function<int(const std::string&)> run;
  };
  const Op ops[] = {
      {"ReadAll", [&](const std::string& p) { return files.ReadAll(p).code(); }},
      {"ReadLines", [&](const std::string& p) { return files.ReadLines(p).code(); }},
      {"ReadRecord", [&](const std::string& p) { return files.ReadRecord(p, 1, 128).code(); }},
      {"WriteAll", [&](const std::string& p) { return files.WriteAll(p, "x").code(); }},
      {"WriteAtomic", [&](const std::string& p) { return files.WriteAtomic(p, "x").code(); }},
      {"WriteRecord", [&](const std::string& p) { return files.WriteRecord(p, 1, "x").code(); }},
      {"Append", [&](const std::string& p) { return files.Append(p, "x").code(); }},
      {"OpenAppend", [&](const std::string& p) { return files.OpenAppend(p).code(); }},
      {"Lock", [&](const std::string& p) { return files.Lock(p).code(); }},
  };
  const std::pair<const char*, const char*> places[] = {
      {"fifo", "a FIFO"}, {"zero", "a device"}, {"dir", "a directory"}};
  for (const Op& op : ops) {
    for (auto [name, kind] : places) {
      SCOPED_TRACE(std::string(op.name) + " on " + name);
      EXPECT_EQ(op.run(name), 75);
      // The object's own record of the failure must agree with the code returned.
      EXPECT_EQ(files.failure().code, 75);
      EXPECT_NE(files.failure().Text().find(name), std::string::npos) << files.failure().Text();
      EXPECT_NE(files.failure().why.find(kind), std::string::npos) << files.failure().why;
      // Exists counts regular files only, so these names are reported as absent though something
      // is there.
      EXPECT_FALSE(files.Exists(name));
    }
  }
  dir.Write("plain", "ok");
  EXPECT_EQ(*files.ReadAll("plain"), "ok");
  EXPECT_EQ(files.failure().code, 0);  // a success clears the last failure
}

TEST(Files, ReadsStopAtTheirSizeLimit) {
  TempDir dir;
  const std::string big = dir.path() + "/big.cfg";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // One byte over the limit for text.
  ASSERT_EQ(::ftruncate(fd, Files::kTextLimit + 1), 0);  // sparse: costs no disk
  ::close(fd);
  Files files(dir.path());
  EXPECT_EQ(files.ReadLines("big.cfg").code(), 14);
  EXPECT_NE(files.failure().Text().find("big.cfg: larger than"), std::string::npos);
  // The limit belongs to the call, not to the file: the same file is read whole when a larger
  // limit is passed.
  auto large = files.ReadAll("big.cfg", Files::kLargeLimit);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->size(), Files::kTextLimit + 1);
}

// Gives the id of a process that has ended. The wait matters: until it is reaped, a finished child
// still holds its id and would look alive.
pid_t DeadProcess() {
  const pid_t pid = ::fork();
  // _exit ends the child without running the exit handlers or flushing the buffers it copied from
  // the test program.
  if (pid == 0) {
    ::_exit(0);
  }
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(Files, AtomicReplaceRemovesTemporariesOfDeadWritersOnly) {
  TempDir dir;
  dir.Write("cfplayer.dat", "old");
  const std::string dead = std::to_string(DeadProcess());
  const std::string alive = std::to_string(::getpid());
  // A temporary's name carries its writer's process id after "tmp-". These two belong to an ended
  // writer, one naming the file being replaced and one naming no file.
  const std::vector<std::string> stale = {".cfplayer.dat.tmp-" + dead + "-17",
                                          ".tmp-" + dead + "-18"};
  // Each is kept for a different reason: its writer still runs, it belongs to another file, or its
  // name holds no process id.
  const std::vector<std::string> kept = {".cfplayer.dat.tmp-" + alive + "-19",
                                         ".stats.dat.tmp-" + dead + "-20", ".tmp-notapid"};
  for (const std::string& name : stale) {
    dir.Write(name, "torn");
  }
  for (const std::string& name : kept) {
    dir.Write(name, "other");
  }
  Files files(dir.path());
  // There is no separate cleaning call: replacing the file also clears what dead writers left.
  ASSERT_TRUE(files.WriteAtomic("cfplayer.dat", "new").ok());
  EXPECT_EQ(dir.Read("cfplayer.dat"), "new");
  for (const std::string& name : stale) {
    EXPECT_FALSE(dir.Exists(name)) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_TRUE(dir.Exists(name)) << name;
  }
}

TEST(Files, AtomicReplaceThroughASymlinkRewritesItsTargetAsAPlainDataFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/bbs").c_str(), 0755), 0);
  dir.Write("bbs/DOOR.SYS", "old");
  const std::string target = dir.path() + "/bbs/DOOR.SYS";
  // Set-id and execute bits are there to be lost: 06775 keeps only its read and write bits, 06775
  // & 0666 = 0664, in the check at the end.
  ASSERT_EQ(::chmod(target.c_str(), 06775), 0);
  ASSERT_EQ(::symlink("bbs/DOOR.SYS", (dir.path() + "/DOOR.SYS").c_str()), 0);
  Files files(dir.path());
  ASSERT_TRUE(files.WriteAtomic("DOOR.SYS", "new").ok());
  struct stat link {};
  // lstat looks at the link itself, so this shows that the link was not replaced by a plain file.
  ASSERT_EQ(::lstat((dir.path() + "/DOOR.SYS").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(dir.Read("bbs/DOOR.SYS"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Every way a file is written, through a link at `name` in the directory `files` looks in.
struct WriteWay {
  const char* name;  // the file the door writes this way
  std::function<lintel::platform::Status(Files&, const std::string&)> write;
};

// One entry for each way of writing, all reduced to a Status, so that the link tests below can run
// the same checks over the whole table.
std::vector<WriteWay> WriteWays() {
  using lintel::platform::Status;
  return {
      {"stats.dat", [](Files& f, const std::string& n) { return f.WriteAtomic(n, "1\r\n"); }},
      {"cfplayer.dat",
       [](Files& f, const std::string& n) {
         const std::string_view paths[] = {n};
         auto ready = f.Prepare(paths);
         // Preparing may already refuse the link, before there is anything to write, so its code
         // is passed on as the result.
         if (!ready) {
           return Status{lintel::platform::Error{ready.code()}};
         }
         const Files::Replacement r[] = {{n, "0\r\n"}};
         return f.WriteAtomic(*ready, r);
       }},
      {"cfhigh.dat",
       [](Files& f, const std::string& n) {
         const Files::Replacement r[] = {{n, "x\r\n"}};
         return f.WriteAtomic(r);
       }},
      {"lintel.log", [](Files& f, const std::string& n) { return f.Append(n, "line\n"); }},
      {"LINTEL.ERR", [](Files& f, const std::string& n) { return f.Append(n, "line\r\n"); }},
      {"cfever.log",
       [](Files& f, const std::string& n) {
         auto handle = f.OpenAppend(n);
         if (!handle) {
           return Status{lintel::platform::Error{handle.code()}};
         }
         // The status is kept before the handle is closed, so the result is that of the write.
         const Status s = f.Write(*handle, "line\r\n");
         f.Close(*handle);
         return s;
       }},
      {"cfever.lck",
       [](Files& f, const std::string& n) {
         auto lock = f.Lock(n);
         // Only whether the lock was obtained is reported; no data is written here.
         return lock ? Status{} : Status{lintel::platform::Error{lock.code()}};
       }},
      {"users.dat", [](Files& f, const std::string& n) { return f.WriteRecord(n, 1, "r"); }},
      {"any.txt", [](Files& f, const std::string& n) { return f.WriteAll(n, "all"); }},
  };
}

TEST(Files, ALinkPlantedWhereOthersCanWriteIsRefusedAndItsTargetUntouched) {
  // The first mode lets the group write, the second everyone, with the sticky bit. Both count as
  // places where others can plant a link.
  for (const mode_t shared : {mode_t{02775}, mode_t{01777}}) {
    for (const bool dangling : {false, true}) {
      for (const WriteWay& w : WriteWays()) {
        SCOPED_TRACE(std::string(w.name) + (dangling ? " to nothing" : " to a file") + " in a " +
                     (shared == 02775 ? "group-shared" : "world-writable") + " directory");
        TempDir dir;
        ASSERT_EQ(::mkdir((dir.path() + "/game").c_str(), 0700), 0);
        // The mode is set after mkdir because the umask would take the shared write bits away.
        ASSERT_EQ(::chmod((dir.path() + "/game").c_str(), shared), 0);
        ASSERT_EQ(::mkdir((dir.path() + "/home").c_str(), 0700), 0);
        // With no target, an ordinary creating open would make the file at the link's far end, so
        // that case needs its own check.
        if (!dangling) {
          dir.Write("home/target", "secret");
        }
        const std::string link = dir.path() + "/game/" + w.name;
        // A relative target is resolved from the link's directory, so this leads from game to its
        // sibling home.
        ASSERT_EQ(::symlink("../home/target", link.c_str()), 0);
        Files files(dir.path() + "/game");
        const lintel::platform::Status s = w.write(files, w.name);
        EXPECT_EQ(s.code(), 75);
        // The failure names the link, not the file it points to.
        EXPECT_EQ(files.failure().path, link);
        EXPECT_NE(files.failure().why.find("symbolic link"), std::string::npos)
            << files.failure().why;
        EXPECT_EQ(dir.Exists("home/target"), !dangling);  // nothing created through the link
        if (!dangling) {
          EXPECT_EQ(dir.Read("home/target"), "secret");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        // The refusal leaves the link in place, neither removed nor replaced.
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // The link alone: no temporary file stays.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/game"),
                                std::filesystem::directory_iterator()),
                  1);
      }
    }
  }
}

TEST(Files, TheOwnersLinksAndTheDropFilesLinkAreFollowed) {
  for (const WriteWay& w : WriteWays()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/game").c_str(), 0755), 0);
    // Only the owner can write this directory, so a link in it is taken as the owner's own and
    // followed.
    ASSERT_EQ(::chmod((dir.path() + "/game").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir.path() + "/home").c_str(), 0755), 0);
    dir.Write("home/target", "");
    ASSERT_EQ(::symlink("../home/target", (dir.path() + "/game/" + w.name).c_str()), 0);
    Files files(dir.path() + "/game");
    EXPECT_TRUE(w.write(files, w.name).ok()) << files.failure().Text();
    // Taking a lock is not expected to put data in the file, so its target may stay empty.
    if (std::string_view(w.name) != "cfever.lck") {
      EXPECT_NE(dir.Read("home/target"), "");
    }
  }
  // The board's drop file, linked from a directory others can write.
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/game").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir.path() + "/game").c_str(), 02775), 0);
  ASSERT_EQ(::mkdir((dir.path() + "/node1").c_str(), 0755), 0);
  dir.Write("node1/DOOR.SYS", "old");
  ASSERT_EQ(::symlink("../node1/DOOR.SYS", (dir.path() + "/game/DOOR.SYS").c_str()), 0);
  Files files(dir.path() + "/game");
  // The default refuses the link even here; only the explicit Links::Followed in the next call
  // lets the write through to its target.
  EXPECT_EQ(files.WriteAtomic("DOOR.SYS", "old").code(), 75);
  ASSERT_TRUE(files.WriteAtomic("DOOR.SYS", "new", Files::Links::Followed).ok());
  EXPECT_EQ(dir.Read("node1/DOOR.SYS"), "new");
  struct stat st {};
  ASSERT_EQ(::lstat((dir.path() + "/game/DOOR.SYS").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Files, AnOwnLinkToALinkWhereOthersCanWriteIsRefusedThere) {
  TempDir dir;
  for (const char* d : {"/game", "/shared", "/home"}) {
    ASSERT_EQ(::mkdir((dir.path() + d).c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod((dir.path() + "/shared").c_str(), 02775), 0);
  dir.Write("home/target", "secret");
  dir.Write("shared/stats.dat", "");
  // The first link lies in a directory only its owner can write, so it may be followed; what it
  // leads to is then judged by the shared directory.
  ASSERT_EQ(::symlink("../shared/stats.dat", (dir.path() + "/game/stats.dat").c_str()), 0);
  Files files(dir.path() + "/game");
  ASSERT_TRUE(files.WriteAtomic("stats.dat", "1").ok());  // to a plain file there: replaced
  EXPECT_EQ(dir.Read("shared/stats.dat"), "1");
  ::unlink((dir.path() + "/shared/stats.dat").c_str());
  // The plain file becomes a second link, so the path now runs from game through shared to home,
  // and the second step is the one to refuse.
  ASSERT_EQ(::symlink("../home/target", (dir.path() + "/shared/stats.dat").c_str()), 0);
  EXPECT_EQ(files.WriteAtomic("stats.dat", "2").code(), 75);
  // The path is the first link's directory joined with the link's text as it stands, so the ".."
  // remains in it.
  EXPECT_EQ(files.failure().path, dir.path() + "/game/../shared/stats.dat");
  EXPECT_EQ(dir.Read("home/target"), "secret");
}

TEST(SessionRecorder, ALinkPlantedAtTheRecordingsNameIsNotFollowed) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/records").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir.path() + "/records").c_str(), 01777), 0);
  dir.Write("target", "secret");
  lintel::platform::LocalTime now;
  // Made from the same node, time and caller as the report below, so the link sits exactly where
  // the recorder would put its file.
  const std::string name = lintel::platform::SessionRecorder::FileName(1, now, "JANE");
  const std::string link = dir.path() + "/records/" + name;
  ASSERT_EQ(::symlink("../target", link.c_str()), 0);
  {
    lintel::platform::SessionRecorder recorder(dir.path() + "/records");
    lintel::platform::NodeReport report;
    report.node = 1;
    report.caller = "JANE";
    recorder.Report(report, now, 0);
    recorder.Sent("hello", false, 1);
    // The taken name loses its five characters ".cast" and gets "-2.cast" instead.
    EXPECT_EQ(recorder.path(), dir.path() + "/records/" + name.substr(0, name.size() - 5) +
                                   "-2.cast");  // a name of its own beside the link
  }
  // Read after the recorder is destroyed, so anything it wrote late would show as well.
  EXPECT_EQ(dir.Read("target"), "secret");
}

// Runs `body` in a child process as an unprivileged user (root passes every permission
// check); the child's exit status.
int AsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to change first: once the user id is no longer root's, the process may not
    // change its group any more.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only an exit status comes back, so `body` has to answer with a small number; a child ended by
  // a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Files, AFileInADirectoryClosedToTheDoorIsRewrittenInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as another user";
  }
  TempDir dir;
  // Longer than the new text, so rewriting in place without cutting the file would leave a tail
  // and fail the final comparison.
  dir.Write("DOOR.SYS", "old contents, longer than the new");
  const std::string file = dir.path() + "/DOOR.SYS";
  // The file itself belongs to the unprivileged user, who can therefore write it although the
  // directory allows no new entries.
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);  // nobody may read and enter, not write
  Files files(dir.path());
  const int inPlace = AsNobody([&] {
    // The directory is really closed: the atomic way cannot make its temporary file.
    if (::open((dir.path() + "/probe").c_str(), O_WRONLY | O_CREAT, 0644) >= 0) {
      return 2;
    }
    // Runs in the child: 0 is success, 1 a failed write, and 2 above means the directory was not
    // closed after all.
    return files.WriteAtomic("DOOR.SYS", "new").ok() ? 0 : 1;
  });
  // With no file to rewrite in place and no right to create one, the write has to fail.
  const int noFile = AsNobody([&] { return files.WriteAtomic("NEW.SYS", "x").code(); });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(inPlace, 0);
  EXPECT_EQ(dir.Read("DOOR.SYS"), "new");
  EXPECT_EQ(noFile, 70);
}

TEST(Files, AFileMadeInADirectorySharedByItsGroupIsTheGroupsToReadAndWrite) {
  struct Case {
    const char* name;
    std::function<bool(Files&, const std::string&)> make;
  };
  const Case cases[] = {
      {"WriteAtomic", [](Files& f, const std::string& n) { return f.WriteAtomic(n, "x").ok(); }},
      {"WriteAll", [](Files& f, const std::string& n) { return f.WriteAll(n, "x").ok(); }},
      {"Append", [](Files& f, const std::string& n) { return f.Append(n, "x").ok(); }},
      {"OpenAppend", [](Files& f, const std::string& n) { return f.OpenAppend(n).ok(); }},
      {"WriteRecord", [](Files& f, const std::string& n) { return f.WriteRecord(n, 1, "x").ok(); }},
      {"Lock", [](Files& f, const std::string& n) { return f.Lock(n).ok(); }},
  };
  TempDir shared, closed;
  // As root the directory gets another group, to show files take the directory's group.
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  // A user id of -1 leaves the owner unchanged, so only the group is set.
  ASSERT_EQ(::chown(shared.path().c_str(), static_cast<uid_t>(-1), group), 0);
  // The set-group-id bit makes new entries take the directory's group instead of the process's.
  ASSERT_EQ(::chmod(shared.path().c_str(), 02770), 0);
  // Starts out closed to the group, for the check after the loop that replacing it opens it.
  shared.Write("old.dat", "old");
  ASSERT_EQ(::chmod((shared.path() + "/old.dat").c_str(), 0600), 0);
  // A caller's umask that keeps the group out does not keep it out of a shared directory.
  const mode_t umask = ::umask(077);
  Files inShared(shared.path());
  Files inClosed(closed.path());
  std::vector<std::pair<std::string, struct stat>> made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [files, dir] : {std::pair{&inShared, &shared}, std::pair{&inClosed, &closed}}) {
      const std::string name = std::string(c.name) + ".dat";
      EXPECT_TRUE(c.make(*files, name));
      // Closes the handle that OpenAppend leaves open, before the next file is made.
      files->CloseAll();
      struct stat st {};
      ASSERT_EQ(::stat((dir->path() + "/" + name).c_str(), &st), 0);
      if (dir == &shared) {
        // The mask leaves out whether others may read: 0664 & 0662 = 0660 passes, while 0600 fails
        // for lack of group access and 0666 gives 0662 and fails because others could write.
        EXPECT_EQ(st.st_mode & 0662, 0660u) << std::oct << st.st_mode;
        EXPECT_EQ(st.st_gid, group);
      } else {
        EXPECT_EQ(st.st_mode & 0022, 0u) << std::oct << st.st_mode;  // nobody else writes
      }
    }
  }
  // A file replaced there becomes the group's too.
  EXPECT_TRUE(inShared.WriteAtomic("old.dat", "new").ok());
  ::umask(umask);
  struct stat st {};
  ASSERT_EQ(::stat((shared.path() + "/old.dat").c_str(), &st), 0);
  // The old mode is not simply kept here: 0600 becomes 0660 because the directory is shared,
  // though the umask was 077 during the write.
  EXPECT_EQ(st.st_mode & 0777, 0660u) << std::oct << st.st_mode;
}

}  // namespace
