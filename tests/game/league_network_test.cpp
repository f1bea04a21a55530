// A league on this machine: a hub and three member boards, each a game directory where test
// callers play real cfever30 sessions, and binkd on loopback carrying every packet between
// them. Day after day (COINFEVER_TODAY) the members' league bulletins must equal the standings
// this test works out from the members' rosters.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "companion/league/league.h"
#include "game/records.h"
#include "platform/files.h"
#include "support/command.h"
#include "support/door_process.h"
#include "support/game_dir.h"
#include "support/test_door.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace league = coinfever::league;
using lintel::platform::Files;
using testing_support::DoorProcess;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

const std::string kDoor = std::string(COINFEVER_BINARY_DIR) + "/cfever30";
const std::string kExtra = std::string(COINFEVER_BINARY_DIR) + "/extra";
const std::string kBinkd = "/usr/sbin/binkd";
constexpr int kHubBoard = 1;
constexpr int kTop = 50;  // every player is sent, so the test needs no tie-break at a cut-off
constexpr int kLeagueDays = 3;

struct Member {
  int board;
  std::string tag;
  std::string dir;
  int clockAhead;  // days this board's clock is ahead of the hub's
};

std::string Date(int day) {
  return league::IsoDate(league::AddDays({2027, 1, 1}, day - 1));
}

void SetToday(int day) {
  ::setenv("COINFEVER_TODAY", Date(day).c_str(), 1);
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

std::string Address(int board) {
  return "1:100/" + std::to_string(board) + "@league";
}

// The part of a binkd configuration every board has.
std::string BinkdCommon(const std::string& dir, int board, int port) {
  for (const char* sub : {"binkd/outb", "binkd/tmp", "in-secure", "in-unsecure"}) {
    fs::create_directories(dir + "/" + sub);
  }
  return "domain league " + dir + "/binkd/outb 1\n" + "address " + Address(board) + "\n" +
         "sysname \"Board " + std::to_string(board) +
         "\"\nsysop \"Test\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n" + "oport " +
         std::to_string(port) + "\nlog " + dir + "/binkd/binkd.log\nloglevel 4\n" +
         "conlog 0\npid-file " + dir + "/binkd/binkd.pid\ninbound " + dir + "/in-secure\n" +
         "inbound-nonsecure " + dir + "/in-unsecure\ntemp-inbound " + dir + "/binkd/tmp\n" +
         "try 1\nhold 0\n";
}

// The hub's binkd, serving on a loopback port for the test's length.
class HubMailer {
 public:
  HubMailer(const std::string& config, int port) {
    std::vector<std::string> argv = {kBinkd, "-s", "-q", config};
    std::vector<char*> args;
    for (std::string& a : argv) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, kBinkd.c_str(), &actions, nullptr, args.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 250 && pid_ > 0 && !Listening(port); ++i) {
      ::usleep(20000);  // binkd binds its port a moment after it starts
    }
  }
  ~HubMailer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (testing_support::WaitChildExit(pid_, 10) < 0) {
        ::kill(pid_, SIGKILL);
        testing_support::WaitChildExit(pid_, 10);
      }
    }
  }
  HubMailer(const HubMailer&) = delete;
  HubMailer& operator=(const HubMailer&) = delete;
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

testing_support::CommandResult Extra(const std::string& dir, const std::string& args) {
  return RunCommand(ShellQuote(kExtra) + " --dir " + ShellQuote(dir) + " " + args);
}

// A member's mailer calls the hub once: what waits on either side goes across.
void Poll(const Member& m) {
  const testing_support::CommandResult r =
      RunCommand("timeout 60 " + kBinkd + " -p -q -P " + Address(kHubBoard) + " " +
                 ShellQuote(m.dir + "/binkd.cfg") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
}

// Plays one session as `name`: `bets` bets of one coin, then quits.
void PlaySession(const std::string& dir, const std::string& name, int bets) {
  testing_support::WriteLines(dir + "/DOOR.SYS", testing_support::StdioDoorSys(name));
  DoorProcess door(kDoor, dir, {"--console", "none", "node1.cfg"});
  auto atMachine = [&] { return door.RowFrom(9, 5).starts_with(" 25 ") && door.CursorAt(22, 34); };
  auto pressEnter = [&] { return door.RowHas(23, "Continue"); };
  ASSERT_TRUE(door.WaitFor([&] { return atMachine() || pressEnter(); })) << door.received();
  while (!atMachine()) {
    const std::size_t mark = door.received().size();
    door.Type("\r");
    ASSERT_TRUE(door.WaitFor([&] {
      return door.received().size() > mark && (atMachine() || pressEnter());
    })) << door.received();
  }
  for (int i = 1; i <= bets; ++i) {
    door.Type("1");
    const std::string left = " " + std::to_string(25 - i) + " ";
    ASSERT_TRUE(door.WaitFor([&] {
      return door.RowFrom(9, 5).starts_with(left) && door.CursorAt(22, 34);
    })) << door.RowFrom(9, 1);
  }
  door.Type("Q");
  ASSERT_TRUE(door.WaitFor([&] { return door.ScreenHas("Enter (Y/N) -->"); }));
  door.Type("n");
  EXPECT_EQ(door.WaitExit(), 0);
}

struct Row {
  std::string name;
  std::string tag;
  std::int32_t coins = 0;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.coins << " " << r.tag << " " << r.name;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The test's own standings: every member's players, richest first, then by tag and name.
std::vector<Row> ExpectedRows(const std::map<std::string, coinfever::PlayerRoster>& byTag,
                              std::size_t places) {
  std::vector<Row> rows;
  for (const auto& [tag, roster] : byTag) {
    std::set<std::string> seen;
    for (const coinfever::RosterEntry& e : roster.entries) {
      if (seen.insert(e.name).second) {
        rows.push_back({e.name, tag, e.coins});
      }
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.coins != b.coins ? a.coins > b.coins
           : a.tag != b.tag   ? a.tag < b.tag
                              : a.name < b.name;
  });
  if (rows.size() > places) {
    rows.resize(places);
  }
  return rows;
}

std::string Read(const std::string& path) {
  Files files("/");
  auto bytes = files.ReadAll(path);
  return bytes ? *bytes : std::string();
}

// Every place of the standings a member holds.
std::vector<Row> StandingsRows(const std::string& dir) {
  std::vector<Row> rows;
  const auto d = league::DecodeStandings(Read(dir + "/league-standings.cfl"), "FEVER");
  for (const league::Standing& s : d.packet ? d.packet->players : std::vector<league::Standing>{}) {
    rows.push_back({s.name, s.tag, s.coins});
  }
  return rows;
}

// The places on a member's plain league bulletin.
std::vector<Row> BulletinRows(const std::string& dir) {
  Files files(dir);
  auto lines = files.ReadLines("cfleague.txt");
  std::vector<Row> rows;
  if (!lines || lines->size() < 16) {
    return rows;
  }
  for (std::size_t i = 4; i < 14; ++i) {
    const std::string& l = (*lines)[i];
    const std::string name = Trim(l.substr(7, 30));
    if (name.starts_with("....")) {
      break;
    }
    rows.push_back({name, Trim(l.substr(38, 6)), std::stoi(Trim(l.substr(44, 11)))});
  }
  return rows;
}

std::string BulletinLine(const std::string& dir, std::size_t index) {
  Files files(dir);
  auto lines = files.ReadLines("cfleague.txt");
  return lines && lines->size() > index ? (*lines)[index] : std::string();
}

std::vector<std::string> Archives(const std::string& dir) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("cfplayer-")) {
      out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(LeagueNetwork, AHubAndThreeBoardsPlayOneLeagueThroughBinkd) {
  ASSERT_TRUE(fs::exists(kBinkd)) << "binkd is not installed (scripts/setup installs it)";
  TempDir root;
  const int port = FreeLoopbackPort();
  const std::string hubDir = root.path() + "/hub";
  // BBB's clock is a day ahead of everybody's.
  std::vector<Member> members = {{2, "AAA", root.path() + "/aaa", 0},
                                 {3, "BBB", root.path() + "/bbb", 1},
                                 {4, "CCC", root.path() + "/ccc", 0}};

  // The hub: a game directory with the league's calendar and its members, binkd serving.
  SetToday(1);
  fs::create_directories(hubDir);
  testing_support::InitRealGameDir(hubDir, testing_support::Maintenance::Due);
  std::string hubBinkd = BinkdCommon(hubDir, kHubBoard, port) + "iport " + std::to_string(port) +
                         "\nbindaddr 127.0.0.1\n";
  ASSERT_EQ(Extra(hubDir,
                  "league join --id FEVER --name 'Fever League' --tag HUB --board 1 --hub "
                  "1 --inbound in-unsecure --secure-inbound in-secure --start " +
                      Date(1) + " --days " + std::to_string(kLeagueDays) + " --top " +
                      std::to_string(kTop))
                .status,
            0);
  std::string hubMembers;
  for (const Member& m : members) {
    hubBinkd += "node " + Address(m.board) + " - pw" + std::to_string(m.board) + " - " + hubDir +
                "/box-" + m.tag + " -\n";
    fs::create_directories(hubDir + "/box-" + m.tag);
    hubMembers += "member = " + std::to_string(m.board) + " " + m.tag + " box-" + m.tag + "\n";
  }
  {
    Files hub(hubDir);
    ASSERT_TRUE(hub.Append("league.cfg", hubMembers).ok());
    ASSERT_TRUE(hub.WriteAll("binkd.cfg", hubBinkd).ok());
  }
  // The members: game directories of their own (30-day tournaments), each with its mailer's
  // link to the hub.
  for (const Member& m : members) {
    fs::create_directories(m.dir);
    testing_support::InitRealGameDir(m.dir, testing_support::Maintenance::Due);
    testing_support::WriteLines(m.dir + "/node1.cfg",
                                {"door.sys", m.tag + " BBS", "Test", "Sysop"});
    fs::create_directories(m.dir + "/to-hub");
    const std::string binkd = BinkdCommon(m.dir, m.board, port) + "node " + Address(kHubBoard) +
                              " 127.0.0.1:" + std::to_string(port) + " pw" +
                              std::to_string(m.board) + " - " + m.dir + "/to-hub -\n";
    ASSERT_TRUE(Files(m.dir).WriteAll("binkd.cfg", binkd).ok());
    const testing_support::CommandResult join = Extra(
        m.dir, "league join --id FEVER --tag " + m.tag + " --board " + std::to_string(m.board) +
                   " --hub 1 --outbound to-hub --inbound in-unsecure --secure-inbound "
                   "in-secure");
    ASSERT_EQ(join.status, 0) << join.output;
  }
  HubMailer mailer(hubDir + "/binkd.cfg", port);
  ASSERT_TRUE(mailer.running());
  ASSERT_TRUE(Listening(port)) << Read(hubDir + "/binkd/binkd.log");

  // What the hub holds of each member, per league tournament: the roster when its last packet
  // of that tournament went across.
  const league::Calendar calendar{{2027, 1, 1}, kLeagueDays};
  auto tournamentOn = [&](int day) {
    return league::TournamentOn(calendar, league::AddDays({2027, 1, 1}, day - 1));
  };
  std::map<std::pair<std::string, std::string>, coinfever::PlayerRoster> delivered;
  auto deliver = [&](const Member& m, int day) {
    Files files(m.dir);
    // The tournament its roster is in (before its first calendar: the hub's running one).
    std::string in = Trim(Read(m.dir + "/league-tournament.dat").substr(0, 10));
    delivered[{m.tag, in.empty() ? league::IsoDate(tournamentOn(day).start) : in}] =
        *coinfever::LoadRoster(files);
    // A board that rolled over today sent the closing tournament's roster first.
    const int its = day + m.clockAhead;
    const std::string archive = m.dir + "/cfplayer-" + Date(its) + ".dat";
    if (fs::exists(archive)) {
      delivered[{m.tag, league::IsoDate(league::AddDays(tournamentOn(its).start, -kLeagueDays))}] =
          *coinfever::ParseRoster(Read(archive));
    }
  };
  auto standingsOn = [&](int day, std::size_t places) {
    std::map<std::string, coinfever::PlayerRoster> current;
    for (const auto& [key, roster] : delivered) {
      if (key.second == league::IsoDate(tournamentOn(day).start)) {
        current[key.first] = roster;
      }
    }
    return ExpectedRows(current, places);
  };
  auto expected = [&](int day) { return standingsOn(day, 10); };
  auto expectedAll = [&](int day) { return standingsOn(day, 1000); };
  const Member& offline = members[2];  // CCC: no calls on days 2 to 4
  std::string replay;                  // a packet of AAA's first day, kept to play back later

  constexpr int kDays = 6;
  for (int day = 1; day <= kDays; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    for (const Member& m : members) {
      SetToday(day + m.clockAhead);
      // The first caller of the day runs the maintenance (and so the league's sync).
      PlaySession(m.dir, "SAM SPADE", 1 + (day + m.board) % 3);
      PlaySession(m.dir, m.tag + " PLAYER " + std::to_string(day), (day * m.board) % 5);
      ASSERT_EQ(Extra(m.dir, "league sync").status, 0);
    }
    for (const Member& m : members) {
      if (&m == &offline && day >= 2 && day <= 4) {
        continue;
      }
      Poll(m);
      deliver(m, day);
    }
    if (day == 1) {
      for (const fs::directory_entry& e : fs::directory_iterator(hubDir + "/in-secure")) {
        if (e.path().filename().string().starts_with("FEVER-2-")) {
          replay = Read(e.path().string());
        }
      }
    }
    SetToday(day);
    const testing_support::CommandResult hub = Extra(hubDir, "league hub");
    ASSERT_EQ(hub.status, 0) << hub.output;
    for (const Member& m : members) {
      if (&m == &offline && day >= 2 && day <= 4) {
        continue;
      }
      SetToday(day + m.clockAhead);
      Poll(m);
      ASSERT_EQ(Extra(m.dir, "league sync").status, 0);
      EXPECT_EQ(StandingsRows(m.dir), expectedAll(day)) << m.tag;
      EXPECT_EQ(BulletinRows(m.dir), expected(day)) << m.tag << "\n"
                                                    << Read(m.dir + "/cfleague.txt");
      // The days left as the board's own clock counts them.
      const league::Tournament t = tournamentOn(day + m.clockAhead);
      EXPECT_EQ(Trim(BulletinLine(m.dir, 15)),
                "The league tournament began " + league::IsoDate(t.start) + " and ends in " +
                    std::to_string(t.daysLeft) + (t.daysLeft == 1 ? " day." : " days."));
      EXPECT_NE(Read(m.dir + "/leagbull.dat").find("Fever League"), std::string::npos);
    }
    // The calendar rolls over on the league's day 4 (and 7) on every board, the one offline
    // too, though each board's own tournaments last 30 days; the board whose clock is ahead
    // rolls over when its clock says so, on the same league date.
    for (const Member& m : members) {
      const int its = day + m.clockAhead;
      std::vector<std::string> archives;
      for (int rollOver : {4, 7}) {
        if (its >= rollOver) {
          archives.push_back("cfplayer-" + Date(rollOver) + ".dat");
        }
      }
      EXPECT_EQ(Archives(m.dir), archives) << m.tag;
      if (day >= 2) {
        EXPECT_EQ(Read(m.dir + "/league-tournament.dat"),
                  league::IsoDate(tournamentOn(its).start) + "\n")
            << m.tag;
      }
    }
  }
  SetToday(kDays);
  // The board that was offline took what waited for it: the newest standings, the older ones
  // dropped; and all its days' packets reached the hub in order.
  const std::string offlineLog = Read(offline.dir + "/lintel.log");
  EXPECT_EQ(Count(offlineLog, "not newer than the standings taken with it"), 3u) << offlineLog;
  const std::string hubLog = Read(hubDir + "/lintel.log");
  EXPECT_GE(Count(hubLog, "from board 4 ("), 2u * kDays) << hubLog;
  EXPECT_EQ(Count(hubLog, "refused"), Count(hubLog, "refused 0;")) << hubLog;

  // Out of order: AAA's next two packets, a session played in between, arrive the newer one
  // first; the older one changes nothing when it comes.
  const Member& aaa = members[0];
  Files aaaFiles(aaa.dir);
  ASSERT_EQ(Extra(aaa.dir, "league sync").status, 0);
  fs::rename(aaa.dir + "/to-hub", aaa.dir + "/held");
  fs::create_directories(aaa.dir + "/to-hub");
  std::string older;
  for (const fs::directory_entry& e : fs::directory_iterator(aaa.dir + "/held")) {
    older = e.path().filename().string();
  }
  ASSERT_FALSE(older.empty());
  PlaySession(aaa.dir, "LATE CALLER", 4);
  ASSERT_EQ(Extra(aaa.dir, "league sync").status, 0);
  Poll(aaa);
  ASSERT_EQ(Extra(hubDir, "league hub").status, 0);
  deliver(aaa, kDays);
  fs::remove_all(aaa.dir + "/to-hub");
  fs::rename(aaa.dir + "/held", aaa.dir + "/to-hub");

  // Bad packets, sent by AAA's mailer as any packet: none changes the standings; each is logged
  // with its reason and kept aside.
  auto send = [&](const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(aaaFiles.WriteAll(aaa.dir + "/to-hub/" + name, bytes).ok());
  };
  league::ScoresPacket rich;
  rich.league = "FEVER";
  rich.from = 2;
  rich.seq = 1000000;
  rich.date = {2027, 1, 6};
  rich.players = {{"SHOULD NOT SHOW", "01-06-2027", 999999}};
  const std::string good = league::EncodeScores(rich);
  send("FEVER-2-torn.cfs", good.substr(0, good.size() - 5));
  league::ScoresPacket foreign = rich;
  foreign.league = "OTHER";
  send("OTHER-2-00000001.cfs", league::EncodeScores(foreign));
  league::ScoresPacket stranger = rich;
  stranger.from = 77;
  send("FEVER-77-00000001.cfs", league::EncodeScores(stranger));
  ASSERT_FALSE(replay.empty());
  send("FEVER-2-replayed.cfs", replay);
  const std::string lastTaken = Read(hubDir + "/league-hub/2-" + Date(4) + ".cfs");
  ASSERT_FALSE(lastTaken.empty());
  send("FEVER-2-again.cfs", lastTaken);
  // A valid packet in the mailer's inbound for sessions without a password is never read.
  ASSERT_TRUE(Files(hubDir).WriteAll(hubDir + "/in-unsecure/FEVER-2-99999999.cfs", good).ok());
  Poll(aaa);
  ASSERT_EQ(Extra(hubDir, "league hub").status, 0);
  Poll(aaa);
  ASSERT_EQ(Extra(aaa.dir, "league sync").status, 0);
  EXPECT_EQ(BulletinRows(aaa.dir), expected(kDays)) << Read(aaa.dir + "/cfleague.txt");
  EXPECT_EQ(StandingsRows(aaa.dir), expectedAll(kDays));
  EXPECT_NE(Read(aaa.dir + "/league-standings.cfl").find("LATE CALLER"), std::string::npos);
  EXPECT_EQ(Read(aaa.dir + "/league-standings.cfl").find("SHOULD NOT SHOW"), std::string::npos);
  const std::string log = Read(hubDir + "/lintel.log");
  for (const std::string& reason : {
           older + ": older than the last one taken from that board",
           std::string("FEVER-2-torn.cfs: torn"),
           std::string("OTHER-2-00000001.cfs: from another league"),
           std::string("FEVER-77-00000001.cfs: from a board that is not a member"),
           std::string("FEVER-2-replayed.cfs: older than the last one taken from that board"),
           std::string("FEVER-2-again.cfs: a duplicate of the last one taken from that board"),
       }) {
    EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
  }
  for (const char* name : {"FEVER-2-torn.cfs", "OTHER-2-00000001.cfs", "FEVER-2-again.cfs"}) {
    EXPECT_TRUE(fs::exists(hubDir + "/league-refused/" + name)) << name;
  }
  EXPECT_TRUE(fs::exists(hubDir + "/in-unsecure/FEVER-2-99999999.cfs"));

  // A member leaves with one command: the hub's next standings have none of its players.
  ASSERT_EQ(Extra(members[1].dir, "league leave").status, 0);
  EXPECT_FALSE(fs::exists(members[1].dir + "/league.cfg"));
  Poll(members[1]);
  ASSERT_EQ(Extra(hubDir, "league hub").status, 0);
  Poll(aaa);
  ASSERT_EQ(Extra(aaa.dir, "league sync").status, 0);
  std::erase_if(delivered, [](const auto& entry) { return entry.first.first == "BBB"; });
  EXPECT_EQ(StandingsRows(aaa.dir), expectedAll(kDays));
  EXPECT_EQ(BulletinRows(aaa.dir), expected(kDays));
  EXPECT_EQ(Read(aaa.dir + "/league-standings.cfl").find(" BBB "), std::string::npos);
  const testing_support::CommandResult status = Extra(aaa.dir, "league status");
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.output.find(Trim(BulletinLine(aaa.dir, 4))), std::string::npos) << status.output;
  ::unsetenv("COINFEVER_TODAY");
}

}  // namespace
