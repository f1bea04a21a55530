// Side by side, in one run: the floor (floor.c, a bare program doing blocking reads and writes,
// compiled here) against the door on the same kind of socket pair, the caller on an inherited
// socket. Each figure runs several rounds and shows min / median / max and the ratio of the
// medians. The door is door_probe (the framework alone) and cfever30 (the game, started from a
// drop file as a board starts it); the last rows run N real cfever30 sessions finishing at once
// on one game directory and check every result.
//
// Usage: side_by_side [--rounds N] [--keys N] [--only WORD]
//   --rounds N   rounds per figure (default 5)
//   --keys N     echoed keys per round (default 2000)
//   --only WORD  only the figures whose name holds WORD (idle, echo, calls, ignored, exec,
//                memory, display, finish)

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/records.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Options {
  int rounds = 5;
  int keys = 2000;
  std::string only;
};

// ---- figures ------------------------------------------------------------------------------

struct Samples {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  bool empty() const { return v.empty(); }
  double Min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double Max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
  double Median() const {
    if (v.empty()) {
      return 0;
    }
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
};

struct Row {
  std::string figure;
  std::string unit;
  Samples floor;  // empty: no floor for this figure
  Samples ours;
  std::string goal;
};

std::string Format(double x) {
  char buf[32];
  if (x == 0) {
    return "0";
  }
  if (x >= 100) {
    std::snprintf(buf, sizeof buf, "%.0f", x);
  } else if (x >= 10) {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  } else if (x >= 0.1) {
    std::snprintf(buf, sizeof buf, "%.2f", x);
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", x);
  }
  return buf;
}

std::string Triple(const Samples& s) {
  if (s.empty()) {
    return "—";
  }
  return Format(s.Min()) + " / " + Format(s.Median()) + " / " + Format(s.Max());
}

std::string Ratio(const Row& r) {
  if (r.floor.empty() || r.ours.empty()) {
    return "—";
  }
  const double f = r.floor.Median();
  const double o = r.ours.Median();
  if (f == 0) {
    return o == 0 ? "at the floor" : "floor is 0";
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", o / f);
  return buf;
}

void PrintTable(const std::vector<Row>& rows, const Options& o) {
  std::printf("\n%d rounds; min / median / max; ratio of the medians\n\n", o.rounds);
  std::printf("| figure | unit | floor | ours | ours / floor | goal |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.unit.c_str(),
                Triple(r.floor).c_str(), Triple(r.ours).c_str(), Ratio(r).c_str(), r.goal.c_str());
  }
  std::fflush(stdout);
}

// ---- processes ----------------------------------------------------------------------------

// The caller's descriptor number in every program under test.
constexpr int kCallerFd = 3;

struct Child {
  pid_t pid = -1;
  int fd = -1;  // the caller's end of the socket pair
  std::string got;

  // Reads what has arrived; false once the far end closed.
  bool Take(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return true;
    }
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      return false;
    }
    got.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  bool WaitFor(const std::function<bool()>& done, double limit = 20) {
    const auto start = Clock::now();
    while (!done()) {
      if (!Take(100) || Seconds(start, Clock::now()) > limit) {
        return done();
      }
    }
    return true;
  }
  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n <= 0) {
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

void Die(const std::string& what) {
  std::fprintf(stderr, "side_by_side: %s\n", what.c_str());
  std::exit(1);
}

// Starts argv[0] in `dir` with the caller's socket as descriptor 3, stdin and stdout on
// /dev/null and stderr appended to dir/stderr.txt. With a `terminal`, in a session of its own
// whose controlling terminal that is, as when the sysop runs it in a terminal window.
Child Start(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& terminal = {}) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    Die("socketpair failed");
  }
  const std::string err = dir + "/stderr.txt";
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    Die("fork failed");
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    if (!terminal.empty()) {
      setsid();
      const int tty = open(terminal.c_str(), O_RDWR | O_CLOEXEC);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) {
        _exit(125);
      }
    }
    const int null = open("/dev/null", O_RDWR);
    const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    if (pair[1] == kCallerFd) {
      fcntl(kCallerFd, F_SETFD, 0);
    } else {
      dup2(pair[1], kCallerFd);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  close(pair[1]);
  Child c;
  c.pid = pid;
  c.fd = pair[0];
  return c;
}

// Hangs up on the child and waits for it to end; SIGKILL after `limit` seconds. Its status.
int Stop(Child& c, double limit = 5) {
  if (c.fd >= 0) {
    shutdown(c.fd, SHUT_RDWR);
    close(c.fd);
    c.fd = -1;
  }
  const auto start = Clock::now();
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (Seconds(start, Clock::now()) > limit) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return -1;
    }
    usleep(1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PinTo(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(pid, sizeof set, &set);
}

void Unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < cpus; ++i) {
    CPU_SET(static_cast<int>(i), &set);
  }
  sched_setaffinity(0, sizeof set, &set);
}

// ---- /proc --------------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long StatusField(const std::string& status, const std::string& name) {
  const std::size_t at = status.find(name + ":");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + name.size() + 1);
}

struct Usage {
  double cpuSeconds = 0;
  long switches = 0;  // voluntary and involuntary: each is a wake-up of the task
};

Usage UsageOf(pid_t pid) {
  Usage u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& t : fs::directory_iterator(tasks)) {
    const std::string sched = ReadText(t.path().string() + "/schedstat");
    u.cpuSeconds += std::atof(sched.c_str()) / 1e9;
    const std::string status = ReadText(t.path().string() + "/status");
    u.switches += StatusField(status, "voluntary_ctxt_switches") +
                  StatusField(status, "nonvoluntary_ctxt_switches");
  }
  return u;
}

// The CPU time of the calling thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakMegabytes(pid_t pid) {
  return static_cast<double>(
             StatusField(ReadText("/proc/" + std::to_string(pid) + "/status"), "VmHWM")) /
         1024.0;
}

// ---- the caller's measurements ------------------------------------------------------------

// Types one capital letter at a time and waits for its echo, `gapMs` after the last echo;
// microseconds per key.
std::vector<double> TypeKeys(Child& c, int keys, int gapMs = 0) {
  std::vector<double> micros;
  for (int i = 0; i < keys; ++i) {
    if (gapMs > 0) {
      usleep(static_cast<useconds_t>(gapMs) * 1000);
    }
    const char key = static_cast<char>('A' + i % 26);
    const auto sent = Clock::now();
    if (write(c.fd, &key, 1) != 1) {
      break;
    }
    bool echoed = false;
    while (!echoed) {
      char buf[512];
      const ssize_t n = read(c.fd, buf, sizeof buf);
      if (n <= 0) {
        return micros;
      }
      echoed = std::find(buf, buf + n, key) != buf + n;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  return micros;
}

bool Greeted(Child& c) {
  return c.WaitFor([&] { return !c.got.empty(); }, 10);
}

// A pseudo-terminal for the door's local display, its output read and dropped. The door is
// started with it as its controlling terminal, so that a resize would reach it as SIGWINCH.
class LocalScreen {
 public:
  LocalScreen() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      Die("no pseudo-terminal");
    }
    winsize ws{25, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    path_ = ptsname(master_);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(master_, buf, sizeof buf) < 0 && errno != EAGAIN &&
            errno != EIO) {
          break;
        }
      }
    });
  }
  ~LocalScreen() {
    stop_ = true;
    reader_.join();
    close(master_);
  }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// ---- the programs -------------------------------------------------------------------------

struct Programs {
  std::string bench;    // door_probe and the floor
  std::string project;  // cfever30 and extra
  std::string data;     // the game's display files
  std::string work;     // scratch directory for this run
  std::string floor() const { return work + "/floor"; }
  std::string probe() const { return bench + "/door_probe"; }
  std::string game() const { return project + "/cfever30"; }
  std::string extra() const { return project + "/extra"; }
  std::string art() const { return work + "/art.ans"; }
};

void BuildFloor(const Programs& p) {
  const char* cc = std::getenv("CC");
  const std::string cmd = std::string(cc != nullptr ? cc : "cc") + " -O2 -o '" + p.floor() + "' '" +
                          std::string(BENCH_SOURCE_DIR) + "/floor.c'";
  if (std::system(cmd.c_str()) != 0) {
    Die("could not build the floor program: " + cmd);
  }
}

// 100 kB of ANSI art: colour changes and CP437 blocks on 80-column lines, ending in a marker.
void WriteArt(const std::string& path) {
  std::string art = "\x1b[0m\x1b[2J\r\n";
  const char blocks[] = {'\xdb', '\xb2', '\xb1', '\xb0', '\xdc', '\xdf'};
  int line = 0;
  while (art.size() < 100 * 1000 - 100) {
    for (int col = 0; col < 80; col += 8) {
      art +=
          "\x1b[1;" + std::to_string(30 + (line + col) % 8) + ";4" + std::to_string(line % 8) + "m";
      art += std::string(8, blocks[(line + col / 8) % 6]);
    }
    art += "\r\n";
    ++line;
  }
  art += "\x1b[0mZZEND\r\n";
  std::ofstream(path, std::ios::binary) << art;
}

std::vector<std::string> FloorArgs(const Programs& p) {
  return {p.floor(), std::to_string(kCallerFd), p.art()};
}

// The floor that waits in ppoll before each read.
std::vector<std::string> PollingFloorArgs(const Programs& p) {
  return {p.floor(), "-p", std::to_string(kCallerFd), p.art()};
}

// The floor that sends each key's echo as the door's one-key prompt does.
std::vector<std::string> PlacingFloorArgs(const Programs& p) {
  return {p.floor(), "-a", std::to_string(kCallerFd), p.art()};
}

// The floor that echoes the key that asks for the file before sending it.
std::vector<std::string> EchoingFloorArgs(const Programs& p) {
  return {p.floor(), "-e", std::to_string(kCallerFd), p.art()};
}

std::vector<std::string> ProbeArgs(const Programs& p, const std::string& console, bool local,
                                   const char* mode = nullptr) {
  return {p.probe(),   "--socket", std::to_string(kCallerFd),
          "--console", console,    mode != nullptr ? mode : local ? "on" : "off",
          p.art()};
}

// ---- a game directory and its sessions ----------------------------------------------------

std::vector<std::string> DoorSys(const std::string& name) {
  return {"COM0:SOCKET" + std::to_string(kCallerFd),
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "N",
          "N",
          "N",
          name,
          "Benchville",
          "555-0100",
          "555-0101",
          "SECRET",
          "100",
          "3",
          "12/20/26",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "1",
          "1",
          "12/31/99",
          "7",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "01/01/70",
          ".",
          ".",
          "Bench Sysop",
          name,
          "00:00",
          "Y",
          "Y",
          "Y",
          "7",
          "0",
          "12/20/26",
          "10:00",
          "10:00",
          "99",
          "0",
          "0",
          "0",
          "A bench caller",
          "0",
          "0"};
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) {
    out << l << "\r\n";
  }
}

// A fresh game directory with `nodes` nodes; the maintenance is done for good.
std::string MakeGameDir(const Programs& p, const std::string& name, int nodes) {
  const std::string dir = p.work + "/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cmd =
      "'" + p.extra() + "' init --data '" + p.data + "' '" + dir + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    Die("extra init failed: " + cmd);
  }
  lintel::platform::Files files(dir);
  if (!coinfever::SaveMaintDate(files, "12-31-2099").ok()) {
    Die("cannot write maint.dat in " + dir);
  }
  for (int n = 1; n <= nodes; ++n) {
    const std::string node = "node" + std::to_string(n);
    fs::create_directories(dir + "/" + node);
    WriteLines(dir + "/" + node + "/DOOR.SYS", DoorSys("BENCH PLAYER " + std::to_string(n)));
    WriteLines(dir + "/" + node + ".cfg", {node + "/DOOR.SYS", "Bench BBS", "Bench", "Sysop"});
  }
  return dir;
}

std::vector<std::string> GameArgs(const Programs& p, int node) {
  return {p.game(), "--console", "none", "node" + std::to_string(node) + ".cfg"};
}

// Where a node's session stands; `since` is what came after the last key typed.
struct Node {
  Child child;
  std::size_t mark = 0;  // got.size() when the last key went out
  int step = 0;
  bool ended = false;
  int exitStatus = -1;
  std::string since() const { return child.got.substr(mark); }
  void Type(const std::string& keys) {
    mark = child.got.size();
    child.Send(keys);
    ++step;
  }
};

constexpr int kPulls = 3;
constexpr int kAtMenu = 2 + kPulls;  // the step at which a node waits at the menu to quit
const std::string kMenuPrompt = "\x1b[22;34f\x1b[1;31;40m";

// The next keys for a node, once its screen shows it is ready for them.
std::optional<std::string> NextKeys(const Node& n) {
  const std::string s = n.since();
  const auto prompt = [&](const char* text) {
    // The prompt blinks: its end resets the attributes.
    return n.child.got.find(text) != std::string::npos &&
           (s.ends_with("to Continue") || s.ends_with("to Continue\x1b[0m"));
  };
  if (n.step == 0) {
    return prompt("Step right up") ? std::optional<std::string>("\r") : std::nullopt;
  }
  if (n.step == 1) {
    return prompt("This tournament ends in") ? std::optional<std::string>("\r") : std::nullopt;
  }
  if (n.step <= kAtMenu) {
    if (!s.ends_with(kMenuPrompt)) {
      return std::nullopt;
    }
    return n.step < kAtMenu ? std::optional<std::string>("1") : std::optional<std::string>("Q");
  }
  if (n.step == kAtMenu + 1) {
    return s.find("(Y/N) -->") != std::string::npos ? std::optional<std::string>("N")
                                                    : std::nullopt;
  }
  return std::nullopt;
}

// One read on every node that has output; ends nodes that closed.
void PumpNodes(std::vector<Node>& nodes, int timeoutMs) {
  std::vector<pollfd> fds;
  for (const Node& n : nodes) {
    fds.push_back({n.ended ? -1 : n.child.fd, POLLIN, 0});
  }
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0) {
    return;
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (fds[i].revents == 0) {
      continue;
    }
    if (!nodes[i].child.Take(0)) {
      nodes[i].ended = true;
      nodes[i].exitStatus = Stop(nodes[i].child);
    }
  }
}

std::optional<std::int64_t> FinalScore(const std::string& got) {
  const std::string marker = "Your final score is $";
  const std::size_t at = got.find(marker);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  std::string digits;
  for (std::size_t i = at + marker.size(); i < got.size(); ++i) {
    const char c = got[i];
    if ((c >= '0' && c <= '9') || (c == '-' && digits.empty())) {
      digits += c;
    } else if (c != ',' && c != ' ') {
      break;
    }
  }
  return digits.empty() ? std::nullopt : std::optional<std::int64_t>(std::stoll(digits));
}

struct FinishResult {
  double seconds = 0;  // from the Q on every node to the last node's exit
  double peakMb = 0;   // VmHWM of node 1 at the top-ten question
  std::string fault;   // empty when every result was kept
};

// N sessions, each with three pulls, quitting at the same moment.
FinishResult FinishTogether(const Programs& p, int count, int round) {
  FinishResult r;
  const std::string dir =
      MakeGameDir(p, "finish-" + std::to_string(count) + "-" + std::to_string(round), count);
  std::vector<Node> nodes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    nodes[static_cast<std::size_t>(i)].child = Start(GameArgs(p, i + 1), dir);
  }
  auto advance = [&](bool quit) {
    for (Node& n : nodes) {
      if (n.ended || (!quit && n.step == kAtMenu)) {
        continue;
      }
      if (std::optional<std::string> keys = NextKeys(n)) {
        if (n.step == kAtMenu + 1 && r.peakMb == 0 && &n == &nodes.front()) {
          r.peakMb = PeakMegabytes(n.child.pid);
        }
        n.Type(*keys);
      }
    }
  };
  // Every node to the menu with its pulls done.
  auto start = Clock::now();
  while (!std::all_of(nodes.begin(), nodes.end(), [](const Node& n) {
    return n.ended || (n.step == kAtMenu && NextKeys(n).has_value());
  })) {
    advance(false);
    PumpNodes(nodes, 100);
    if (Seconds(start, Clock::now()) > 60) {
      r.fault = "nodes did not reach the menu";
      for (Node& n : nodes) {
        n.exitStatus = Stop(n.child, 0);
        n.ended = true;
      }
    }
  }
  const auto quit = Clock::now();
  for (Node& n : nodes) {
    if (!n.ended) {
      n.Type("Q");
    }
  }
  while (!std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.ended; })) {
    advance(true);
    PumpNodes(nodes, 100);
    if (Seconds(quit, Clock::now()) > 60) {
      r.fault = "nodes did not end";
      for (Node& n : nodes) {
        if (!n.ended) {
          std::string tail = n.child.got.substr(n.child.got.size() -
                                                std::min<std::size_t>(60, n.child.got.size()));
          for (char& c : tail) {
            c = c < 32 ? '.' : c;
          }
          r.fault += "; node at step " + std::to_string(n.step) + " shows \"" + tail + "\"";
          n.exitStatus = Stop(n.child, 0);
          n.ended = true;
        }
      }
    }
  }
  r.seconds = Seconds(quit, Clock::now());

  // Every result kept: each player once in the roster with the score the game showed, the
  // plays counted, the high score the best of them.
  lintel::platform::Files files(dir);
  auto roster = coinfever::LoadRoster(files);
  auto stats = coinfever::LoadStats(files);
  auto high = coinfever::LoadHighScore(files);
  std::ostringstream fault;
  if (!roster.ok() || !stats.ok() || !high.ok()) {
    fault << "a game file does not load; ";
  } else {
    std::map<std::string, std::int64_t> coins;
    for (const coinfever::RosterEntry& e : roster->entries) {
      coins[e.name] = e.coins;
    }
    if (roster->entries.size() != static_cast<std::size_t>(count)) {
      fault << roster->entries.size() << " roster entries for " << count << " players; ";
    }
    std::int64_t best = 0;
    for (int i = 0; i < count; ++i) {
      const Node& n = nodes[static_cast<std::size_t>(i)];
      const std::string name = coinfever::StoredName("BENCH PLAYER " + std::to_string(i + 1));
      const std::optional<std::int64_t> shown = FinalScore(n.child.got);
      if (n.exitStatus != 0) {
        fault << "node " << i + 1 << " exit " << n.exitStatus << "; ";
      }
      if (!shown || coins.count(name) == 0 || coins[name] != *shown) {
        fault << "node " << i + 1 << " result lost; ";
      } else {
        best = std::max(best, *shown);
      }
    }
    const bool jackpot = ReadText(dir + "/cfever.log").find("hit it BIG!") != std::string::npos;
    if (!jackpot && stats->plays != count) {
      fault << stats->plays << " plays counted for " << count << "; ";
    }
    if (high->score < static_cast<float>(best)) {
      fault << "high score " << high->score << " below " << best << "; ";
    }
  }
  if (r.fault.empty()) {
    r.fault = fault.str();
  }
  if (r.fault.empty()) {
    fs::remove_all(dir);
  }
  return r;
}

// ---- the figures --------------------------------------------------------------------------

struct Run {
  Options o;
  Programs p;
  std::vector<Row> rows;
  std::vector<std::string> notes;

  bool Wanted(const std::string& word) const {
    return o.only.empty() || word.find(o.only) != std::string::npos;
  }

  void Idle() {
    Row row{"CPU waiting at a prompt (idle)", "% of a core", {}, {}, "0, as the floor"};
    Row wake{"wake-ups waiting at a prompt (idle)", "per second", {}, {}, "0, as the floor"};
    Row game{"wake-ups waiting at a prompt, cfever30 (idle)", "per second", {}, {}, "0"};
    auto measure = [&](Child& c, Samples& cpu, Samples* wakeups) {
      usleep(300 * 1000);
      const Usage a = UsageOf(c.pid);
      const auto t0 = Clock::now();
      usleep(2000 * 1000);
      const Usage b = UsageOf(c.pid);
      const double dt = Seconds(t0, Clock::now());
      cpu.Add(100 * (b.cpuSeconds - a.cpuSeconds) / dt);
      if (wakeups != nullptr) {
        wakeups->Add(static_cast<double>(b.switches - a.switches) / dt);
      }
    };
    const std::string dir = MakeGameDir(p, "idle", 1);
    for (int i = 0; i < o.rounds; ++i) {
      Child f = Start(FloorArgs(p), p.work);
      Greeted(f);
      Samples fw;
      measure(f, row.floor, &wake.floor);
      Stop(f);
      Child d = Start(ProbeArgs(p, "none", false), p.work);
      Greeted(d);
      measure(d, row.ours, &wake.ours);
      Stop(d);
      Child g = Start(GameArgs(p, 1), dir);
      g.WaitFor([&] { return g.got.ends_with("to Continue\x1b[0m"); });
      Samples cpu;
      measure(g, cpu, &game.ours);
      game.floor = wake.floor;
      Stop(g);
    }
    rows.push_back(row);
    rows.push_back(wake);
    rows.push_back(game);
  }

  void Echo() {
    Row row{"caller byte to echo, median of each round (pinned to one core)",
            "µs",
            {},
            {},
            "≤ 1.2 × floor"};
    Row p99{"caller byte to echo, 99th percentile (pinned)", "µs", {}, {}, ""};
    // At a one-key prompt each key gets its echo and then the line end, two writes; typed into
    // a line, the echo is the only write. The difference is what the second write costs.
    Row inLine{"caller byte to echo, keys typed into a line: one write a key (pinned)",
               "µs",
               {},
               {},
               "diagnostic"};
    Samples inLineTail;
    // As a node of a board runs: its node console listening, with nobody on it.
    Row node{
        "caller byte to echo, the node console listening (pinned)", "µs", {}, {}, "diagnostic"};
    Samples nodeTail;
    // What waiting on more than the line costs a program that does nothing else: a door with
    // the sysop's keyboard must wait on the line, the keyboard and the next due event at once.
    Row polling{"caller byte to echo, the floor waiting in ppoll before each read (pinned)",
                "µs",
                {},
                {},
                "diagnostic"};
    Samples pollingTail;
    // And what the door's echo holds besides the key: the cursor placed and the colour set
    // before it and the line end after it, 20 bytes for the floor's one.
    Row placing{"caller byte to echo, the floor sending the door's echo bytes (pinned)",
                "µs",
                {},
                {},
                "diagnostic"};
    Samples placingTail;
    // On one core the caller waits for all of the program's work per key, before and after
    // the echo's write: its CPU time per key (user and system) against the floor's that sends
    // the same bytes.
    Row work{"CPU time per echoed key, against the floor sending the door's echo bytes (pinned)",
             "µs",
             {},
             {},
             "diagnostic"};
    // And the caller's own CPU time per key, the same work at both: on one core it rises with
    // what the program's work leaves of the caches.
    Row caller{"the caller's CPU time per echoed key, at that floor and at the door (pinned)",
               "µs",
               {},
               {},
               "diagnostic"};
    const int cpu = sched_getcpu();
    PinTo(0, cpu);
    auto round = [&](Child c, Samples& median, Samples& tail, Samples* cpuPerKey = nullptr,
                     Samples* callerPerKey = nullptr) {
      Greeted(c);
      const double before = UsageOf(c.pid).cpuSeconds;
      const double callerBefore = ThreadCpuSeconds();
      std::vector<double> us = TypeKeys(c, o.keys);
      if (cpuPerKey != nullptr && !us.empty()) {
        const auto keys = static_cast<double>(us.size());
        cpuPerKey->Add((UsageOf(c.pid).cpuSeconds - before) * 1e6 / keys);
        callerPerKey->Add((ThreadCpuSeconds() - callerBefore) * 1e6 / keys);
      }
      std::sort(us.begin(), us.end());
      if (!us.empty()) {
        median.Add(us[us.size() / 2]);
        tail.Add(us[us.size() * 99 / 100]);
      }
      Stop(c);
    };
    for (int i = 0; i < o.rounds; ++i) {
      round(Start(FloorArgs(p), p.work), row.floor, p99.floor);
      round(Start(PollingFloorArgs(p), p.work), polling.ours, pollingTail);
      round(Start(PlacingFloorArgs(p), p.work), placing.ours, placingTail, &work.floor,
            &caller.floor);
      round(Start(ProbeArgs(p, "none", false), p.work), row.ours, p99.ours, &work.ours,
            &caller.ours);
      round(Start(ProbeArgs(p, "none", false, "line"), p.work), inLine.ours, inLineTail);
      round(Start(ProbeArgs(p, "none", false, "node"), p.work), node.ours, nodeTail);
    }
    Unpin();
    inLine.floor = row.floor;
    node.floor = row.floor;
    polling.floor = row.floor;
    placing.floor = row.floor;
    rows.push_back(row);
    rows.push_back(p99);
    rows.push_back(inLine);
    rows.push_back(node);
    rows.push_back(polling);
    rows.push_back(placing);
    rows.push_back(work);
    rows.push_back(caller);
  }

  // System calls of the running program while the caller types `keys` keys, by strace.
  std::optional<double> CallsPerKey(Child& c, int keys, std::string* breakdown, int gapMs = 0) {
    Greeted(c);
    TypeKeys(c, 20);
    usleep(50 * 1000);  // the warm-up's last frame on the sysop's screen is drawn before the count
    const std::string out = p.work + "/strace.txt";
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
      return std::nullopt;
    }
    const pid_t tracer = fork();
    if (tracer == 0) {
      dup2(errPipe[1], 2);
      const std::string pid = std::to_string(c.pid);
      execlp("strace", "strace", "-f", "-c", "-o", out.c_str(), "-p", pid.c_str(), nullptr);
      _exit(127);
    }
    close(errPipe[1]);
    std::string err;
    char buf[512];
    // strace reports each task it attached to before it traces anything.
    while (err.find("attached") == std::string::npos) {
      pollfd pf{errPipe[0], POLLIN, 0};
      if (poll(&pf, 1, 5000) <= 0) {
        break;
      }
      const ssize_t n = read(errPipe[0], buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      err.append(buf, static_cast<std::size_t>(n));
    }
    if (err.find("attached") == std::string::npos) {
      kill(tracer, SIGKILL);
      waitpid(tracer, nullptr, 0);
      close(errPipe[0]);
      notes.push_back("strace could not attach: " + err);
      return std::nullopt;
    }
    usleep(100 * 1000);
    const int typed = static_cast<int>(TypeKeys(c, keys, gapMs).size());
    kill(tracer, SIGINT);
    waitpid(tracer, nullptr, 0);
    close(errPipe[0]);
    std::istringstream table(ReadText(out));
    std::string line;
    std::optional<double> perKey;
    std::ostringstream parts;
    while (std::getline(table, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) {
        w.push_back(x);
      }
      if (w.size() < 5 || !std::isdigit(static_cast<unsigned char>(w[0][0]))) {
        continue;
      }
      const double calls = std::atof(w[3].c_str());
      if (w.back() == "total") {
        perKey = calls / typed;
      } else {
        char part[96];
        std::snprintf(part, sizeof part, "%s %.2f", w.back().c_str(), calls / typed);
        parts << (parts.tellp() > 0 ? ", " : "") << part;
        if (w.size() == 6) {
          parts << " (" << Format(std::atof(w[4].c_str()) / typed) << " failing)";
        }
      }
    }
    if (breakdown != nullptr) {
      *breakdown = parts.str();
    }
    return perKey;
  }

  void Calls() {
    Row row{"system calls per echoed key (strace -f -c)", "calls", {}, {}, "≤ 4"};
    Row node{"system calls per echoed key, the node console listening", "calls", {}, {}, "≤ 4"};
    Row local{
        "system calls per echoed key, local display on (strace -f -c)", "calls", {}, {}, "≤ 4"};
    // At a typist's pace too: a wait that blocks for longer than the sysop's keyboard is read
    // between waits must not add reads of its own.
    Row typist{"system calls per echoed key, local display on, a key every 150 ms",
               "calls",
               {},
               {},
               "≤ 4"};
    std::string breakdown;
    std::string nodeBreakdown;
    std::string localBreakdown;
    std::string typistBreakdown;
    LocalScreen screen;
    const int keys = std::min(o.keys, 500);
    for (int i = 0; i < std::min(o.rounds, 3); ++i) {
      Child f = Start(FloorArgs(p), p.work);
      if (auto n = CallsPerKey(f, keys, nullptr)) {
        row.floor.Add(*n);
      }
      Stop(f);
      Child d = Start(ProbeArgs(p, "none", false), p.work);
      if (auto n = CallsPerKey(d, keys, &breakdown)) {
        row.ours.Add(*n);
      }
      Stop(d);
      Child listening = Start(ProbeArgs(p, "none", false, "node"), p.work);
      if (auto n = CallsPerKey(listening, keys, &nodeBreakdown)) {
        node.ours.Add(*n);
      }
      Stop(listening);
      Child l = Start(ProbeArgs(p, screen.path(), true), p.work, screen.path());
      if (auto n = CallsPerKey(l, keys, &localBreakdown)) {
        local.ours.Add(*n);
      }
      if (auto n = CallsPerKey(l, 20, &typistBreakdown, 150)) {
        typist.ours.Add(*n);
      }
      Stop(l);
    }
    node.floor = row.floor;
    local.floor = row.floor;
    typist.floor = row.floor;
    rows.push_back(row);
    rows.push_back(node);
    rows.push_back(local);
    rows.push_back(typist);
    notes.push_back("door_probe's system calls per echoed key: " + breakdown);
    notes.push_back("the same with the node console listening: " + nodeBreakdown);
    notes.push_back("the same with the local display on: " + localBreakdown);
    notes.push_back("and at a key every 150 ms: " + typistBreakdown);
  }

  void Ignored() {
    constexpr std::size_t kBytes = 1 << 20;
    Row row{"ignored caller bytes (1 MB of NUL, then a key to echo)", "µs a byte", {}, {}, "≤ 0.5"};
    const std::string flood(kBytes, '\0');
    auto round = [&](Child c, Samples& s) {
      Greeted(c);
      TypeKeys(c, 5);
      c.got.clear();
      const auto t0 = Clock::now();
      std::thread sender([&] {
        c.Send(flood);
        c.Send("Z");
      });
      c.WaitFor([&] { return c.got.find('Z') != std::string::npos; }, 120);
      const double dt = Seconds(t0, Clock::now());
      sender.join();
      s.Add(dt * 1e6 / kBytes);
      Stop(c);
    };
    for (int i = 0; i < std::min(o.rounds, 3); ++i) {
      round(Start(FloorArgs(p), p.work), row.floor);
      round(Start(ProbeArgs(p, "none", false), p.work), row.ours);
    }
    rows.push_back(row);
  }

  void Exec() {
    Row probe{"exec to first byte at the caller, door_probe", "ms", {}, {}, "≤ 1.1 × floor"};
    Row game{"exec to first byte at the caller, cfever30 (drop-file start-up)",
             "ms",
             {},
             {},
             "≤ 1.1 × floor"};
    const std::string dir = MakeGameDir(p, "exec", 1);
    auto first = [&](const std::vector<std::string>& args, const std::string& where) {
      const auto t0 = Clock::now();
      Child c = Start(args, where);
      char b;
      const bool ok = read(c.fd, &b, 1) == 1;
      const double ms = Seconds(t0, Clock::now()) * 1000;
      kill(c.pid, SIGKILL);
      Stop(c);
      return ok ? ms : 0;
    };
    for (int i = 0; i < o.rounds; ++i) {
      Samples f, d, g;
      for (int k = 0; k < 20; ++k) {
        f.Add(first(FloorArgs(p), p.work));
        d.Add(first(ProbeArgs(p, "none", false), p.work));
        g.Add(first(GameArgs(p, 1), dir));
      }
      probe.floor.Add(f.Median());
      probe.ours.Add(d.Median());
      game.ours.Add(g.Median());
    }
    game.floor = probe.floor;
    rows.push_back(probe);
    rows.push_back(game);
  }

  void Memory() {
    Row echo{"peak resident memory (VmHWM), door_probe after echoing keys",
             "MB",
             {},
             {},
             "≤ 1.3 × floor"};
    Row probe{"peak resident memory (VmHWM), door_probe after echo and display, local display on",
              "MB",
              {},
              {},
              "≤ 1.3 × floor"};
    Row game{"peak resident memory (VmHWM), cfever30 at the end of a session",
             "MB",
             {},
             {},
             "≤ 1.3 × floor"};
    LocalScreen screen;
    for (int i = 0; i < std::min(o.rounds, 3); ++i) {
      Child f = Start(FloorArgs(p), p.work);
      Greeted(f);
      TypeKeys(f, 100);
      f.Send("!");
      f.WaitFor([&] { return f.got.find("ZZEND") != std::string::npos; });
      probe.floor.Add(PeakMegabytes(f.pid));
      Stop(f);
      Child e = Start(ProbeArgs(p, "none", false), p.work);
      Greeted(e);
      TypeKeys(e, 100);
      echo.ours.Add(PeakMegabytes(e.pid));
      Stop(e);
      Child d = Start(ProbeArgs(p, screen.path(), true), p.work, screen.path());
      Greeted(d);
      TypeKeys(d, 100);
      d.Send("!");
      d.WaitFor([&] { return d.got.find("ZZEND") != std::string::npos; });
      TypeKeys(d, 10);
      probe.ours.Add(PeakMegabytes(d.pid));
      Stop(d);
      const FinishResult r = FinishTogether(p, 1, 100 + i);
      game.ours.Add(r.peakMb);
    }
    game.floor = probe.floor;
    echo.floor = probe.floor;
    rows.push_back(echo);
    rows.push_back(probe);
    rows.push_back(game);
  }

  void Display() {
    Row off{"100 kB ANSI display file, key to last byte, local display off",
            "ms",
            {},
            {},
            "≤ 2 × floor"};
    Row on{"100 kB ANSI display file, key to last byte, local display on",
           "ms",
           {},
           {},
           "≤ 2 × floor"};
    // The door's one-key prompt echoes the key before the file is shown: one more write, and
    // one more wake-up for the caller's reader, which the bare floor does not pay.
    Row echoing{"100 kB ANSI display file, key to last byte, the floor echoing the key first",
                "ms",
                {},
                {},
                "diagnostic"};
    // With the door and the caller's reader each held to a core of its own, the scheduler's
    // placing of them (on one core, or on cores that share hardware) is out of the figure.
    Row offApart{"100 kB ANSI display file, local display off, door and caller on two cores",
                 "ms",
                 {},
                 {},
                 "diagnostic"};
    Row onApart{"100 kB ANSI display file, local display on, door and caller on two cores",
                "ms",
                {},
                {},
                "diagnostic"};
    LocalScreen screen;
    auto shows = [&](Child c, Samples& s) {
      Greeted(c);
      for (int k = 0; k < 20; ++k) {
        TypeKeys(c, 3);
        c.got.clear();
        const auto t0 = Clock::now();
        c.Send("!");
        c.WaitFor([&] { return c.got.find("ZZEND") != std::string::npos; });
        s.Add(Seconds(t0, Clock::now()) * 1000);
      }
      Stop(c);
    };
    for (int i = 0; i < o.rounds; ++i) {
      shows(Start(FloorArgs(p), p.work), off.floor);
      shows(Start(EchoingFloorArgs(p), p.work), echoing.ours);
      shows(Start(ProbeArgs(p, "none", false), p.work), off.ours);
      shows(Start(ProbeArgs(p, screen.path(), true), p.work, screen.path()), on.ours);
    }
    const int callerCpu = sched_getcpu();
    const int doorCpu = static_cast<int>((callerCpu + sysconf(_SC_NPROCESSORS_ONLN) / 2) %
                                         sysconf(_SC_NPROCESSORS_ONLN));
    PinTo(0, callerCpu);
    auto apart = [&](Child c) {
      PinTo(c.pid, doorCpu);
      return c;
    };
    for (int i = 0; i < o.rounds; ++i) {
      shows(apart(Start(FloorArgs(p), p.work)), offApart.floor);
      shows(apart(Start(ProbeArgs(p, "none", false), p.work)), offApart.ours);
      shows(apart(Start(ProbeArgs(p, screen.path(), true), p.work, screen.path())), onApart.ours);
    }
    Unpin();
    onApart.floor = offApart.floor;
    on.floor = off.floor;
    echoing.floor = off.floor;
    rows.push_back(off);
    rows.push_back(on);
    rows.push_back(echoing);
    rows.push_back(offApart);
    rows.push_back(onApart);
  }

  std::vector<int> FinishCounts() const {
    if (const char* only = std::getenv("FINISH_NODES")) {
      return {std::atoi(only)};
    }
    return {1, 8, 32, 64};
  }

  void Finish() {
    for (int count : FinishCounts()) {
      Row row{std::to_string(count) + " cfever30 sessions finishing at once, Q to the last exit",
              "s",
              {},
              {},
              count == 64 ? "≤ 0.3" : ""};
      for (int i = 0; i < std::min(o.rounds, 3); ++i) {
        const FinishResult r = FinishTogether(p, count, i);
        row.ours.Add(r.seconds);
        if (!r.fault.empty()) {
          notes.push_back(std::to_string(count) + " sessions, round " + std::to_string(i + 1) +
                          ": " + r.fault);
        }
      }
      rows.push_back(row);
      PrintTable(rows, o);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  Run run;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::puts("usage: side_by_side [--rounds N] [--keys N] [--only WORD]");
      return 0;
    }
    if (a == "--version") {
      std::puts("side_by_side 1.0");
      return 0;
    }
    if (i + 1 >= argc) {
      Die(a + " needs a value (see --help)");
    }
    if (a == "--rounds") {
      run.o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keys") {
      run.o.keys = std::max(10, std::atoi(argv[++i]));
    } else if (a == "--only") {
      run.o.only = argv[++i];
    } else {
      Die("unknown option " + a + " (see --help)");
    }
  }
  signal(SIGPIPE, SIG_IGN);
  run.p.bench = BENCH_BINARY_DIR;
  run.p.project = PROJECT_BINARY_DIR;
  run.p.data = std::string(PROJECT_SOURCE_DIR) + "/data";
  char scratch[] = "/tmp/side_by_side.XXXXXX";
  if (mkdtemp(scratch) == nullptr) {
    Die("no scratch directory");
  }
  run.p.work = scratch;
  BuildFloor(run.p);
  WriteArt(run.p.art());

  using Step = void (Run::*)();
  const std::pair<const char*, Step> steps[] = {
      {"idle", &Run::Idle},       {"echo", &Run::Echo},     {"calls", &Run::Calls},
      {"ignored", &Run::Ignored}, {"exec", &Run::Exec},     {"memory", &Run::Memory},
      {"display", &Run::Display}, {"finish", &Run::Finish},
  };
  for (const auto& [name, step] : steps) {
    if (run.Wanted(name)) {
      std::fprintf(stderr, "side_by_side: %s...\n", name);
      (run.*step)();
    }
  }
  PrintTable(run.rows, run.o);
  for (const std::string& n : run.notes) {
    std::printf("\n- %s", n.c_str());
  }
  std::printf("\n");
  fs::remove_all(run.p.work);
  return 0;
}
