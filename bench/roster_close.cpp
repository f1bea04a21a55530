// The close of a session on a large roster: the real cfever30 (and the real "extra bull" it
// runs) on a pseudo-terminal, timed from the caller's Q to the top-ten question. Meanwhile a
// second thread keeps trying the game lock and reports the longest time it was held.
// Goals: 100 000 players in at most 0.3 s, 1 million in at most 3 s.
// Usage: roster_close [players...], 100000 and 1000000 by default.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "companion/init.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) {
    out << line << "\r\n";
  }
}

// Position gives each value its meaning: an entry here becomes the line of the same rank in
// DOOR.SYS, read left to right and then down, so one added or removed shifts all that follow.
std::vector<std::string> DoorSys() {
  std::vector<std::string> lines = {"COM0:STDIO",  "38400",
                                    "8",           "1",
                                    "38400",       "Y",
                                    "N",           "N",
                                    "N",           "BENCH CALLER",
                                    "Benchville",  "555-0100",
                                    "555-0101",    "SECRET",
                                    "100",         "3",
                                    "12/20/26",    "3600",
                                    "60",          "GR",
                                    "24",          "N",
                                    "1",           "1",
                                    "12/31/99",    "7",
                                    "Z",           "0",
                                    "0",           "0",
                                    "9999",        "01/01/70",
                                    ".",           ".",
                                    "Bench Sysop", "BENCH CALLER",
                                    "00:00",       "Y",
                                    "Y",           "Y",
                                    "7",           "0",
                                    "12/20/26",    "10:00",
                                    "10:00",       "99",
                                    "0",           "0",
                                    "0",           "A caller",
                                    "0",           "0"};
  return lines;
}

// A roster of `players` with many equal balances, none of them the caller.
void WriteRoster(const std::string& path, int players) {
  // Seeding with the player count gives the same roster for the same size, so runs can be
  // compared. With 2001 possible balances, 100000 players share each one about 50 times.
  std::mt19937 rng(players);
  std::uniform_int_distribution<int> coins(0, 2000);
  // The first line holds the number of records and must agree with the loop below.
  std::string text = std::to_string(players) + "\r\n";
  for (int i = 0; i < players; ++i) {
    text += "\"PLAYER " + std::to_string(i) + "\",\"12-01-2026\"," + std::to_string(coins(rng)) +
            "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a program as a child on a pseudo-terminal and plays the caller at its master end. All
// output gathers in seen_, which is searched by offset and not cut down, so an offset from size()
// stays valid.
class Door {
 public:
  Door(const std::string& program, const std::string& dir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::perror("pseudo-terminal");
      std::exit(1);
    }
    const std::string slave = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      // In a new session the child has no controlling terminal, so the open of the slave below
      // makes that terminal its own. O_CLOEXEC on the master keeps the parent's end out of the
      // program.
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0 || chdir(dir.c_str()) != 0) {
        // _exit leaves without flushing the stdio buffers copied from the parent, which would
        // print them twice.
        _exit(126);
      }
      dup2(fd, 0);
      dup2(fd, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(program.c_str(), program.c_str(), "--console", "none", "node1.cfg",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Door() {
    // Finish sets pid_ to -1 once the child is reaped. The test matters: kill with -1 would signal
    // every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Waits for the door to end; its peak resident memory in MB.
  double Finish() {
    // Reads on until the door closes its end or is quiet for 5 s, since a door blocked on a full
    // terminal buffer could not exit. The wait4 after it has no time limit.
    WaitFor("", 0, 5);
    rusage usage{};
    int status = 0;
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    // Linux gives ru_maxrss in kB, so 51200 becomes 50 MB.
    return static_cast<double>(usage.ru_maxrss) / 1024;
  }

  // Reads until `text` appears after `from` or nothing comes for `quiet` seconds.
  bool WaitFor(const std::string& text, std::size_t from, double quiet = 30) {
    for (;;) {
      // Searching the gathered output and not just the last block finds a text split between two
      // reads.
      if (!text.empty() && seen_.find(text, from) != std::string::npos) {
        return true;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(quiet * 1000)) <= 0) {
        return text.empty();
      }
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) {
        return false;
      }
      seen_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Takes 0.3 s without output as the sign that the door has drawn its screen and waits for a key.
  void Settle() { WaitFor("", 0, 0.3); }
  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) {
      std::perror("write");
    }
  }
  std::size_t size() const { return seen_.size(); }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

// The longest stretch during which the lock file could not be taken.
class LockWatch {
 public:
  explicit LockWatch(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    thread_ = std::thread([this] {
      Clock::time_point heldSince{};
      bool held = false;
      while (!stop_) {
        // Tries without blocking and lets go at once, so that the watch itself hardly delays the
        // door.
        const bool got = flock(fd_, LOCK_EX | LOCK_NB) == 0;
        const Clock::time_point now = Clock::now();
        if (got) {
          flock(fd_, LOCK_UN);
          if (held) {
            // A hold runs from the first failed try to the next that succeeds: failing at 10.0 ms
            // and succeeding at 15.2 ms counts as 5.2 ms. Tries are at least 200 µs apart, so
            // shorter holds can slip between them.
            longest_ = std::max(longest_, Seconds(now - heldSince));
          }
          held = false;
        } else if (!held) {
          held = true;
          heldSince = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  double Stop() {
    stop_ = true;
    // longest_ is a plain double written by the thread, so it is read after the join. The
    // descriptor too is closed when no more tries can use it.
    thread_.join();
    close(fd_);
    return longest_;
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  double longest_ = 0;
  std::thread thread_;
};

int Run(int players) {
  char pattern[] = "/tmp/roster_close.XXXXXX";
  // mkdtemp writes the final name into its argument, hence the writable array.
  const std::string dir = mkdtemp(pattern);
  lintel::platform::Files files(dir);
  lintel::platform::LocalTime today;
  today.year = 2026;
  if (!coinfever::companion::InitGameDir(files, COINFEVER_SOURCE_DIR "/data", 30, today).ok()) {
    std::fprintf(stderr, "extra init failed in %s\n", dir.c_str());
    return 1;
  }
  // Written after the game directory is set up, so that the set-up cannot replace this roster.
  WriteRoster(dir + "/cfplayer.dat", players);
  const double rosterMegabytes = static_cast<double>(*files.Length("cfplayer.dat")) / (1024 * 1024);
  WriteLines(dir + "/DOOR.SYS", DoorSys());
  WriteLines(dir + "/node1.cfg", {"door.sys", "Bench BBS", "Bench", "Sysop"});

  int status = 0;
  {
    // The inner block ends the door's life before the directory is removed. On the early return
    // the destructor kills the door, and the directory stays for inspection.
    Door door(COINFEVER_BINARY_DIR "/cfever30", dir);
    // The first caller of the day runs the maintenance; then the two introductions.
    for (int enter = 0; enter < 3; ++enter) {
      door.Settle();
      door.Type("\r");
    }
    door.Settle();
    door.Type("1");
    door.Settle();
    // Started once the earlier screens are past, so locks taken by the maintenance are not in the
    // figure.
    LockWatch lock(dir + "/cfever.lck");
    // Marks the end of the output so far, so that an earlier match cannot stop the clock.
    const std::size_t from = door.size();
    const Clock::time_point start = Clock::now();
    door.Type("Q");
    const bool asked = door.WaitFor("TOP TEN?", from);
    const double took = Seconds(Clock::now() - start);
    // Stopped before the result is looked at, because the early return would otherwise destroy a
    // running std::thread, which ends the program.
    const double held = lock.Stop();
    if (!asked) {
      std::printf("%9d players: the top-ten question never came (game dir %s)\n", players,
                  dir.c_str());
      return 1;
    }
    door.Type("n");
    const double megabytes = door.Finish();
    std::printf(
        "%9d players (%.0f MB roster): Q to the top-ten question %.3f s, game lock held at most "
        "%.3f s, door's peak memory %.0f MB\n",
        players, rosterMegabytes, took, held, megabytes);
  }
  std::string rm = "rm -rf '" + dir + "'";
  status = std::system(rm.c_str());
  return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) {
    sizes = {100000, 1000000};
  }
  int failed = 0;
  for (int players : sizes) {
    // A failed size does not keep the later ones from running, but it makes the exit status 1.
    failed |= Run(players);
  }
  return failed;
}
