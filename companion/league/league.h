#pragma once

// League play between boards, the pure part: league.cfg, the packets boards exchange through
// their mailer (a member's scores for the hub, the hub's standings for every member), what the
// hub refuses, how the standings are ordered, the shared tournament calendar, and the league
// bulletins. Nothing here touches a file.
//
// A packet is text, CP437, LF line ends: one header line, then a body of "key value" lines.
//
//   CFLEAGUE <version> <SCORES|STANDINGS> <body length in bytes> <CRC-32 of the body, 8 hex>
//
// A packet whose body is not its header's length, or whose checksum differs, is torn.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/records.h"

namespace coinfever::league {

/// The packet format this program writes and reads.
inline constexpr int kFormatVersion = 1;
inline constexpr std::string_view kMagic = "CFLEAGUE";
/// Packet file name endings: a member's scores, the hub's standings.
inline constexpr std::string_view kScoresSuffix = ".cfs";
inline constexpr std::string_view kStandingsSuffix = ".cfl";
/// The largest packet read (a league of 200 boards of 200 players is about 2 MB).
inline constexpr std::size_t kPacketLimit = std::size_t{64} << 20;
/// Players a member sends when the league has not said.
inline constexpr int kDefaultTop = 10;
/// Places on the league bulletins.
inline constexpr int kShownPlaces = 10;

/// CRC-32 (IEEE 802.3, as zip and binkp tools compute it).
std::uint32_t Crc32(std::string_view bytes);

/// YYYY-MM-DD, the league's date form.
std::string IsoDate(const CalendarDate& date);
/// False for anything but a real date in YYYY-MM-DD.
bool ParseIsoDate(std::string_view text, CalendarDate& out);
CalendarDate AddDays(const CalendarDate& date, int days);
/// Whole days from `from` to `to`.
int DaysFrom(const CalendarDate& from, const CalendarDate& to);

/// The league's tournaments: back to back, `days` long each, one of them starting on `start`.
struct Calendar {
  CalendarDate start;
  int days = 0;
  bool operator==(const Calendar&) const = default;
};
/// The tournament a date falls in, on any board: it depends on the calendar and the date only.
struct Tournament {
  CalendarDate start;
  CalendarDate end;  // the first day of the next one
  int daysLeft = 0;  // from the date to the end: `days` on a tournament's first day, 1 on its last
};
Tournament TournamentOn(const Calendar& calendar, const CalendarDate& today);

// --- league.cfg ---

/// One member as the hub knows it: its number, its tag and the directory the mailer sends to
/// it from (its filebox).
struct MemberLink {
  int board = 0;
  std::string tag;
  std::string outbox;
  bool operator==(const MemberLink&) const = default;
};

struct LeagueConfig {
  std::string id;             // letters, digits, '-' and '_', up to 16
  std::string name;           // shown on the bulletins
  std::string tag;            // this board's: letters and digits, up to 6
  int board = 0;              // this board's number in the league
  int hub = 0;                // the hub's number; this board is the hub when they are equal
  std::string outbound;       // where this board's packets for the hub go (a filebox)
  std::string inbound;        // where the mailer puts what it receives
  std::string secureInbound;  // the mailer's inbound for password-protected sessions, if apart
  // The hub's own: the calendar, the players each member sends, the members.
  std::optional<Calendar> calendar;
  int top = kDefaultTop;
  std::vector<MemberLink> members;

  bool IsHub() const { return board == hub; }
  /// Where packets are taken from: the password-protected inbound when there is one.
  const std::string& TakenFrom() const { return secureInbound.empty() ? inbound : secureInbound; }
  const MemberLink* Member(int number) const;
  bool operator==(const LeagueConfig&) const = default;
};

bool IsLeagueId(std::string_view text);
bool IsBoardTag(std::string_view text);

/// league.cfg's text: "key = value" lines, '#' comments, blank lines ignored. Keys: id, name,
/// tag, board, hub, outbound, inbound, secure-inbound; the hub's: start, days, top, and one
/// "member = NUMBER TAG OUTBOX" line per member. Empty on success, otherwise what is wrong
/// ("line 3: board: not a number from 1 to 65535").
std::string ParseLeagueConfig(std::string_view text, LeagueConfig& out);
std::string FormatLeagueConfig(const LeagueConfig& config);

// --- packets ---

struct PlayerScore {
  std::string name;
  std::string lastPlayed;  // as the roster holds it (MM-DD-YYYY)
  std::int32_t coins = 0;
  bool operator==(const PlayerScore&) const = default;
};

/// A board's all-time high score; an empty name and a score of 0 mean none yet.
struct BoardHigh {
  std::string name;
  std::int64_t score = 0;
  std::string date;
  bool operator==(const BoardHigh&) const = default;
};

/// What a member sends at every sync.
struct ScoresPacket {
  std::string league;
  int from = 0;
  std::uint32_t seq = 0;                   // 1, 2, ...: one more at every packet the board writes
  CalendarDate date;                       // the board's date when it wrote the packet
  std::optional<CalendarDate> tournament;  // the start of the league tournament its roster is in
  bool leaving = false;                    // the board leaves the league: no players
  std::int32_t plays = 0;
  BoardHigh high;
  std::vector<PlayerScore> players;  // the roster's top, in the game's order
  bool operator==(const ScoresPacket&) const = default;
};

/// One place of the standings.
struct Standing {
  std::int32_t coins = 0;
  std::string tag;
  std::string name;
  std::string lastPlayed;
  bool operator==(const Standing&) const = default;
};

/// The league's high score and the board it was made on (board 0: none yet).
struct LeagueHigh {
  std::int64_t score = 0;
  int board = 0;
  std::string tag;
  std::string name;
  std::string date;
  bool operator==(const LeagueHigh&) const = default;
};

/// What the hub sends every member.
struct StandingsPacket {
  std::string league;
  std::string name;
  int from = 0;
  std::uint32_t seq = 0;
  CalendarDate date;
  Calendar calendar;
  int top = kDefaultTop;
  LeagueHigh high;
  std::vector<MemberLink> members;  // number and tag (no outbox)
  std::vector<Standing> players;    // in standings order
  bool operator==(const StandingsPacket&) const = default;
};

/// Why a packet is not taken.
enum class Refusal {
  None,
  Torn,           // cut short, run on, or a checksum that differs
  NotAPacket,     // no header, or a body that is not a league packet's
  Version,        // a format version this program does not read
  Foreign,        // another league's
  WrongKind,      // scores where standings belong, or the other way round
  UnknownMember,  // from a board that is not a member
  NotFromHub,     // standings from a board that is not the hub
  Duplicate,      // the packet taken last from that board, again
  Older,          // older than the last one taken from that board
};
/// The reason as lintel.log gives it.
std::string_view RefusalText(Refusal refusal);

template <class P>
struct Decoded {
  std::optional<P> packet;
  Refusal refusal = Refusal::None;
  std::string detail;  // for NotAPacket and Torn: what is wrong
};

/// Texts go as they are but for line ends (an LF in a name becomes '?'); an empty date goes as
/// "-", and blanks in it as '?'. The decoder reads back exactly what this writes.
std::string EncodeScores(const ScoresPacket& packet);
std::string EncodeStandings(const StandingsPacket& packet);

/// Reads a packet of league `leagueId`. Never trusts the bytes: any text gives a packet or a
/// refusal.
Decoded<ScoresPacket> DecodeScores(std::string_view bytes, std::string_view leagueId);
Decoded<StandingsPacket> DecodeStandings(std::string_view bytes, std::string_view leagueId);

/// A packet's file name, which no other board's packet can take: the league id, the sender's
/// number and its sequence number ("FEVER-2-00000017.cfs").
std::string PacketName(std::string_view leagueId, int from, std::uint32_t seq,
                       std::string_view suffix);

/// The hub's verdict on a member's scores: unknown member, a duplicate of the last one taken
/// from it (`lastTaken`, 0 for none), an older one, or None.
Refusal JudgeScores(const ScoresPacket& packet, const LeagueConfig& hub, std::uint32_t lastTaken);

/// What a member sends: the roster's first `top` players in the game's sort order.
ScoresPacket MakeScores(const LeagueConfig& member, std::uint32_t seq, const CalendarDate& today,
                        std::optional<CalendarDate> tournament, const PlayerRoster& roster,
                        const HighScore& high, std::int32_t plays, int top);

/// The standings: every member's players keyed by board tag and name (a name twice on one board
/// counts once, the first), richest first; equal balances in order of the board tag, then the
/// name, byte by byte. The league high score is the highest of the members' high scores, the
/// lowest board number first among equal ones. `scores` holds one packet per member (others
/// are skipped).
StandingsPacket BuildStandings(const LeagueConfig& hub, std::uint32_t seq,
                               const CalendarDate& today, const std::vector<ScoresPacket>& scores);

// --- what members show ---

/// The league bulletin as an ANSI display file (CP437, CR LF, rows 1 to 22): the league's name,
/// the standings' date, the first places with their boards, the league high score and the days
/// left in the league tournament on `today`.
std::string RenderLeagueBulletin(const StandingsPacket& standings, const CalendarDate& today);
/// The same as plain text (CR LF), which `extra league status` prints too.
std::string RenderLeagueList(const StandingsPacket& standings, const CalendarDate& today);

}  // namespace coinfever::league
