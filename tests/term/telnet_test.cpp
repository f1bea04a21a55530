#include "term/telnet.h"

#include <gtest/gtest.h>

namespace lintel::platform {
namespace {

using namespace telnet;

std::string Cmd(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(Telnet, CommandsAreTakenOutOfTheData) {
  struct Case {
    const char* name;
    std::string input;
    std::string data;
  };
  const std::string iac(1, static_cast<char>(kIac));
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"doubled 255 is data", "a" + iac + iac + "b",
       "a\xff"
       "b"},
      {"negotiation", "a" + Cmd(kDo, 24) + "b", "ab"},
      {"subnegotiation with 255 inside",
       "x" + iac + "\xfa\x18" + iac + iac + "VT100" + iac + "\xf0y", "xy"},
      {"two-byte command", "a" + iac + "\xf1" + "b", "ab"},
      {"CR NUL is Enter",
       std::string("1\r\0"
                   "2",
                   4),
       "1\r2"},
      {"CR LF stays", "1\r\n", "1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetFilter f;
    std::string reply;
    EXPECT_EQ(f.Input(c.input, reply), c.data);
    // Split at every position: the same data comes out.
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      TelnetFilter g;
      std::string r;
      std::string got = g.Input(std::string_view(c.input).substr(0, cut), r);
      got += g.Input(std::string_view(c.input).substr(cut), r);
      EXPECT_EQ(got, c.data) << "cut at " << cut;
    }
  }
}

TEST(Telnet, AnswersOnlyWhatChangesState) {
  TelnetFilter f;
  EXPECT_EQ(f.Greeting(), Cmd(kWill, kOptEcho) + Cmd(kWill, kOptSga));
  struct Step {
    const char* name;
    std::string in;
    std::string reply;
  };
  const Step steps[] = {
      {"client agrees to our echo: nothing to say", Cmd(kDo, kOptEcho), ""},
      {"terminal type refused", Cmd(kDo, 24), Cmd(kWont, 24)},
      {"client offers to echo: refused", Cmd(kWill, kOptEcho), Cmd(kDont, kOptEcho)},
      {"client binary accepted", Cmd(kWill, kOptBinary), Cmd(kDo, kOptBinary)},
      {"asked again: no loop", Cmd(kWill, kOptBinary), ""},
      {"our binary on request", Cmd(kDo, kOptBinary), Cmd(kWill, kOptBinary)},
      {"client stops sga we never had", Cmd(kWont, kOptSga), ""},
      {"client turns our echo off", Cmd(kDont, kOptEcho), Cmd(kWont, kOptEcho)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    std::string reply;
    EXPECT_EQ(f.Input(s.in, reply), "");
    EXPECT_EQ(reply, s.reply);
  }
}

TEST(Telnet, OutputDoublesIac) {
  EXPECT_EQ(TelnetFilter::Escape("a\xff"
                                 "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
  EXPECT_EQ(TelnetFilter::Escape("plain"), "plain");
}

}  // namespace
}  // namespace lintel::platform
