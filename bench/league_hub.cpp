// A league's hub building its standings: MEMBERS boards of PLAYERS players each, every member's
// scores packet waiting in the hub's inbound. Timed twice: the standings alone (every packet
// read and checked, the players ordered, the standings packet written out, all in memory), and
// the real "extra league hub" run as a sysop's cron runs it (reading the inbound, keeping each
// packet, writing the standings into every member's outbox, flushed).
// Goal: 200 members of 200 players build their standings in under a second.
// Usage: league_hub [MEMBERS PLAYERS], 200 200 by default.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "companion/init.h"
#include "companion/league/league.h"
#include "platform/files.h"

namespace {

namespace league = coinfever::league;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::string Tag(int board) {
  std::string tag = "B";
  tag += std::to_string(board);
  return tag;
}

}  // namespace

int main(int argc, char** argv) {
  const int members = argc > 2 ? std::atoi(argv[1]) : 200;
  const int players = argc > 2 ? std::atoi(argv[2]) : 200;
  char pattern[] = "/tmp/league_hub.XXXXXX";
  const std::string dir = mkdtemp(pattern);
  lintel::platform::Files files(dir);
  lintel::platform::LocalTime today;
  today.year = 2027;
  if (!coinfever::companion::InitGameDir(files, COINFEVER_SOURCE_DIR "/data", 30, today).ok()) {
    std::fprintf(stderr, "extra init failed in %s\n", dir.c_str());
    return 1;
  }
  league::LeagueConfig hub;
  hub.id = "BENCH";
  hub.name = "Bench League";
  hub.tag = "HUB";
  hub.board = 1;
  hub.hub = 1;
  hub.inbound = "inbound";
  hub.calendar = league::Calendar{{2027, 1, 1}, 30};
  hub.top = players;
  std::filesystem::create_directories(dir + "/inbound");
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coins(0, 5000);
  std::vector<std::string> packets;
  for (int m = 0; m < members; ++m) {
    const int board = m + 2;
    hub.members.push_back({board, Tag(board), "out/" + std::to_string(board)});
    league::ScoresPacket p;
    p.league = hub.id;
    p.from = board;
    p.seq = 1;
    p.date = {2027, 1, 5};
    p.tournament = coinfever::CalendarDate{2027, 1, 1};
    p.plays = players * 3;
    p.high = {"HIGH " + std::to_string(board), coins(rng) * 10, "01-04-2027"};
    for (int i = 0; i < players; ++i) {
      p.players.push_back({"PLAYER NUMBER " + std::to_string(i), "01-04-2027", coins(rng)});
    }
    packets.push_back(league::EncodeScores(p));
    (void)files.WriteAll("inbound/" + league::PacketName(hub.id, board, 1, league::kScoresSuffix),
                         packets.back());
  }
  (void)files.WriteAll("league.cfg", league::FormatLeagueConfig(hub));

  // The standings alone, from the packets' bytes to the standings' bytes.
  const Clock::time_point start = Clock::now();
  std::vector<league::ScoresPacket> scores;
  for (const std::string& bytes : packets) {
    league::Decoded<league::ScoresPacket> d = league::DecodeScores(bytes, hub.id);
    if (d.packet && league::JudgeScores(*d.packet, hub, 0) == league::Refusal::None) {
      scores.push_back(std::move(*d.packet));
    }
  }
  const league::StandingsPacket standings = league::BuildStandings(hub, 1, {2027, 1, 5}, scores);
  const std::string encoded = league::EncodeStandings(standings);
  const double built = Seconds(Clock::now() - start);

  // The real hub run.
  const std::string command = "cd '" + dir + "' && COINFEVER_TODAY=2027-01-05 '" +
                              COINFEVER_BINARY_DIR + "/extra' league hub >/dev/null";
  const Clock::time_point runStart = Clock::now();
  const int status = std::system(command.c_str());
  const double ran = Seconds(Clock::now() - runStart);

  std::printf(
      "%d members x %d players = %zu standings (%.1f MB): built in %.3f s (goal < 1 s); the "
      "real extra league hub, sending to every member: %.3f s%s\n",
      members, players, standings.players.size(),
      static_cast<double>(encoded.size()) / (1024 * 1024), built, ran,
      status == 0 ? "" : " (FAILED)");
  const std::string rm = "rm -rf '" + dir + "'";
  const int removed = std::system(rm.c_str());
  return built < 1.0 && status == 0 && removed == 0 ? 0 : 1;
}
