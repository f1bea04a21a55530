// The node console's wire protocol and the asciicast format: what crosses a socket or lands in
// a recording comes back the same, and whatever is broken is refused.

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/node_console/protocol.h"
#include "platform/linux/node_console/session_recorder.h"
#include "term/asciicast.h"

namespace {

namespace nc = lintel::platform::node_console;
namespace cast = lintel::platform::asciicast;
using lintel::platform::LocalKey;
using lintel::platform::NodeReport;
using lintel::platform::SysopKey;

TEST(NodeConsoleProtocol, MessagesSurviveArrivingInPieces) {
  nc::Hello hello;
  hello.mode = nc::Mode::Watch;
  hello.rows = 50;
  hello.cols = 132;
  hello.who = "sysop on /dev/pts/3";
  NodeReport report;
  report.node = 12;
  // The byte 0x81 on its own is not valid UTF-8, so this name shows that text crosses the socket
  // as raw bytes.
  report.caller = "J\x81RGEN";
  report.minutesLeft = 45;
  report.minutesInDoor = 3;
  report.phase = NodeReport::Phase::Chat;
  // The messages are joined with nothing between them, so the reader has to find each boundary
  // from the message's own header.
  const std::string stream =
      nc::Encode(nc::Type::Hello, nc::EncodeHello(hello)) +
      nc::Encode(nc::Type::Key, nc::EncodeKey(LocalKey::Sysop(SysopKey::F10))) +
      nc::Encode(nc::Type::Status, nc::EncodeStatus(report));
  nc::MessageReader reader;
  std::vector<nc::Message> got;
  for (char c : stream) {  // one byte at a time, the worst a stream can do
    reader.Feed(std::string(1, c));
    // Next gives nothing until a message is complete. It is called until it does so because a
    // single Feed may complete several.
    while (auto m = reader.Next()) {
      got.push_back(*m);
    }
  }
  ASSERT_EQ(got.size(), 3u);
  auto h = nc::DecodeHello(got[0].payload);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->mode, nc::Mode::Watch);
  EXPECT_EQ(h->rows, 50);
  EXPECT_EQ(h->cols, 132);
  EXPECT_EQ(h->who, hello.who);
  // A refused key comes back empty and compares unequal to any key, so this one line checks both
  // that it decoded and what it holds.
  EXPECT_EQ(nc::DecodeKey(got[1].payload), LocalKey::Sysop(SysopKey::F10));
  auto r = nc::DecodeStatus(got[2].payload);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->node, 12);
  EXPECT_EQ(r->caller, report.caller);
  EXPECT_EQ(r->minutesLeft, 45);
  EXPECT_EQ(r->minutesInDoor, 3);
  EXPECT_EQ(r->phase, NodeReport::Phase::Chat);
}

TEST(NodeConsoleProtocol, TakenMessagesAreNotKeptAndEveryOneComesOutWhole) {
  // Keys in the chunks a node reads, cut anywhere: only the unfinished message stays held.
  const std::string key = nc::Encode(nc::Type::Key, nc::EncodeKey(LocalKey::Char('k')));
  std::string stream;
  for (int i = 0; i < 20000; ++i) {
    stream += key;
  }
  stream += nc::Encode(nc::Type::Output, std::string(3000, 'o'));
  nc::MessageReader reader;
  int keys = 0;
  int outputs = 0;
  // 4093 is prime, so the chunk ends fall at shifting places in the repeated key message and cut
  // its header as well as its payload.
  for (std::size_t at = 0; at < stream.size(); at += 4093) {
    reader.Feed(std::string_view(stream).substr(at, 4093));
    while (std::optional<nc::Message> m = reader.Next()) {
      // A message counts only if both its type and its content are right, so one that was damaged,
      // lost or doubled shows in the totals after the loop.
      keys += m->type == nc::Type::Key && nc::DecodeKey(m->payload) == LocalKey::Char('k');
      outputs += m->type == nc::Type::Output && m->payload == std::string(3000, 'o');
    }
    // The longest message is 5 bytes of header and 3000 of payload, 3005 in all, so an unfinished
    // one holds at most 3004. If taken messages stayed in the buffer, the 20000 keys would soon
    // pass that limit.
    EXPECT_LT(reader.Held(), 3005u);
  }
  EXPECT_EQ(keys, 20000);
  EXPECT_EQ(outputs, 1);
  EXPECT_EQ(reader.Held(), 0u);
}

TEST(NodeConsoleProtocol, BrokenInputIsRefused) {
  nc::MessageReader reader;
  // The bytes after the type give the length. The reader must refuse on the header alone, not go
  // on collecting bytes for a payload of that size.
  reader.Feed(std::string("O\x7f\xff\xff\xff", 5));  // a payload past any we send
  EXPECT_FALSE(reader.Next());
  // Next returns nothing both for a message still on its way and for a broken stream; only Broken
  // tells them apart.
  EXPECT_TRUE(reader.Broken());
  EXPECT_FALSE(nc::DecodeHello("\x01"));                               // too short
  // The explicit length keeps the zero bytes, since a string built from the literal alone would
  // end at the first one. Without it, this and the payloads below would be refused for being
  // short, not for the bad field.
  EXPECT_FALSE(nc::DecodeHello(std::string("\x01x\0\0\0\0", 6)));      // unknown mode
  EXPECT_FALSE(nc::DecodeKey(std::string("\x09\0\0", 3)));             // unknown kind
  EXPECT_FALSE(nc::DecodeKey(std::string("\x02\0\x40", 3)));           // unknown sysop key
  EXPECT_FALSE(nc::DecodeSize(std::string("\0\0\0\x50", 4)));          // no rows
  EXPECT_FALSE(nc::DecodeStatus(std::string("\0\1\0\0\0\0\x09", 7)));  // unknown phase
}

TEST(NodeConsoleProtocol, SocketNamesGiveTheirNodeNumber) {
  // The whole name has to match, from "node" to ".sock", with a number from 1 up between them.
  // Anything before, after or inside it, as in "node1.sock~", gives no node.
  const struct {
    const char* name;
    std::optional<int> node;
  } cases[] = {{"node1.sock", 1},   {"node250.sock", 250}, {"node0.sock", std::nullopt},
               {"node.sock", {}},   {"node1x.sock", {}},   {"node-1.sock", {}},
               {"node1.sock~", {}}, {"xnode1.sock", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nc::NodeOfSocketName(c.name), c.node);
  }
  // The directory's closing slash is not doubled in the path.
  EXPECT_EQ(nc::SocketPath("/g/", 3), "/g/run/node3.sock");
}

TEST(Asciicast, WrittenLinesReadBackExactly) {
  // The text mixes what JSON must escape (quote, backslash, control bytes) with a multi-byte
  // character and 0x7f. The title in the header has quotes too, so escaping is tested there as
  // well.
  const std::string text = "\x1b[2J\"quoted\" \\ tab\t\r\n\u2592\x01\x7f";
  const std::string file = cast::Header(80, 25, 1766500000, "node \"1\"") +
                           cast::OutputEvent(0.25, text) + cast::OutputEvent(1.5, "x");
  const cast::ReadResult r = cast::Read(file);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.recording.width, 80);
  EXPECT_EQ(r.recording.height, 25);
  ASSERT_EQ(r.recording.events.size(), 2u);
  EXPECT_EQ(r.recording.events[0].data, text);
  EXPECT_DOUBLE_EQ(r.recording.events[0].time, 0.25);
  EXPECT_DOUBLE_EQ(r.recording.events[1].time, 1.5);

  // A time too long for a short buffer still goes out whole, so the order of events survives.
  const cast::ReadResult late = cast::Read(
      cast::Header(80, 25, 0, "") + cast::OutputEvent(0.5, "a") + cast::OutputEvent(1e114, "b"));
  ASSERT_EQ(late.error, "");
  ASSERT_EQ(late.recording.events.size(), 2u);
  // Written out without an exponent, 1e114 has 115 digits before the decimal point. If some were
  // cut off, a different time would come back or the line would not parse.
  EXPECT_DOUBLE_EQ(late.recording.events[1].time, 1e114);
}

TEST(Asciicast, TheReaderRefusesWhatTheFormatDoesNotAllow) {
  const std::string header = "{\"version\": 2, \"width\": 80, \"height\": 25}\n";
  // Each row breaks one rule and gives a part of the message to look for. Among the less obvious
  // ones, \xc3 begins a two-byte character that never ends, \xed\xa0\x80 is the surrogate U+D800
  // put into bytes, which UTF-8 forbids, and JSON has neither \x escapes nor numbers with a
  // leading zero.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "no header"},
      {"{\"version\": 1, \"width\": 80, \"height\": 25}\n", "\"version\" must be 2"},
      {"{\"version\": 2, \"width\": 0, \"height\": 25}\n", "\"width\" and \"height\""},
      {"{\"version\": 2, \"width\": 80, \"height\": 25,}\n", "line 1: "},
      {"{\"version\": 2, \"version\": 2, \"width\": 80, \"height\": 25}\n", "duplicate key"},
      {header + "[1, \"o\"]\n", "line 2: an event must be"},
      {header + "[1, \"o\", \"a\"]\n[0.5, \"o\", \"b\"]\n", "line 3: event time goes back"},
      {header + "[1, \"q\", \"a\"]\n", "unknown event code"},
      {header + "[01, \"o\", \"a\"]\n", "bad number"},
      {header + "[1, \"o\", \"\x01\"]\n", "a control character inside a string"},
      {header + "[1, \"o\", \"\xc3\"]\n", "invalid UTF-8"},
      {header + "[1, \"o\", \"\xed\xa0\x80\"]\n", "invalid UTF-8"},
      {header + "[1, \"o\", \"\\ud800\"]\n", "a lone surrogate"},
      {header + "[1, \"o\", \"\\x41\"]\n", "bad escape"},
      {header + "[1, \"o\", \"a\"] x\n", "unexpected text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const cast::ReadResult r = cast::Read(c.text);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

TEST(Asciicast, AnUnfinishedUtf8SequenceWaitsForItsEnd) {
  // The result counts the bytes that can go out now; the rest must wait for more input. \xe2\x96
  // opens a three-byte character, so "a\xe2\x96" gives 1, and with \x92 added all 4 bytes are
  // whole. An event cut inside a character would be refused by the reader as invalid UTF-8.
  const struct {
    std::string bytes;
    std::size_t whole;
  } cases[] = {{"ab", 2},           {"a\xe2\x96", 1}, {"a\xe2\x96\x92", 4},
               {"\xf0\x9f\x98", 0}, {"\xc3", 0},      {"\xc3\xa9", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(cast::CompleteUtf8Prefix(c.bytes), c.whole);
  }
}

TEST(SessionRecorder, FileNamesHoldNodeMomentAndACleanedName) {
  // The moment is passed in rather than read from a clock, so the names are fixed. The one-digit
  // day, hour, minute and second show the padding: 3 becomes 03, and 9:05:07 becomes 090507.
  lintel::platform::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 3;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  // Unsuitable characters at the front are dropped and one between kept characters becomes "_", so
  // "../../etc/passwd" turns into "etc_passwd" with no path separator left. A name with nothing to
  // keep becomes "caller", and a long one is cut to 40 characters.
  const struct {
    std::string caller;
    std::string name;
  } cases[] = {{"JOHN DOE", "node7-20261203-090507-JOHN_DOE.cast"},
               {"../../etc/passwd", "node7-20261203-090507-etc_passwd.cast"},
               {"\x81\x94 \x1b[2J", "node7-20261203-090507-2J.cast"},
               {"***", "node7-20261203-090507-caller.cast"},
               {std::string(60, 'A'), "node7-20261203-090507-" + std::string(40, 'A') + ".cast"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    EXPECT_EQ(lintel::platform::SessionRecorder::FileName(7, t, c.caller), c.name);
  }
}

}  // namespace
