/*
 * Carries a league's scores and standings between boards as packet files dropped in directories,
 * and runs the league commands for members and hub alike. A member turns its game files into a
 * numbered scores packet in the outbound directory, takes the hub's newest standings from the
 * inbound one, and renders its bulletins from the stored copy. The hub judges the members'
 * packets, keeps the accepted ones by board and tournament, and builds standings from that store
 * for every member's outbox. Sequence numbers live in the state file, which is read and rewritten
 * under the game file lock. When taking packets, data is written first, then the state, and only
 * then does the inbound file go.
 */
#include "companion/league/league_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "companion/bulletins.h"
#include "companion/maintenance.h"
#include "dropfiles/errors.h"
#include "term/cp437.h"

namespace coinfever::league {

namespace {

namespace fs = std::filesystem;
using lintel::platform::Files;
using lintel::platform::LocalTime;

// Exit statuses of the league verbs: kFailed is for work that could not be done, kUsage for wrong
// arguments, a verb that does not fit this board's role, or a league.cfg that does not load.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr std::string_view kLog = "lintel.log";

CalendarDate Today(const LocalTime& now) {
  return {now.year, now.month, now.day};
}

// A path from league.cfg as the system finds it: relative ones are in the game directory.
std::string Full(const Files& files, const std::string& path) {
  // An empty path stays empty, so a setting that was not given does not turn into the game
  // directory itself.
  if (path.empty() || path[0] == '/') {
    return path;
  }
  const std::string& base = files.baseDir();
  // With a base of "/games/cf", "out" becomes "/games/cf/out"; with an empty base or "." the path
  // is already right for the current directory.
  return base.empty() || base == "." ? path : base + "/" + path;
}

// The remainders bound the width of each field, so the stamp fits its 32 bytes whatever the clock
// says: normally 20 characters and the terminator. A failed append is ignored, as a log that
// cannot be written must not stop the league work.
void Log(Files& files, const LocalTime& t, std::string_view line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year % 10000,
                t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
  (void)files.Append(kLog, stamp + ("league: " + lintel::platform::Printable(line)) + "\n");
}

// The detail in files.failure() is added only when its code equals the one being reported;
// otherwise it belongs to some other failure and would mislead the sysop.
std::string FileProblem(const Files& files, int code) {
  std::string text = std::string(lintel::ErrorText(code)) + " (error " + std::to_string(code) + ")";
  if (const lintel::platform::FileFailure& failed = files.failure(); failed.code == code) {
    text += ": " + failed.Text();
  }
  return text;
}

// --- league.dat ---

struct State {
  std::uint32_t sent = 0;  // a member's last scores packet
  // 0 until standings have been taken. TakeStandings compares it with the configured hub to notice
  // that the hub has changed.
  int standingsHub = 0;    // the hub its standings were taken from
  // Only standings with a higher number than this are taken, so 0 lets any number from 1 up
  // through.
  std::uint32_t standingsTaken = 0;
  std::uint32_t standingsSent = 0;         // the hub's last standings packet
  // A board with no entry counts as last taken 0. The entry outlives a leaving notice, so the
  // board's later packets are still judged against it.
  std::map<int, std::uint32_t> lastTaken;  // the hub's: per member
};

// True only when the whole text is one number in range for T. On no digits or overflow `out` keeps
// its value, but trailing characters are noticed after the store: "12x" sets 12 and returns false.
template <class T>
bool Number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Reads one "key value" pair per line, so "member 3 17" sets lastTaken[3] to 17. Keys that are
// missing keep their zero, unknown keys are skipped, and of repeated lines the last one wins.
State ParseState(std::string_view text) {
  State s;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find('\n', at);
    // On a last line without a newline `next` is npos, and substr cuts the huge count down to what
    // is left.
    std::string_view line = text.substr(at, next - at);
    at = next == std::string_view::npos ? text.size() : next + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // A line with no space is all key and has an empty value, which Number turns down, so the
    // field stays as it was.
    const std::size_t sp = line.find(' ');
    const std::string_view key = line.substr(0, sp);
    const std::string_view value = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    if (key == "sent") {
      Number(value, s.sent);
    } else if (key == "hub") {
      Number(value, s.standingsHub);
    } else if (key == "taken") {
      Number(value, s.standingsTaken);
    } else if (key == "standings") {
      Number(value, s.standingsSent);
    } else if (key == "member") {
      const std::size_t sp2 = value.find(' ');
      int board = 0;
      std::uint32_t seq = 0;
      // Both numbers must parse before the map is touched, so a damaged member line adds no entry.
      if (sp2 != std::string_view::npos && Number(value.substr(0, sp2), board) &&
          Number(value.substr(sp2 + 1), seq)) {
        s.lastTaken[board] = seq;
      }
    }
  }
  return s;
}

// Writes the form ParseState reads, so a new field has to be added in both. The file is rebuilt
// from the struct each time: lines with unknown keys are gone after the next write.
std::string FormatState(const State& s) {
  std::string out = "sent " + std::to_string(s.sent) + "\nhub " + std::to_string(s.standingsHub) +
                    "\ntaken " + std::to_string(s.standingsTaken) + "\nstandings " +
                    std::to_string(s.standingsSent) + "\n";
  for (const auto& [board, seq] : s.lastTaken) {
    out += "member " + std::to_string(board) + " " + std::to_string(seq) + "\n";
  }
  return out;
}

// No file means a first run and gives all zeros. A file that is there but cannot be read is an
// error instead, because starting again from zero would reuse packet numbers and take old packets
// anew.
Result<State> LoadState(Files& files) {
  if (!files.Exists(kStateFile)) {
    return State{};
  }
  Result<std::string> text = files.ReadAll(kStateFile);
  if (!text) {
    return lintel::platform::Error{text.code()};
  }
  return ParseState(*text);
}

// --- league.cfg ---

struct Loaded {
  // Either `config` is set and `problem` is empty, or the other way round; callers test `config`
  // and then print `problem`.
  std::optional<LeagueConfig> config;
  std::string problem;
};

Loaded LoadConfig(Files& files) {
  Result<std::string> text = files.ReadAll(kConfigFile);
  if (!text) {
    return {std::nullopt, std::string(kConfigFile) + ": " + FileProblem(files, text.code())};
  }
  LeagueConfig config;
  // ParseLeagueConfig reports through its text: an empty one means `config` is filled in. There is
  // no file error to add here, so the full path is given to show the sysop which file to edit.
  if (std::string problem = ParseLeagueConfig(*text, config); !problem.empty()) {
    return {std::nullopt, Full(files, std::string(kConfigFile)) + ": " + problem};
  }
  return {std::move(config), {}};
}

// --- packets in a directory ---

struct Arrived {
  std::string path;  // on disk
  // The bare file name, used for sorting and for the name under the refused directory.
  std::string name;
  // Empty when the file could not be read.
  std::string bytes;
};

// The packets ending in `suffix` in `dir`, in name order; `problem` says when the directory
// cannot be read.
std::vector<Arrived> PacketsIn(Files& files, const std::string& dir, std::string_view suffix,
                               std::string& problem) {
  std::vector<Arrived> out;
  std::error_code ec;
  // The error_code form does not throw: a missing or unreadable directory ends up in `problem`,
  // while an empty one gives an empty list and no problem.
  fs::directory_iterator it(dir, ec);
  if (ec) {
    problem = dir + ": " + ec.message();
    return out;
  }
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    // Names starting with a dot are temporary files still being written.
    if (name.empty() || name[0] == '.' || !name.ends_with(suffix) || !entry.is_regular_file(ec)) {
      continue;
    }
    out.push_back({entry.path().string(), name, {}});
  }
  // A directory is listed in no particular order; sorting makes the order of handling, and so of
  // the log lines, the same on each run.
  std::sort(out.begin(), out.end(),
            [](const Arrived& a, const Arrived& b) { return a.name < b.name; });
  for (Arrived& a : out) {
    Result<std::string> bytes = files.ReadAll(a.path, kPacketLimit);
    if (bytes) {
      a.bytes = std::move(*bytes);
    } else {
      a.bytes.clear();  // read as nothing: refused as not a packet, and kept aside
    }
  }
  return out;
}

// Keeps a refused packet in league-refused/ for the sysop, out of the mailer's inbound.
void SetAside(Files& files, const Arrived& a) {
  const std::string dir = Full(files, std::string(kRefusedDir));
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string target = dir + "/" + a.name;
  // An earlier refused packet of the same name is kept: the second becomes "name.2", the third
  // "name.3". Without the search the rename could replace the first.
  for (int n = 2; fs::exists(target, ec); ++n) {
    target = dir + "/" + a.name + "." + std::to_string(n);
  }
  fs::rename(a.path, target, ec);
  if (ec) {
    // Another file system: a copy, then the original goes.
    fs::copy_file(a.path, target, ec);
    fs::remove(a.path, ec);
  }
}

// Logs before moving, so the line names the place where the packet arrived. The move happens at
// once, not at the end of the run, so the next listing of the inbound directory no longer meets
// this packet.
void Refuse(Files& files, const LocalTime& now, const Arrived& a, Refusal why,
            const std::string& detail) {
  Log(files, now,
      "refused " + a.path + ": " + std::string(RefusalText(why)) +
          (detail.empty() ? "" : " (" + detail + ")") + "; kept in " + std::string(kRefusedDir));
  SetAside(files, a);
}

// --- member ---

std::optional<StandingsPacket> StoredStandings(Files& files, const LeagueConfig& config) {
  // A missing, unreadable or undecodable file all come back as nullopt, which callers treat as no
  // standings yet and not as an error.
  if (!files.Exists(kStandingsFile)) {
    return std::nullopt;
  }
  Result<std::string> bytes = files.ReadAll(kStandingsFile, kPacketLimit);
  if (!bytes) {
    return std::nullopt;
  }
  Decoded<StandingsPacket> d = DecodeStandings(*bytes, config.id);
  return std::move(d.packet);
}

// Takes the first ten characters of the tournament file as an ISO date and ignores the rest. A
// missing file or a bad date gives nullopt, and the scores are then made without a tournament
// date.
std::optional<CalendarDate> RosterTournament(Files& files) {
  Result<std::string> text = files.ReadAll(companion::kLeagueTournamentFile);
  CalendarDate d;
  if (!text || !ParseIsoDate(std::string_view(*text).substr(0, 10), d)) {
    return std::nullopt;
  }
  return d;
}

// Writes this board's scores for the hub into the outbound directory.
std::string SendScores(Files& files, const LeagueConfig& config, const LocalTime& now,
                       bool leaving) {
  // Taken before the first read, so that state, roster, high score and statistics belong together
  // and two nodes cannot spend the same number. Callers must not hold the lock already.
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return "lock: " + FileProblem(files, lock.code());
  }
  Result<State> state = LoadState(files);
  Result<PlayerRoster> roster = LoadRoster(files);
  Result<HighScore> high = LoadHighScore(files);
  Result<GameStats> stats = LoadStats(files);
  const std::pair<int, std::string_view> loads[] = {{state.code(), kStateFile},
                                                    {roster.code(), kRosterFile},
                                                    {high.code(), kHighScoreFile},
                                                    {stats.code(), kStatsFile}};
  // A code of 0 means loaded. All four are checked before any is dereferenced below, and the first
  // failure is reported under its file's name.
  for (const auto& [code, name] : loads) {
    if (code != 0) {
      return std::string(name) + ": " + FileProblem(files, code);
    }
  }
  const std::optional<StandingsPacket> standings = StoredStandings(files, config);
  // The hub's table size goes before the local setting: with top 10 in league.cfg and 25 in the
  // stored standings, 25 is used. The local value serves until the first standings arrive.
  const int top = standings ? standings->top : config.top;
  State next = *state;
  ++next.sent;
  // A leaving board sends an empty roster, so the notice carries none of its players.
  ScoresPacket packet = MakeScores(config, next.sent, Today(now), RosterTournament(files),
                                   leaving ? PlayerRoster{} : *roster, *high, stats->plays, top);
  packet.leaving = leaving;
  // The number is spent before the packet exists: a packet is never written twice under it.
  if (Status s = files.WriteAtomic(kStateFile, FormatState(next)); !s) {
    return FileProblem(files, s.code());
  }
  std::error_code ec;
  const std::string outbound = Full(files, config.outbound);
  // The error is not looked at here: if the directory could not be made, the write into it fails
  // and is reported.
  fs::create_directories(outbound, ec);
  const std::string path =
      outbound + "/" + PacketName(config.id, config.board, next.sent, kScoresSuffix);
  if (Status s = files.WriteAtomic(path, EncodeScores(packet)); !s) {
    return FileProblem(files, s.code());
  }
  Log(files, now,
      std::string(leaving ? "sent the leaving notice " : "sent scores ") + "seq " +
          std::to_string(next.sent) + " (" + std::to_string(packet.players.size()) +
          " players) as " + path);
  return {};
}

// Takes the newest standings from the hub out of the inbound directory.
std::string TakeStandings(Files& files, const LeagueConfig& config, const LocalTime& now) {
  // Under the lock from the listing on: two nodes' maintenance takes each packet once.
  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    return "lock: " + FileProblem(files, lock.code());
  }
  std::string problem;
  std::vector<Arrived> arrived =
      PacketsIn(files, Full(files, config.TakenFrom()), kStandingsSuffix, problem);
  if (!problem.empty()) {
    return problem;
  }
  // Nothing in the inbound directory is the ordinary case between two hub runs, and counts as
  // success.
  if (arrived.empty()) {
    return {};
  }
  Result<State> state = LoadState(files);
  if (!state) {
    return FileProblem(files, state.code());
  }
  State next = *state;
  // Without the reset, a new hub starting at 1 would have its standings refused as older than the
  // last number of the old hub. The change is saved only along with standings that are taken;
  // until then each run repeats it.
  if (next.standingsHub != config.hub) {
    next.standingsHub = config.hub;  // a new hub numbers its standings afresh
    next.standingsTaken = 0;
  }
  // Points into `arrived`, as `superseded` does, so that vector must not grow or be reordered from
  // here on.
  const Arrived* newest = nullptr;
  std::optional<StandingsPacket> newestPacket;
  std::vector<const Arrived*> superseded;
  // Finds the highest number above the last taken, whatever order the files come in. With 5 taken
  // and 4, 5, 6, 8, 7 arriving: 4 is refused as older and 5 as a duplicate, 6 becomes the newest,
  // 8 replaces it and 6 is superseded, and 7 is superseded as well.
  for (const Arrived& a : arrived) {
    Decoded<StandingsPacket> d = DecodeStandings(a.bytes, config.id);
    if (!d.packet) {
      Refuse(files, now, a, d.refusal, d.detail);
      continue;
    }
    // Checked before the number, since another board's numbering says nothing about the hub's.
    if (d.packet->from != config.hub) {
      Refuse(files, now, a, Refusal::NotFromHub, "from board " + std::to_string(d.packet->from));
      continue;
    }
    if (d.packet->seq <= next.standingsTaken) {
      Refuse(files, now, a,
             d.packet->seq == next.standingsTaken ? Refusal::Duplicate : Refusal::Older,
             "seq " + std::to_string(d.packet->seq));
      continue;
    }
    if (newestPacket && d.packet->seq <= newestPacket->seq) {
      superseded.push_back(&a);  // older than another one that came with it
      continue;
    }
    if (newest != nullptr) {
      superseded.push_back(newest);
    }
    newest = &a;
    newestPacket = std::move(d.packet);
  }
  if (newest != nullptr) {
    // The packet's own bytes are stored and later decoded again by StoredStandings. They go before
    // the state: if the state write then fails, the old number still stands, the packet is still
    // inbound, and the next run takes it again.
    if (Status s = files.WriteAtomic(kStandingsFile, newest->bytes); !s) {
      return FileProblem(files, s.code());
    }
    next.standingsTaken = newestPacket->seq;
    if (Status s = files.WriteAtomic(kStateFile, FormatState(next)); !s) {
      return FileProblem(files, s.code());
    }
    Log(files, now,
        "took standings seq " + std::to_string(newestPacket->seq) + " of " +
            IsoDate(newestPacket->date) + " from hub " + std::to_string(newestPacket->from) + " (" +
            std::to_string(newestPacket->players.size()) + " players) from " + newest->path);
    (void)files.Remove(newest->path);
  }
  // Superseded packets are valid, only overtaken, so they are deleted and not kept for the sysop.
  // This comes after the newest is stored; an error return above leaves them all in place.
  for (const Arrived* a : superseded) {
    Log(files, now, "dropped " + a->path + ": not newer than the standings taken with it");
    (void)files.Remove(a->path);
  }
  return {};
}

// Works from the stored standings, not from what was just taken, so the bulletins can be redrawn
// for a new day without a new packet. Both files go in one group write, to keep the ANSI screen
// and the list in step.
std::string WriteLeagueBulletins(Files& files, const LeagueConfig& config, const LocalTime& now) {
  const std::optional<StandingsPacket> standings = StoredStandings(files, config);
  if (!standings) {
    return {};
  }
  const std::string ansi = RenderLeagueBulletin(*standings, Today(now));
  const std::string list = RenderLeagueList(*standings, Today(now));
  const Files::Replacement group[] = {{kBulletinFile, ansi}, {kListFile, list}};
  if (Status s = files.WriteAtomic(group); !s) {
    return FileProblem(files, s.code());
  }
  return {};
}

// Runs all three steps even when one fails, so a full outbound disk does not keep new standings
// out; any failure makes the result kFailed. Bulletins come last so that they show standings taken
// in this same run. Each step that needs the lock takes and releases it itself.
int Sync(Files& files, const LeagueConfig& config, const LocalTime& now, std::ostream& out,
         std::ostream& err) {
  int status = kDone;
  for (auto step :
       {+[](Files&f, const LeagueConfig&c, const LocalTime&n) {
          return SendScores(f, c, n, false);
        },
        +[](Files&f, const LeagueConfig&c, const LocalTime&n) { return TakeStandings(f, c, n); },
        +[](Files&f, const LeagueConfig&c, const LocalTime&n) {
          return WriteLeagueBulletins(f, c, n);
        }}) {
    if (std::string problem = step(files, config, now); !problem.empty()) {
      err << "extra: league sync: " << problem << "\n";
      Log(files, now, "sync: " + problem);
      status = kFailed;
    }
  }
  if (status == kDone) {
    out << "League " << config.id << ": scores sent, standings taken.\n";
  }
  return status;
}

// --- hub ---

std::string StoreName(int board, const CalendarDate& tournament) {
  // One file for each board and tournament: board, dash, ISO date, suffix. A newer packet for the
  // same tournament therefore replaces the older one, and only the latest scores count.
  return std::string(kHubStore) + "/" + std::to_string(board) + "-" + IsoDate(tournament) +
         std::string(kScoresSuffix);
}

// The stored packets of `board` (all tournaments), as names in the store.
std::vector<std::pair<std::string, CalendarDate>> Stored(Files& files, int board) {
  std::vector<std::pair<std::string, CalendarDate>> out;
  std::error_code ec;
  // The dash is part of the prefix so that board 7 does not pick up the files of board 70.
  const std::string prefix = std::to_string(board) + "-";
  // If the store cannot be opened, the iterator starts at its end and the result is simply empty.
  for (const fs::directory_entry& e :
       fs::directory_iterator(Full(files, std::string(kHubStore)), ec)) {
    const std::string name = e.path().filename().string();
    CalendarDate d;
    // 10 is the length of an ISO date. The exact size keeps out names with anything extra between
    // the board number and the suffix.
    if (name.starts_with(prefix) && name.size() == prefix.size() + 10 + kScoresSuffix.size() &&
        name.ends_with(kScoresSuffix) && ParseIsoDate(name.substr(prefix.size(), 10), d)) {
      out.emplace_back(std::string(kHubStore) + "/" + name, d);
    }
  }
  return out;
}

// Does one whole hub run under the lock: judge and store what arrived, build standings, save the
// state, clear the inbound, send. It dereferences config.calendar, so the configuration must have
// one.
int Hub(Files& files, const LeagueConfig& config, const LocalTime& now, std::ostream& out,
        std::ostream& err) {
  const CalendarDate today = Today(now);
  const Tournament current = TournamentOn(*config.calendar, today);
  std::error_code ec;
  fs::create_directories(Full(files, std::string(kHubStore)), ec);

  Result<lintel::platform::FileLock> lock = LockGameFiles(files);
  if (!lock) {
    err << "extra: league hub: lock: " << FileProblem(files, lock.code()) << "\n";
    return kFailed;
  }
  Result<State> state = LoadState(files);
  if (!state) {
    err << "extra: league hub: " << FileProblem(files, state.code()) << "\n";
    return kFailed;
  }
  State next = *state;
  std::string problem;
  std::vector<Arrived> arrived =
      PacketsIn(files, Full(files, config.TakenFrom()), kScoresSuffix, problem);
  if (!problem.empty()) {
    err << "extra: league hub: " << problem << "\n";
    Log(files, now, "hub: " + problem);
    return kFailed;
  }
  // Every member's packets in the order they were written, however they arrived.
  std::vector<std::pair<ScoresPacket, const Arrived*>> decoded;
  for (const Arrived& a : arrived) {
    Decoded<ScoresPacket> d = DecodeScores(a.bytes, config.id);
    if (!d.packet) {
      Refuse(files, now, a, d.refusal, d.detail);
    } else {
      decoded.emplace_back(std::move(*d.packet), &a);
    }
  }
  // JudgeScores compares each packet with the last number taken from its board, so the numbers
  // must rise. If 6 came before 5, 5 would be judged against 6.
  std::stable_sort(decoded.begin(), decoded.end(), [](const auto& x, const auto& y) {
    return std::pair(x.first.from, x.first.seq) < std::pair(y.first.from, y.first.seq);
  });
  int taken = 0;
  // The packets that did not decode; those JudgeScores turns down are added in the loop.
  int refused = static_cast<int>(arrived.size() - decoded.size());
  std::vector<const Arrived*> done;
  for (const auto& [packet, a] : decoded) {
    const auto last = next.lastTaken.find(packet.from);
    const Refusal why =
        JudgeScores(packet, config, last == next.lastTaken.end() ? 0 : last->second);
    if (why != Refusal::None) {
      Refuse(files, now, *a, why,
             "board " + std::to_string(packet.from) + ", seq " + std::to_string(packet.seq));
      ++refused;
      continue;
    }
    // Removes the board's scores for all tournaments, including any stored a moment ago from an
    // earlier packet of this run. The board stays in config.members, so it goes on being sent
    // standings until the sysop takes it out there.
    if (packet.leaving) {
      for (const auto& [name, when] : Stored(files, packet.from)) {
        (void)files.Remove(name);
      }
      Log(files, now,
          "board " + std::to_string(packet.from) + " leaves the league (seq " +
              std::to_string(packet.seq) + ", " + a->path + ")");
    } else {
      // A packet that names no tournament counts for the one running on the hub's date.
      const CalendarDate tournament = packet.tournament.value_or(current.start);
      // On failure the run ends with the state unsaved and the taken packets still inbound, so the
      // next run judges them against the old numbers and stores them again under their own
      // tournament's name.
      if (Status s = files.WriteAtomic(StoreName(packet.from, tournament), a->bytes); !s) {
        err << "extra: league hub: " << FileProblem(files, s.code()) << "\n";
        return kFailed;
      }
      Log(files, now,
          "took scores seq " + std::to_string(packet.seq) + " of " + IsoDate(packet.date) +
              " from board " + std::to_string(packet.from) + " (" +
              std::to_string(packet.players.size()) + " players, tournament " +
              IsoDate(tournament) + ") from " + a->path);
    }
    // Updated inside the loop, as the next packet may come from the same board and must be judged
    // against this one.
    next.lastTaken[packet.from] = packet.seq;
    done.push_back(a);
    ++taken;
  }

  // The standings of the tournament running on the hub's date.
  std::vector<ScoresPacket> scores;
  // Goes by the configured members, so stored files of a board no longer listed are neither
  // counted nor cleared. A date after the current start is left in the store for later.
  for (const MemberLink& m : config.members) {
    for (const auto& [name, when] : Stored(files, m.board)) {
      if (when < current.start) {
        (void)files.Remove(name);  // a tournament that is over
      } else if (when == current.start) {
        if (Result<std::string> bytes = files.ReadAll(name, kPacketLimit)) {
          if (Decoded<ScoresPacket> d = DecodeScores(*bytes, config.id); d.packet) {
            scores.push_back(std::move(*d.packet));
          }
        }
      }
    }
  }
  LeagueConfig withCalendar = config;
  // The standings are built with the start of the running tournament in place of the configured
  // one, and the same length. Members get their calendar from the stored standings, in
  // SyncBeforeMaintenance.
  withCalendar.calendar = Calendar{current.start, config.calendar->days};
  const StandingsPacket standings =
      BuildStandings(withCalendar, next.standingsSent + 1, today, scores);
  next.standingsSent = standings.seq;
  // Also spends the standings number before any outbox sees it, so a run that fails while sending
  // does not give the same number to different standings later.
  if (Status s = files.WriteAtomic(kStateFile, FormatState(next)); !s) {
    err << "extra: league hub: " << FileProblem(files, s.code()) << "\n";
    return kFailed;
  }
  // The state holds what was taken: only now do the packets leave the inbound.
  for (const Arrived* a : done) {
    (void)files.Remove(a->path);
  }
  const std::string bytes = EncodeStandings(standings);
  const std::string name = PacketName(config.id, config.board, standings.seq, kStandingsSuffix);
  // Written and flushed once; every outbox on the same file system gets a link to it, which
  // appears whole under its name as a rename would. Another file system gets its own copy.
  const std::string kept = std::string(kHubStore) + "/" + name;
  // If this first write fails, `once` is false and each outbox gets its own write below. The name
  // in the store is removed after the loop; outboxes linked to it keep the data, since a hard link
  // does not depend on the other name.
  const bool once = static_cast<bool>(files.WriteAtomic(kept, bytes));
  int sent = 0;
  for (const MemberLink& m : config.members) {
    const std::string outbox = Full(files, m.outbox);
    fs::create_directories(outbox, ec);
    if (once) {
      // A link can also fail because the name is already there or the file system has no hard
      // links; the separate write below covers those cases too.
      fs::create_hard_link(Full(files, kept), outbox + "/" + name, ec);
      if (!ec) {
        ++sent;
        continue;
      }
    }
    // One member's failure is reported and skipped, so the others still get their standings.
    if (Status s = files.WriteAtomic(outbox + "/" + name, bytes); !s) {
      err << "extra: league hub: member " << m.board << ": " << FileProblem(files, s.code())
          << "\n";
      Log(files, now,
          "hub: member " + std::to_string(m.board) + ": " + FileProblem(files, s.code()));
      continue;
    }
    ++sent;
  }
  (void)files.Remove(kept);
  Log(files, now,
      "hub: took " + std::to_string(taken) + " packets, refused " + std::to_string(refused) +
          "; standings seq " + std::to_string(standings.seq) + " (" +
          std::to_string(standings.players.size()) + " players, tournament " +
          IsoDate(current.start) + ") sent to " + std::to_string(sent) + " members");
  out << "League " << config.id << ": took " << taken << " packets, refused " << refused
      << "; standings " << standings.seq << " sent to " << sent << " members.\n";
  // Refused packets do not make the run a failure; a member that could not be sent the standings
  // does.
  return sent == static_cast<int>(config.members.size()) ? kDone : kFailed;
}

// --- status ---

int ShowStatus(Files& files, const LeagueConfig& config, const LocalTime& now, std::ostream& out) {
  // The league name is cleaned by SafeText and converted from CP437, as the output here is UTF-8.
  out << "League " << config.id << " ("
      << lintel::platform::Cp437ToUtf8(companion::SafeText(config.name)) << "): this board is "
      << config.board << " (" << config.tag << ")"
      << (config.IsHub() ? ", the hub" : ", hub " + std::to_string(config.hub)) << "\n";
  std::optional<StandingsPacket> standings;
  if (config.IsHub()) {
    // The hub shows what it sent last: its members' stored packets give the same.
    std::vector<ScoresPacket> scores;
    // Rebuilds the standings as Hub does, from the store alone. Packets still waiting in the
    // inbound directory are not counted, and nothing is written or deleted.
    const Tournament current = TournamentOn(*config.calendar, Today(now));
    for (const MemberLink& m : config.members) {
      for (const auto& [name, when] : Stored(files, m.board)) {
        Result<std::string> bytes = files.ReadAll(name, kPacketLimit);
        if (when == current.start && bytes) {
          if (Decoded<ScoresPacket> d = DecodeScores(*bytes, config.id); d.packet) {
            scores.push_back(std::move(*d.packet));
          }
        }
      }
    }
    LeagueConfig withCalendar = config;
    withCalendar.calendar = Calendar{current.start, config.calendar->days};
    // The number 0 marks no real packet: these standings are only shown, so none is spent.
    standings = BuildStandings(withCalendar, 0, Today(now), scores);
  } else {
    standings = StoredStandings(files, config);
  }
  if (!standings) {
    out << "No standings from the hub yet.\n";
    return kDone;
  }
  const std::string list = RenderLeagueList(*standings, Today(now));
  std::size_t at = 0;
  while (at < list.size()) {
    // The list is rendered with CRLF line ends for the board; each line is converted by itself and
    // ended with a plain newline for the console.
    const std::size_t next = list.find("\r\n", at);
    out << lintel::platform::Cp437ToUtf8(list.substr(at, next - at)) << "\n";
    at = next == std::string::npos ? list.size() : next + 2;
  }
  return kDone;
}

// --- join and leave ---

struct Options {
  // Keyed by the option name without its dashes, which is also its key in league.cfg. An option
  // given twice keeps the last value.
  std::map<std::string, std::string> values;
  std::string problem;
};

Options ParseOptions(const std::vector<std::string>& args, std::size_t from) {
  static const char* const kKeys[] = {"id",    "name",     "tag",     "board",
                                      "hub",   "outbound", "inbound", "secure-inbound",
                                      "start", "days",     "top"};
  Options o;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An argument without the dashes gives an empty key, which is not in kKeys, so it is refused
    // by the same test as an unknown option.
    const std::string key = a.starts_with("--") ? a.substr(2) : std::string();
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
      o.problem = "unknown league option " + a;
      return o;
    }
    if (i + 1 >= args.size()) {
      o.problem = a + " needs a value";
      return o;
    }
    // The next argument is the value whatever it looks like: "--name --tag" sets the name to
    // "--tag".
    o.values[key] = args[++i];
  }
  return o;
}

// Appends the options to the present settings as further lines, drops overridden lines, and has
// ParseLeagueConfig check the whole. The same path thus serves a first join, where the options
// must be enough by themselves, and a later change of one setting.
int Join(Files& files, const std::vector<std::string>& args, const LocalTime& now,
         std::ostream& out, std::ostream& err) {
  Options o = ParseOptions(args, 1);
  if (!o.problem.empty()) {
    err << "extra: league join: " << o.problem << "\n";
    return kUsage;
  }
  // Joining again changes only what is given: a hub that moved is one "--hub N".
  std::string text;
  if (files.Exists(kConfigFile)) {
    Result<std::string> present = files.ReadAll(kConfigFile);
    if (!present) {
      err << "extra: league join: " << FileProblem(files, present.code()) << "\n";
      return kFailed;
    }
    text = *present;
  }
  for (const auto& [key, value] : o.values) {
    text += key + " = " + value + "\n";
  }
  // The later line of a key wins: drop the earlier ones.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find('\n', at);
    lines.push_back(text.substr(at, next - at));
    at = next == std::string::npos ? text.size() : next + 1;
  }
  // The key is what stands before "=", with spaces removed, so "hub = 1" and "hub=4" are the same
  // key. A line without "=" has an empty key.
  auto keyOf = [](const std::string& line) {
    const std::size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    return key;
  };
  std::string merged;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string key = keyOf(lines[i]);
    bool later = false;
    // With "hub = 1" in the file and "--hub 4" given, the old line finds "hub = 4" after it and is
    // dropped. Lines with an empty key are kept, and so are all member lines, since that key
    // repeats, once per member.
    for (std::size_t j = i + 1; j < lines.size() && !key.empty() && key != "member"; ++j) {
      later = later || keyOf(lines[j]) == key;
    }
    if (!later) {
      merged += lines[i] + "\n";
    }
  }
  LeagueConfig config;
  // Checked before anything is written, so a bad option leaves the present league.cfg as it was.
  if (std::string problem = ParseLeagueConfig(merged, config); !problem.empty()) {
    err << "extra: league join: " << problem << "\n";
    return kUsage;
  }
  // The file is written from the parsed settings and not from `merged`, so its layout is that of
  // FormatLeagueConfig.
  if (Status s = files.WriteAtomic(kConfigFile, FormatLeagueConfig(config)); !s) {
    err << "extra: league join: " << FileProblem(files, s.code()) << "\n";
    return kFailed;
  }
  Log(files, now,
      "joined league " + config.id + " as board " + std::to_string(config.board) + " (" +
          config.tag + "), hub " + std::to_string(config.hub));
  out << "League " << config.id << ": this board is " << config.board << " (" << config.tag << ")"
      << (config.IsHub() ? ", the hub.\n" : ", hub " + std::to_string(config.hub) + ".\n");
  return kDone;
}

int Leave(Files& files, const LeagueConfig& config, const LocalTime& now, std::ostream& out,
          std::ostream& err) {
  // The notice goes first because it needs the settings. If it cannot be written the board stays
  // in the league and can try again; the hub has no hub to tell.
  if (!config.IsHub()) {
    if (std::string problem = SendScores(files, config, now, true); !problem.empty()) {
      err << "extra: league leave: " << problem << "\n";
      return kFailed;
    }
  }
  // The settings are kept beside, for a board that comes back; the bulletins go.
  std::error_code ec;
  // This is the step that ends membership, as InLeague goes by the presence of league.cfg. The
  // state file stays, so a board that comes back goes on from its last packet number.
  fs::rename(Full(files, std::string(kConfigFile)), Full(files, std::string(kConfigFile) + ".left"),
             ec);
  if (ec) {
    err << "extra: league leave: " << Full(files, std::string(kConfigFile)) << ": " << ec.message()
        << "\n";
    return kFailed;
  }
  // The tournament file goes with the bulletins; left behind, its date would be read by
  // RosterTournament after joining again.
  for (std::string_view name : {kBulletinFile, kListFile, companion::kLeagueTournamentFile}) {
    (void)files.Remove(name);
  }
  Log(files, now, "left league " + config.id);
  out << "Left league " << config.id << "; league.cfg kept as league.cfg.left.\n";
  return kDone;
}

}  // namespace

// Looks only for the file, so a board with a broken league.cfg still counts as in a league and
// gets to hear what is wrong with it.
bool InLeague(const Files& files) {
  return files.Exists(kConfigFile);
}

// The calendar returned is the one from the hub's standings; nullopt means there is none to
// follow. Problems are printed and logged but not returned, so maintenance can go on, and
// standings stored by an earlier run still give the calendar when today's exchange fails.
std::optional<Calendar> SyncBeforeMaintenance(Files& files, const LocalTime& now,
                                              std::ostream& out) {
  Loaded loaded = LoadConfig(files);
  if (!loaded.config) {
    out << "League: " << loaded.problem << "\n";
    Log(files, now, loaded.problem);
    return std::nullopt;
  }
  const LeagueConfig& config = *loaded.config;
  if (config.IsHub()) {
    return std::nullopt;  // the hub's own game keeps its own calendar
  }
  // The braced list is evaluated in full, left to right, before the loop starts: the scores are
  // sent and the standings taken even if sending failed, and only then are the problems reported.
  for (const std::string& problem :
       {SendScores(files, config, now, false), TakeStandings(files, config, now)}) {
    if (!problem.empty()) {
      out << "League: " << problem << "\n";
      Log(files, now, "sync: " + problem);
    }
  }
  if (const std::optional<StandingsPacket> standings = StoredStandings(files, config)) {
    return standings->calendar;
  }
  return std::nullopt;
}

void BulletinsAfterMaintenance(Files& files, const LocalTime& now, std::ostream& out) {
  Loaded loaded = LoadConfig(files);
  // A league.cfg that does not load is passed over without a word here; SyncBeforeMaintenance is
  // where that is reported.
  if (!loaded.config || loaded.config->IsHub()) {
    return;
  }
  if (std::string problem = WriteLeagueBulletins(files, *loaded.config, now); !problem.empty()) {
    out << "League bulletins: " << problem << "\n";
    Log(files, now, "bulletins: " + problem);
  }
}

int RunLeague(const std::vector<std::string>& args, Files& files, const LocalTime& now,
              std::ostream& out, std::ostream& err) {
  const std::string verb = args.empty() ? std::string() : args[0];
  // Handled before the checks below because it takes options and must work with no league.cfg, or
  // with one it is about to mend.
  if (verb == "join") {
    return Join(files, args, now, out, err);
  }
  if (verb != "leave" && verb != "status" && verb != "sync" && verb != "hub") {
    err << "extra: league needs a verb: join, leave, status, sync or hub"
        << (verb.empty() ? "" : " (not \"" + verb + "\")") << "\n";
    return kUsage;
  }
  // The remaining verbs take no arguments, so a stray one is refused before any work is done.
  if (args.size() > 1) {
    err << "extra: league " << verb << ": unexpected argument " << args[1] << "\n";
    return kUsage;
  }
  // Tested apart from LoadConfig so that a board in no league is told how to join, and not shown a
  // file error.
  if (!InLeague(files)) {
    err << "extra: league " << verb << ": this board is in no league (no "
        << Full(files, std::string(kConfigFile)) << "; extra league join makes one)\n";
    return kFailed;
  }
  Loaded loaded = LoadConfig(files);
  if (!loaded.config) {
    err << "extra: league " << verb << ": " << loaded.problem << "\n";
    return kUsage;
  }
  const LeagueConfig& config = *loaded.config;
  if (verb == "status") {
    return ShowStatus(files, config, now, out);
  }
  if (verb == "leave") {
    return Leave(files, config, now, out, err);
  }
  if (verb == "hub") {
    if (!config.IsHub()) {
      err << "extra: league hub: this board is " << config.board << ", the hub is " << config.hub
          << "; members run extra league sync\n";
      return kUsage;
    }
    return Hub(files, config, now, out, err);
  }
  // Only sync is left at this point. The hub is turned away since it has no other board to send
  // scores to or take standings from.
  if (config.IsHub()) {
    err << "extra: league sync: this board is the league's hub: run extra league hub\n";
    return kUsage;
  }
  return Sync(files, config, now, out, err);
}

// Kept by hand: a change to the verbs in RunLeague or to the option names in ParseOptions has to
// be made here too.
std::string LeagueHelpText() {
  return "  league join OPTIONS  join a league, or change what is given (a hub that moved:\n"
         "                --hub N); OPTIONS: --id ID --tag TAG --board N --hub N\n"
         "                --outbound DIR --inbound DIR [--secure-inbound DIR]\n"
         "                [--name NAME] [--start DATE --days N --top N]\n"
         "  league sync   a member: send the scores to the hub, take its newest standings,\n"
         "                write the league bulletins (maint does it too)\n"
         "  league hub    the hub: take the members' scores, send every member standings\n"
         "  league status show the league's standings\n"
         "  league leave  leave the league (the hub is told; league.cfg becomes\n"
         "                league.cfg.left)\n";
}

}  // namespace coinfever::league
