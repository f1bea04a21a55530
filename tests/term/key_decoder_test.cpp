#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace lintel::platform {
namespace {

using Keys = std::vector<LocalKey>;

Keys Drain(KeyDecoder& d) {
  Keys keys;
  while (auto k = d.Next()) {
    keys.push_back(*k);
  }
  return keys;
}

Keys Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  return Drain(d);
}

LocalKey Ext(std::uint8_t scanCode) {
  return LocalKey::Extended(scanCode);
}
LocalKey Sys(SysopKey k) {
  return LocalKey::Sysop(k);
}
LocalKey Ch(std::uint8_t c) {
  return LocalKey::Char(c);
}

TEST(KeyDecoder, SequencesOfRealTerminals) {
  struct Case {
    const char* name;
    std::string_view bytes;
    LocalKey key;
  };
  const Case cases[] = {
      // Cursor block: xterm normal and application mode, VT220 / Linux console editing keys.
      {"up", "\x1b[A", Ext(scan::kUp)},
      {"down app", "\x1bOB", Ext(scan::kDown)},
      {"right", "\x1b[C", Ext(scan::kRight)},
      {"left app", "\x1bOD", Ext(scan::kLeft)},
      {"ctrl-up", "\x1b[1;5A", Ext(scan::kUp)},
      {"home xterm", "\x1b[H", Ext(scan::kHome)},
      {"home app", "\x1bOH", Ext(scan::kHome)},
      {"home vt220", "\x1b[1~", Ext(scan::kHome)},
      {"home rxvt", "\x1b[7~", Ext(scan::kHome)},
      {"ins", "\x1b[2~", Ext(scan::kIns)},
      {"del", "\x1b[3~", Ext(scan::kDel)},
      {"pgup", "\x1b[5~", Ext(scan::kPgUp)},
      {"pgdn", "\x1b[6~", Ext(scan::kPgDn)},
      // Function keys: xterm (SS3 and CSI), VT220 tilde codes, Linux console ESC [ [.
      {"F3 xterm", "\x1bOR", Sys(SysopKey::F3)},
      {"F4 xterm", "\x1bOS", Sys(SysopKey::F4)},
      {"F3 shifted", "\x1b[1;2R", Sys(SysopKey::F3)},
      {"F3 old xterm modifier", "\x1bO2R", Sys(SysopKey::F3)},
      {"F3 vt220", "\x1b[13~", Sys(SysopKey::F3)},
      {"F4 vt220", "\x1b[14~", Sys(SysopKey::F4)},
      {"F3 linux", "\x1b[[C", Sys(SysopKey::F3)},
      {"F4 linux", "\x1b[[D", Sys(SysopKey::F4)},
      {"F5 linux", "\x1b[[E", Sys(SysopKey::F5)},
      {"F5", "\x1b[15~", Sys(SysopKey::F5)},
      {"F5 ctrl", "\x1b[15;5~", Sys(SysopKey::F5)},
      {"F7", "\x1b[18~", Sys(SysopKey::F7)},
      {"F8", "\x1b[19~", Sys(SysopKey::F8)},
      {"F9", "\x1b[20~", Sys(SysopKey::F9)},
      {"F10", "\x1b[21~", Sys(SysopKey::F10)},
      // Alt as an ESC prefix, with or without Caps Lock or Shift.
      {"alt-x", "\x1bx", Sys(SysopKey::AltX)},
      {"alt-X", "\x1bX", Sys(SysopKey::AltX)},
      {"alt-n", "\x1bn", Sys(SysopKey::AltN)},
      {"alt-N", "\x1bN", Sys(SysopKey::AltN)},
      // Ordinary keys.
      {"letter", "a", Ch('a')},
      {"enter cr", "\r", Ch(13)},
      {"enter lf", "\n", Ch(13)},
      {"backspace del", "\x7f", Ch(8)},
      {"backspace bs", "\b", Ch(8)},
      {"tab", "\t", Ch(9)},
      {"utf-8 e acute", "\xc3\xa9", Ch(130)},
      {"utf-8 full block", "\xe2\x96\x88", Ch(219)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), Keys{c.key});
  }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  struct Case {
    const char* name;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"F1", "\x1bOP"},
      {"F2 linux", "\x1b[[B"},
      {"F6", "\x1b[17~"},
      {"F12", "\x1b[24~"},
      {"end", "\x1b[F"},
      {"end vt220", "\x1b[4~"},
      {"alt-a",
       "\x1b"
       "a"},
      {"focus in", "\x1b[I"},
      {"long junk", "\x1b[99;2;3;4;5;6;7;8;9;10;11;12;13~"},
      {"unmapped utf-8", "\xe2\x82\xac"},  // the euro sign has no CP437 byte
      {"stray continuation", "\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    d.Feed(c.bytes);
    d.Feed("z");  // what follows is decoded normally
    EXPECT_EQ(Drain(d), Keys{Ch('z')});
    EXPECT_FALSE(d.Pending());
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTimeout) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.Next());
  d.Timeout();
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Drain(d), Keys{Ch(27)});

  // ESC ESC: the first is the Esc key at once, the second still waits.
  d.Feed("\x1b\x1b");
  EXPECT_EQ(Drain(d), Keys{Ch(27)});
  d.Timeout();
  EXPECT_EQ(Drain(d), Keys{Ch(27)});

  // Esc then Enter typed quickly are both keys.
  EXPECT_EQ(Decode("\x1b\r"), (Keys{Ch(27), Ch(13)}));
}

TEST(KeyDecoder, SequenceSplitAcrossFeeds) {
  KeyDecoder d;
  d.Feed("\x1b");
  d.Feed("[");
  d.Feed("1");
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.Next());
  d.Feed("5~\x1b");
  d.Feed("x");
  EXPECT_EQ(Drain(d), (Keys{Sys(SysopKey::F5), Sys(SysopKey::AltX)}));

  // A sequence cut off by the time-out is dropped, not typed.
  d.Feed("\x1b[1");
  d.Timeout();
  d.Feed("5");
  EXPECT_EQ(Drain(d), Keys{Ch('5')});
}

TEST(KeyDecoder, CrLfIsOneEnter) {
  EXPECT_EQ(Decode("a\r\nb\n\n"), (Keys{Ch('a'), Ch(13), Ch('b'), Ch(13), Ch(13)}));
}

}  // namespace
}  // namespace lintel::platform
