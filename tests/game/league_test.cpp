// League play's pure core: the packets, what is refused, the standings' order, the calendar,
// league.cfg; and a member's maintenance following the league's calendar.

#include "companion/league/league.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "companion/init.h"
#include "companion/league/league_files.h"
#include "companion/maintenance.h"
#include "game/records.h"
#include "support/test_door.h"

namespace {

using coinfever::CalendarDate;
using coinfever::PlayerRoster;
using lintel::platform::Files;
using testing_support::TempDir;
namespace league = coinfever::league;
using league::Refusal;

CalendarDate D(int y, int m, int d) {
  return {y, m, d};
}

// Holds the values a text format loses most easily: blanks in a row inside a name, bytes above
// 0x7F, an empty date and a negative coin count. The sender, board 2, is a member of SampleHub()
// with the tag AAA; BuildStandings() passes over packets from boards that are not members, so the
// two samples must agree on it.
league::ScoresPacket SampleScores() {
  league::ScoresPacket p;
  p.league = "FEVER";
  p.from = 2;
  p.seq = 17;
  p.date = D(2027, 1, 3);
  p.tournament = D(2027, 1, 1);
  p.plays = 42;
  p.high = {"HIGH ROLLER", 12345, "01-02-2027"};
  p.players = {{"ANN  TWO  BLANKS", "01-03-2027", 900},
               {"\x80\xE9t\xE9", "01-02-2027", 700},
               {"NO DATE", "", -5}};
  return p;
}

// Board and hub carry the same number, which is what makes this the hub's own configuration. Board
// 1 is missing from the members on purpose: a later test expects a score packet from it to be
// refused as an unknown member.
league::LeagueConfig SampleHub() {
  league::LeagueConfig c;
  c.id = "FEVER";
  c.name = "The Fever League";
  c.tag = "HUB";
  c.board = 1;
  c.hub = 1;
  c.inbound = "in";
  c.calendar = league::Calendar{D(2027, 1, 1), 7};
  c.top = 5;
  c.members = {{2, "AAA", "box2"}, {3, "BBB", "box3"}, {4, "CCC", "box4"}};
  return c;
}

// 0xCBF43926 is the well-known check value of the common CRC-32, so another polynomial, bit order
// or final inversion would show here. Boards must agree on it, or one would take another's whole
// packets for torn.
TEST(LeaguePacket, ChecksumIsCrc32) {
  EXPECT_EQ(league::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(league::Crc32(""), 0u);
}

TEST(LeaguePacket, ScoresAndStandingsReadBackExactly) {
  const league::ScoresPacket scores = SampleScores();
  const std::string bytes = league::EncodeScores(scores);
  // rfind with position 0 matches at the very start or not at all, so this is a prefix test on the
  // header: mark, format number, kind.
  EXPECT_EQ(bytes.rfind("CFLEAGUE 1 SCORES ", 0), 0u) << bytes;
  const auto back = league::DecodeScores(bytes, "FEVER");
  ASSERT_TRUE(back.packet) << league::RefusalText(back.refusal) << " " << back.detail;
  EXPECT_EQ(*back.packet, scores);
  // Encoding the decoded packet again must give the same bytes, which also shows up a change in
  // layout that comparing the fields alone would let through.
  EXPECT_EQ(league::EncodeScores(*back.packet), bytes);

  // A leaving packet has neither tournament nor players, so this covers the optional date being
  // absent and an empty player list.
  league::ScoresPacket leaving = scores;
  leaving.leaving = true;
  leaving.tournament.reset();
  leaving.players.clear();
  EXPECT_EQ(*league::DecodeScores(league::EncodeScores(leaving), "FEVER").packet, leaving);

  const league::StandingsPacket standings =
      league::BuildStandings(SampleHub(), 5, D(2027, 1, 3), {scores});
  const std::string sbytes = league::EncodeStandings(standings);
  const auto sback = league::DecodeStandings(sbytes, "FEVER");
  ASSERT_TRUE(sback.packet) << sback.detail;
  EXPECT_EQ(*sback.packet, standings);
  ASSERT_EQ(sback.packet->players.size(), 3u);
  // The players come back by coins, 900, 700, -5, so index 1 is the name with the high bytes.
  EXPECT_EQ(sback.packet->players[1].name, "\x80\xE9t\xE9");
  EXPECT_EQ(sback.packet->high.name, "HIGH ROLLER");
  // A score packet has no tag of its own; the hub finds AAA by looking up sender 2 among its
  // members.
  EXPECT_EQ(sback.packet->high.tag, "AAA");
}

TEST(LeaguePacket, RefusalTable) {
  const std::string good = league::EncodeScores(SampleScores());
  // The header is one line; the body starts right after its newline.
  const std::size_t body = good.find('\n') + 1;
  std::string flipped = good;
  // One bit changes and the length stays right, so the checksum is what must catch this. The
  // expected answer is Torn.
  flipped[body + 10] ^= 0x20;
  league::ScoresPacket other = SampleScores();
  other.league = "OTHER";
  std::string version = good;
  // "CFLEAGUE " takes nine characters, so index 9 is the format number.
  version.replace(9, 1, "2");
  // A whole, valid packet of the other kind, made from no scores at all, so the kind is the one
  // thing DecodeScores() can object to.
  const std::string standings =
      league::EncodeStandings(league::BuildStandings(SampleHub(), 1, D(2027, 1, 1), {}));
  // A body whose checksum is right but whose lines are not a packet's.
  const std::string bodyText = "league FEVER\nfrom 2\n";
  // Eight hex digits and the closing null.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", league::Crc32(bodyText));
  // The header is put together by hand: mark, format, kind, body length, checksum. Here the body
  // has 20 bytes, 13 in the first line and 7 in the second, so length and checksum both hold and
  // the decoder has to notice the missing lines.
  const std::string shortBody =
      "CFLEAGUE 1 SCORES " + std::to_string(bodyText.size()) + " " + crc + "\n" + bodyText;
  struct Case {
    const char* name;
    std::string bytes;
    Refusal refusal;
  };
  // The cases draw the line between Torn and NotAPacket. Twelve bytes, "CFLEAGUE 1 S", already
  // show the mark and so count as a damaged packet; a text without the mark, or an intact body
  // lacking its lines, is no packet.
  const Case cases[] = {
      {"whole", good, Refusal::None},
      {"cut short", good.substr(0, good.size() - 7), Refusal::Torn},
      {"cut inside the header", good.substr(0, 12), Refusal::Torn},
      {"a byte more", good + "x", Refusal::Torn},
      {"a byte changed", flipped, Refusal::Torn},
      {"empty", "", Refusal::NotAPacket},
      {"some other file", "PK\x03\x04 zip file\n", Refusal::NotAPacket},
      {"lines missing", shortBody, Refusal::NotAPacket},
      {"a later format", version, Refusal::Version},
      {"another league", league::EncodeScores(other), Refusal::Foreign},
      {"standings for scores", standings, Refusal::WrongKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = league::DecodeScores(c.bytes, "FEVER");
    EXPECT_EQ(d.refusal, c.refusal) << d.detail;
    EXPECT_EQ(d.packet.has_value(), c.refusal == Refusal::None);
  }
}

TEST(LeaguePacket, TheHubJudgesEveryMembersSequence) {
  const league::LeagueConfig hub = SampleHub();
  struct Case {
    const char* name;
    int from;
    std::uint32_t seq;
    // 0 means nothing has been taken from that board yet, which is why a first packet has sequence
    // 1.
    std::uint32_t lastTaken;
    Refusal refusal;
  };
  // Sequences need to rise but not to be consecutive: 40 after 17 is taken, so a lost packet does
  // not block a member. Equal is a duplicate and lower is older.
  const Case cases[] = {
      {"the first from a member", 2, 1, 0, Refusal::None},
      {"the next one", 2, 18, 17, Refusal::None},
      {"days of them skipped", 2, 40, 17, Refusal::None},
      {"the same again", 2, 17, 17, Refusal::Duplicate},
      {"an older one", 2, 16, 17, Refusal::Older},
      {"not a member", 9, 1, 0, Refusal::UnknownMember},
      {"the hub is no member", 1, 1, 0, Refusal::UnknownMember},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    league::ScoresPacket p = SampleScores();
    p.from = c.from;
    p.seq = c.seq;
    EXPECT_EQ(league::JudgeScores(p, hub, c.lastTaken), c.refusal);
  }
  // Run together without a separator or padding, board 2 with 17 and board 21 with 7 would both
  // read 217, and one packet could overwrite the other.
  EXPECT_NE(league::PacketName("FEVER", 2, 17, league::kScoresSuffix),
            league::PacketName("FEVER", 21, 7, league::kScoresSuffix));
  EXPECT_EQ(league::PacketName("FEVER", 2, 17, league::kScoresSuffix), "FEVER-2-00000017.cfs");
}

TEST(LeagueStandings, RichestFirstThenTagThenName) {
  auto scores = [](int from, std::vector<league::PlayerScore> players, std::int64_t high) {
    league::ScoresPacket p;
    p.league = "FEVER";
    p.from = from;
    p.seq = 1;
    p.players = std::move(players);
    p.high = {"H" + std::to_string(from), high, "01-01-2027"};
    return p;
  };
  // Board 4 is a member, but its packet says it is leaving, so neither its 5000 coins nor its high
  // score of 99999 may count.
  league::ScoresPacket gone = scores(4, {{"GONE", "", 5000}}, 99999);
  gone.leaving = true;
  // The order is deliberately unsorted: board 3 before board 2, ZED before AMY. SAM appears twice
  // on board 2 and must yield one row of 500, while the SAM on board 3 is a different player and
  // keeps his own row.
  const std::vector<league::ScoresPacket> in = {
      scores(3, {{"ZED", "", 500}, {"AMY", "", 500}, {"SAM", "", 900}}, 700),
      scores(2, {{"SAM", "", 500}, {"SAM", "", 100}, {"BOB", "", 800}}, 700),
      scores(9, {{"STRANGER", "", 99999}}, 99999),  // not a member
      gone,
  };
  const league::StandingsPacket s = league::BuildStandings(SampleHub(), 1, D(2027, 1, 2), in);
  std::vector<std::string> got;
  for (const league::Standing& p : s.players) {
    got.push_back(std::to_string(p.coins) + " " + p.tag + " " + p.name);
  }
  // Three rows tie at 500: the tag puts AAA ahead of BBB, then the name puts AMY ahead of ZED.
  // Five rows are just what the sample hub's top of 5 admits, so the cut-off drops none here.
  EXPECT_EQ(got, (std::vector<std::string>{"900 BBB SAM", "800 AAA BOB", "500 AAA SAM",
                                           "500 BBB AMY", "500 BBB ZED"}));
  // Equal high scores: the lower board number.
  EXPECT_EQ(s.high.board, 2);
  EXPECT_EQ(s.high.tag, "AAA");
  // Not 99999, which both the stranger and the leaving board claimed.
  EXPECT_EQ(s.high.score, 700);
  // The hub's calendar travels inside the standings.
  EXPECT_EQ(s.calendar, (league::Calendar{D(2027, 1, 1), 7}));
}

TEST(LeagueCalendar, EveryBoardFindsTheSameTournament) {
  const league::Calendar c{D(2027, 1, 1), 7};
  struct Case {
    CalendarDate today;
    CalendarDate start;
    int daysLeft;
  };
  // March 1 is 59 days after the start: eight tournaments of 7 days make 56, so the current one
  // began on February 26 and has 7 - 3 = 4 days left. Dates before the start must round down too:
  // December 31 is day -1 and belongs to the tournament from December 25, where division towards
  // zero would give January 1. Today counts among the days left, so the last day shows 1, not 0.
  const Case cases[] = {
      {D(2027, 1, 1), D(2027, 1, 1), 7},     {D(2027, 1, 7), D(2027, 1, 1), 1},
      {D(2027, 1, 8), D(2027, 1, 8), 7},     {D(2027, 3, 1), D(2027, 2, 26), 4},
      {D(2026, 12, 31), D(2026, 12, 25), 1}, {D(2026, 12, 25), D(2026, 12, 25), 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(league::IsoDate(k.today));
    const league::Tournament t = league::TournamentOn(c, k.today);
    EXPECT_EQ(t.start, k.start);
    EXPECT_EQ(t.daysLeft, k.daysLeft);
    // The end is the first day of the next tournament, not the last day of this one.
    EXPECT_EQ(t.end, league::AddDays(k.start, 7));
  }
}

TEST(LeagueConfig, ReadsWritesAndNamesWhatIsWrong) {
  const league::LeagueConfig hub = SampleHub();
  league::LeagueConfig back;
  ASSERT_EQ(league::ParseLeagueConfig(league::FormatLeagueConfig(hub), back), "");
  EXPECT_EQ(back, hub);

  const std::string member =
      "# a member\nid = FEVER\ntag = AAA\nboard = 2\nhub = 1\noutbound = out\ninbound = in\n";
  struct Case {
    const char* name;
    std::string text;
    std::string problem;  // "" when it reads
  };
  // A problem in a single line is reported with its number, ahead of any missing keys: "board =
  // two" alone also lacks an id and a tag. Problems of the whole text, such as a missing outbound,
  // carry no number. A second board line is reported as given twice even though its value, 0, is
  // out of range as well.
  const Case cases[] = {
      {"a member", member, ""},
      {"CR LF lines",
       "id = FEVER\r\ntag = AAA\r\nboard = 2\r\nhub = 1\r\noutbound = o\r\ninbound = i\r\n", ""},
      {"no outbound", "id = FEVER\ntag = AAA\nboard = 2\nhub = 1\ninbound = in\n",
       "no outbound given"},
      {"a bad board", member + "board = 0\n", "line 8: board is given twice"},
      {"board not a number", "board = two\n", "line 1: board: not a number from 1 to 65535"},
      {"a tag too long", "tag = TOOLONG\n", "line 1: tag: letters and digits, 1 to 6 of them"},
      {"an id with a blank", "id = A B\n",
       "line 1: id: letters, digits, '-' and '_', 1 to 16 of them"},
      {"not key = value", "id FEVER\n", "line 1: not a \"key = value\" line"},
      {"an unknown key", "colour = red\n", "line 1: unknown key colour"},
      {"a hub without a calendar", "id = F\ntag = H\nboard = 1\nhub = 1\ninbound = in\n",
       "the hub needs the league's calendar: start = YYYY-MM-DD"},
      {"a bad date", "start = 2027-02-30\n", "line 1: start: not a date in YYYY-MM-DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    league::LeagueConfig out;
    EXPECT_EQ(league::ParseLeagueConfig(c.text, out), c.problem);
  }
}

// A member's maintenance on the league's calendar: it adopts the calendar without starting
// afresh, then starts afresh on the league's date, whatever its own tournament length says.
TEST(LeagueCalendar, AMembersMaintenanceRollsOverOnTheLeaguesDate) {
  TempDir dir;
  Files files(dir.path());
  lintel::platform::LocalTime installed;
  installed.year = 2026;
  ASSERT_TRUE(coinfever::companion::InitGameDir(files, std::string(COINFEVER_SOURCE_DIR) + "/data",
                                                30, installed)
                  .ok());
  const league::Calendar calendar{D(2027, 1, 1), 3};
  auto day = [](int d) {
    lintel::platform::LocalTime t;
    t.year = 2027;
    t.month = 1;
    t.day = d;
    return t;
  };
  // One player is enough: the roster turning empty is the sign that a new tournament began.
  const PlayerRoster one{{{"ANN", "01-01-2027", 900}}};
  ASSERT_TRUE(coinfever::SaveRoster(files, one).ok());
  struct Step {
    int day;
    float daysLeft;
    bool newTournament;
  };
  // With 3-day tournaments from January 1, new ones start on the 4th and the 7th. Day 2 adopts the
  // calendar and keeps the roster. No maintenance runs on days 6 and 7, so day 8 has to notice the
  // missed start by itself and shows 2 days left, not 3.
  const Step steps[] = {{2, 2, false}, {3, 1, false}, {4, 3, true}, {5, 2, false}, {8, 2, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.day);
    auto report = coinfever::companion::RunMaintenance(files, day(s.day), &calendar);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->daysLeft, s.daysLeft);
    EXPECT_EQ(report->newTournament, s.newTournament);
    EXPECT_EQ(*coinfever::LoadDayCount(files), s.daysLeft);
    EXPECT_EQ(coinfever::LoadRoster(files)->entries.empty(), s.day >= 4);
  }
  // Archives are named for the day the maintenance ran, hence 01-08, while league-tournament.dat
  // holds the tournament's start, 01-07. The second archive is written although the roster has
  // been empty since day 4.
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/cfplayer-2027-01-04.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/cfplayer-2027-01-08.dat"));
  EXPECT_EQ(dir.Read("league-tournament.dat"), "2027-01-07\n");
}

// A member takes only the newest standings from its hub, refuses the rest with the reason, and
// follows a hub that moved after one command; leaving is one command too.
TEST(LeagueMember, TakesItsHubsNewestStandingsAndFollowsAHubThatMoved) {
  TempDir dir;
  Files files(dir.path());
  lintel::platform::LocalTime now;
  now.year = 2027;
  now.month = 1;
  now.day = 5;
  ASSERT_TRUE(
      coinfever::companion::InitGameDir(files, std::string(COINFEVER_SOURCE_DIR) + "/data", 30, now)
          .ok());
  // Runs the league command in this process at the fixed date and returns its exit status with
  // both output streams joined, normal output first.
  auto run = [&](std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = league::RunLeague(args, files, now, out, err);
    return std::make_pair(status, out.str() + err.str());
  };
  ASSERT_EQ(run({"join", "--id", "FEVER", "--tag", "AAA", "--board", "2", "--hub", "1",
                 "--outbound", "out", "--inbound", "in"})
                .first,
            0);
  std::filesystem::create_directories(dir.path() + "/in");
  // Builds standings as if board `from` were the hub. The single player's name spells out sender
  // and sequence, so taken() can tell which packet won. The score packet keeps sender 2, a member
  // of the sample hub; otherwise its player would be left out.
  auto standings = [](int from, std::uint32_t seq, const std::string& leagueId) {
    league::LeagueConfig hub = SampleHub();
    hub.id = leagueId;
    hub.board = from;
    hub.hub = from;
    league::ScoresPacket p = SampleScores();
    p.league = leagueId;
    p.players = {{"FROM " + std::to_string(from) + " SEQ " + std::to_string(seq), "", 1}};
    return league::EncodeStandings(league::BuildStandings(hub, seq, D(2027, 1, 5), {p}));
  };
  // ASSERT macros need a function returning void, and a failure leaves this lambda, not the whole
  // test.
  auto arrive = [&](const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(files.WriteAll("in/" + name, bytes).ok());
  };
  auto taken = [&] {
    const auto d = league::DecodeStandings(dir.Read("league-standings.cfl"), "FEVER");
    return d.packet && !d.packet->players.empty() ? d.packet->players[0].name : std::string();
  };
  // Several at once: the newest is taken, the older ones dropped, the strangers refused.
  arrive("a.cfl", standings(1, 3, "FEVER"));
  arrive("b.cfl", standings(1, 4, "FEVER"));
  // The three strangers carry sequences 7, 8 and 9, all above the 4 that must win, so a high
  // number cannot make up for the wrong hub, the wrong league or a torn packet.
  arrive("c.cfl", standings(9, 7, "FEVER"));
  arrive("d.cfl", standings(1, 8, "OTHER"));
  arrive("e.cfl", standings(1, 9, "FEVER").substr(0, 60));
  ASSERT_EQ(run({"sync"}).first, 0);
  EXPECT_EQ(taken(), "FROM 1 SEQ 4");
  // Later, an older one and the same again change nothing.
  arrive("f.cfl", standings(1, 2, "FEVER"));
  arrive("g.cfl", standings(1, 4, "FEVER"));
  ASSERT_EQ(run({"sync"}).first, 0);
  EXPECT_EQ(taken(), "FROM 1 SEQ 4");
  const std::string log = dir.Read("lintel.log");
  // Two different reasons for being too old: a.cfl lost to a newer packet in the same sync, f.cfl
  // to standings stored by an earlier one.
  for (const char* line : {"a.cfl: not newer than the standings taken with it",
                           "c.cfl: not from the league's hub (from board 9)",
                           "d.cfl: from another league (league OTHER)", "e.cfl: torn",
                           "f.cfl: older than the last one taken from that board (seq 2)",
                           "g.cfl: a duplicate of the last one taken from that board (seq 4)"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // Taken, dropped or refused, a packet leaves the inbound directory, so the next sync does not
  // meet it again.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/in"));

  // The hub moves to board 5: one command; its first standings count, the old hub's no more.
  ASSERT_EQ(run({"join", "--hub", "5"}).first, 0);
  league::LeagueConfig config;
  ASSERT_EQ(league::ParseLeagueConfig(dir.Read("league.cfg"), config), "");
  // Joining again with just --hub changes that one setting; tag and outbound keep their values.
  EXPECT_EQ(config.hub, 5);
  EXPECT_EQ(config.tag, "AAA");
  EXPECT_EQ(config.outbound, "out");
  // Sequence 1 is below the 4 already taken, but it comes from the new hub, and sequences compare
  // within one hub. The old hub's 10 must lose despite being higher.
  arrive("h.cfl", standings(5, 1, "FEVER"));
  arrive("i.cfl", standings(1, 10, "FEVER"));
  ASSERT_EQ(run({"sync"}).first, 0);
  EXPECT_EQ(taken(), "FROM 5 SEQ 1");
  EXPECT_NE(run({"status"}).second.find("FROM 5 SEQ 1"), std::string::npos);

  // Leaving: the hub is told, the settings kept aside, the league bulletins gone.
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/cfleague.txt"));
  ASSERT_EQ(run({"leave"}).first, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/league.cfg"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/league.cfg.left"));
  // The bulletin was checked to exist before leaving, so its absence now is the work of the leave
  // command.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/cfleague.txt"));
  // The outbound directory may also hold ordinary score packets, so the loop decodes each file and
  // counts those marked as leaving; there must be exactly one.
  int leaving = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/out")) {
    Files out(dir.path());
    const auto d = league::DecodeScores(*out.ReadAll(e.path().string()), "FEVER");
    leaving += d.packet && d.packet->leaving ? 1 : 0;
  }
  EXPECT_EQ(leaving, 1);
  EXPECT_EQ(run({"sync"}).first, 1);  // in no league now
}

}  // namespace
