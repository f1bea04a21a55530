// Session recordings that could not be written whole: the recorder on a real full filesystem
// keeps its file a valid recording and says so once; a file cut short plays to its last whole
// event.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/node_console/client.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"
#include "term/asciicast.h"

namespace {

namespace cast = lintel::platform::asciicast;
using testing_support::DoorProcess;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";

// What `extra replay` of `path` shows on the terminal, its messages and its exit status.
struct Replayed {
  // Stays at -1 when no pipe could be opened, a value that matches neither 0 nor 1, the statuses
  // the tests look for.
  int status = -1;
  std::string shown;
  std::string err;
};

Replayed Replay(const std::string& path) {
  Replayed r;
  int fds[2];
  if (::pipe(fds) != 0) {
    return r;
  }
  std::ostringstream err;
  // The replay ends before the first read below, so all it writes has to fit in the pipe's buffer.
  // A longer recording would block in the write, as nothing is reading yet.
  r.status = coinfever::companion::ReplayRecording(path, 0.0, fds[1], err);
  ::close(fds[1]);
  char buf[4096];
  // read returns 0 only when no write end is open any more, hence the close of fds[1] before this
  // loop. An error, -1, ends the loop too.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    r.shown.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  r.err = err.str();
  return r;
}

// Cuts the third event of a recording at different bytes and expects the first two to play in full
// each time. The parser is checked on the text first, then the replay command on the same bytes in
// a file.
TEST(Recording, ACutRecordingPlaysEveryWholeEvent) {
  const std::string whole = cast::Header(80, 25, 0, "node 1") + cast::OutputEvent(0.0, "one ") +
                            cast::OutputEvent(0.1, "two ");
  const std::string last = cast::OutputEvent(0.2, "thr\u2592e");  // a UTF-8 glyph inside
  // Offset of the first of the glyph's three UTF-8 bytes. Keeping glyph + 1 bytes therefore leaves
  // one byte of the sequence and loses the other two.
  const std::size_t glyph = last.find("\u2592");
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the last event that made it to the disk
  };
  // An event ends with a bracket and a line end: size() - 2 drops both, size() - 1 only the line
  // end. The last case marks the border between a cut event and a whole one.
  const Case cases[] = {
      {"after its first byte", 1},
      {"inside its time", 3},
      {"inside a UTF-8 sequence", glyph + 1},
      {"before its closing bracket", last.size() - 2},
      {"before its line end", last.size() - 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = whole + last.substr(0, c.keep);
    const cast::ReadResult read = cast::Read(text);
    // Nothing of the event itself is lost here, so the reader has no error to give and the checks
    // for a cut file do not apply.
    if (c.keep == last.size() - 1) {
      EXPECT_EQ(read.error, "");  // the event is whole, its line end alone is missing
      continue;
    }
    EXPECT_TRUE(read.cut) << read.error;
    ASSERT_EQ(read.recording.events.size(), 2u);
    dir.Write("cut.cast", text);
    // A cut is no failure: the status is 0, the whole events go to the terminal, and the notice
    // goes to the separate error stream, where it cannot mix with the session's text.
    const Replayed r = Replay(dir.path() + "/cut.cast");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.shown, "one two ");
    EXPECT_NE(r.err.find("cut.cast is cut short after 2 events"), std::string::npos) << r.err;
  }
  // A broken line with whole lines after it is no cut: the file is refused.
  dir.Write("broken.cast", whole + last.substr(0, 5) + "\n" + last);
  // Five bytes of an event, a line end, then a complete event. A write that stopped halfway leaves
  // damage only at the end, so this is not read as a cut, and the replay answers with status 1.
  EXPECT_FALSE(cast::Read(whole + last.substr(0, 5) + "\n" + last).cut);
  EXPECT_EQ(Replay(dir.path() + "/broken.cast").status, 1);
}

// A tmpfs of `bytes` mounted on `dir` for the test's length.
class TinyFilesystem {
 public:
  // Does not throw when the mount is refused. The object is then left unmounted with the reason in
  // error(), and the test decides what to do about it.
  TinyFilesystem(const std::string& dir, std::size_t bytes) : dir_(dir) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    // errno is turned into text right after the failing call, before another library call can
    // overwrite it.
    if (!mounted_) {
      error_ = std::strerror(errno);
    }
  }
  // Unmounts only what the constructor mounted. MNT_DETACH takes the mount out of the tree at
  // once, even when some process still has a file open on it.
  ~TinyFilesystem() {
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  // A copy would unmount the same directory a second time.
  TinyFilesystem(const TinyFilesystem&) = delete;
  TinyFilesystem& operator=(const TinyFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

// Plays a short session with the door as a real process, its recording on a filesystem that fills
// up, then compares three things: the file left behind, the line in the log and what a replay of
// the file shows.
TEST(Recording, AFullDiskStopsTheRecordingAtItsLastWholeEventAndSaysSoOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to mount a tiny tmpfs for the full disk";
  }
  struct Case {
    const char* name;
    std::size_t filler;  // of the 16 KiB
  };
  // The filler takes its share of the 16 KiB before the door starts: 16 - 8 leaves 8 KiB for the
  // recording, 16 - 16 leaves nothing.
  const Case cases[] = {
      {"8 KiB left: the start of the session fills them", 8 * 1024},
      {"nothing left: not even the header fits", 16 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::InitRealGameDir(dir.path(), testing_support::Maintenance::Done);
    testing_support::WriteLines(dir.path() + "/DOOR.SYS", testing_support::StdioDoorSys("FULL"));
    testing_support::WriteLines(dir.path() + "/node1.cfg", {"door.sys", "BBS", "Test", "Sysop"});
    const std::string records = dir.path() + "/records";
    std::filesystem::create_directory(records);
    // Declared after dir and so destroyed before it: the mount is gone by the time the temporary
    // directory's destructor runs.
    TinyFilesystem tiny(records, 16 * 1024);
    if (!tiny.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.error();
    }
    // Has to follow the mount. A file written earlier would be hidden under the tmpfs and take
    // none of its space.
    dir.Write("records/filler", std::string(c.filler, 'x'));

    DoorProcess door(kDoor, dir.path(), {"--console", "none", "--record", records, "node1.cfg"});
    // Enter is typed only when the screen's own text and the prompt on row 23 are both there, so
    // no key goes to the wrong screen.
    for (const char* screen : {"Step right up", "This tournament ends in"}) {
      ASSERT_TRUE(door.WaitFor([&] {
        return door.ScreenHas(screen) && door.RowHas(23, "Continue");
      })) << door.received();
      door.Type("\r");
    }
    // The menu is ready when the pulls left stand at row 9, column 5 and the cursor waits at row
    // 22, column 34. The blank after the digits keeps " 25 " from matching " 250".
    auto atMenu = [&](const std::string& pulls) {
      return door.WaitFor(
          [&] { return door.RowFrom(9, 5).starts_with(pulls) && door.CursorAt(22, 34); });
    };
    ASSERT_TRUE(atMenu(" 25 "));
    door.Type("1");
    ASSERT_TRUE(atMenu(" 24 "));  // the session goes on without its recording
    door.Type("Q");
    ASSERT_TRUE(door.WaitForText(7, "Enter (Y/N) -->"));
    door.Type("N");
    EXPECT_EQ(door.WaitExit(), 0);

    // The recording's full name is not known beforehand, so it is found by its extension, which
    // the filler lacks.
    std::vector<std::string> casts;
    for (const auto& e : std::filesystem::directory_iterator(records)) {
      if (e.path().extension() == ".cast") {
        casts.push_back(e.path().string());
      }
    }
    const std::string log = dir.Read("lintel.log");
    const std::string why = std::strerror(ENOSPC);
    if (c.filler == 16 * 1024) {
      EXPECT_TRUE(casts.empty());  // a file without its header would play nothing
      EXPECT_NE(log.find("node 1: no recording: cannot write " + records + "/node1-"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find(".cast: " + why), std::string::npos) << log;
      continue;
    }
    ASSERT_EQ(casts.size(), 1u);
    const std::string text =
        dir.Read("records/" + std::filesystem::path(casts[0]).filename().string());
    ASSERT_FALSE(text.empty());
    // A last event without its line end would still read without an error, so the reader alone
    // cannot show that the file ends on a whole line.
    EXPECT_EQ(text.back(), '\n');
    const cast::ReadResult read = cast::Read(text);
    EXPECT_EQ(read.error, "");
    EXPECT_FALSE(read.recording.events.empty());

    // The number in the message is checked against the events parsed from the file, not against a
    // fixed count, which would change with every screen.
    const std::string said = "node 1: recording stopped after " +
                             std::to_string(read.recording.events.size()) +
                             " events, the file kept whole: " + casts[0] + ": " + why;
    EXPECT_NE(log.find(said), std::string::npos) << log;
    // First and last match at the same offset mean a single match. Both would also be equal with
    // no match at all, which the check above rules out.
    EXPECT_EQ(log.find("recording stopped"), log.rfind("recording stopped")) << log;  // once

    // An empty error stream shows that the replay takes the file for complete, unlike the cut
    // files of the first test.
    const Replayed r = Replay(casts[0]);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.shown.empty());
  }
}

}  // namespace
