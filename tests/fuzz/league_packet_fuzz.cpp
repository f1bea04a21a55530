// The league packet decoders on any bytes: a packet they take writes out as one that reads
// back the same; the hub's verdict and standings and the bulletins never fail on one, and no
// control byte from a packet reaches a bulletin.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "companion/league/league.h"

namespace {

using namespace coinfever::league;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "league_packet_fuzz: %s\n", what);
    std::abort();
  }
}

LeagueConfig Hub() {
  LeagueConfig c;
  c.id = "FEVER";
  c.name = "Fuzz";
  c.tag = "HUB";
  c.board = 1;
  c.hub = 1;
  c.inbound = "in";
  c.calendar = Calendar{{2027, 1, 1}, 7};
  c.members = {{2, "AAA", "a"}, {3, "BBB", "b"}};
  return c;
}

void NoControls(const std::string& text, bool ansi, const char* what) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    Check(c >= 32 || c == '\r' || c == '\n' || (ansi && c == 0x1b), what);
    Check(c != 127, what);
  }
}

// `body` under a header that fits it, so that mutations reach the body's reader past the
// checksum.
std::string Framed(std::string_view kind, std::string_view body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  return "CFLEAGUE 1 " + std::string(kind) + " " + std::to_string(body.size()) + " " + crc + "\n" +
         std::string(body);
}

void Exercise(std::string_view bytes) {
  const Decoded<ScoresPacket> scores = DecodeScores(bytes, "FEVER");
  Check(scores.packet.has_value() == (scores.refusal == Refusal::None), "scores verdict");
  if (scores.packet) {
    const std::string again = EncodeScores(*scores.packet);
    const Decoded<ScoresPacket> back = DecodeScores(again, "FEVER");
    Check(back.packet && *back.packet == *scores.packet, "scores round trip");
    Check(EncodeScores(*back.packet) == again, "scores write again");
    (void)JudgeScores(*scores.packet, Hub(), 5);
    const StandingsPacket built = BuildStandings(Hub(), 1, {2027, 1, 2}, {*scores.packet});
    const Decoded<StandingsPacket> sent = DecodeStandings(EncodeStandings(built), "FEVER");
    Check(sent.packet && *sent.packet == built, "built standings round trip");
  }
  const Decoded<StandingsPacket> standings = DecodeStandings(bytes, "FEVER");
  Check(standings.packet.has_value() == (standings.refusal == Refusal::None), "standings verdict");
  if (standings.packet) {
    const std::string again = EncodeStandings(*standings.packet);
    const Decoded<StandingsPacket> back = DecodeStandings(again, "FEVER");
    Check(back.packet && *back.packet == *standings.packet, "standings round trip");
    NoControls(RenderLeagueList(*standings.packet, {2027, 1, 3}), false, "plain bulletin");
    NoControls(RenderLeagueBulletin(*standings.packet, {2027, 1, 3}), true, "ANSI bulletin");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Exercise(bytes);
  // The input's body (past a first line, when it has one) framed both ways.
  const std::size_t eol = bytes.find('\n');
  const std::string_view body = eol == std::string_view::npos ? bytes : bytes.substr(eol + 1);
  Exercise(Framed("SCORES", body));
  Exercise(Framed("STANDINGS", body));
  return 0;
}
