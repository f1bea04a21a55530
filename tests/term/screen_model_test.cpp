#include "term/screen_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/reference_screen.h"

namespace {

using lintel::platform::ScreenModel;
using testing_support::ReferenceScreen;

TEST(ScreenModel, PrintsWithoutLineBreaksAndReadsBack) {
  ScreenModel s;
  s.SetColor(12 + 16, 1);
  s.Locate(3, 79);
  s.Print("ab");
  EXPECT_EQ(s.at(3, 79).ch, 'a');
  EXPECT_EQ(s.at(3, 80).attr, 12 | 0x10 | 0x80);
  EXPECT_EQ(s.row(), 3);  // the cursor waits at the end of the row
  s.Print("c");           // and wraps only when something follows
  EXPECT_EQ(s.at(4, 1).ch, 'c');
  s.Locate(5, 1);
  s.Print(std::string("\x1b[2J", 4));  // bytes print as glyphs, never act
  EXPECT_EQ(s.at(5, 1).ch, 27);
  EXPECT_EQ(s.Text(5, 2, 4), "[2J");
}

TEST(ScreenModel, ScrollsOnlyInsideTheWindow) {
  ScreenModel s;
  s.Locate(24, 1);
  s.Print("status");
  s.SetWindow(1, 23);
  s.Locate(1, 1);
  s.Print("first");
  s.Locate(23, 1);
  s.Print("last");
  s.NewLine();
  EXPECT_EQ(s.Text(22, 1, 4), "last");
  EXPECT_EQ(s.Text(23, 1, 4), "    ");
  EXPECT_EQ(s.Text(24, 1, 6), "status");
  EXPECT_EQ(s.Text(1, 1, 5), "     ");
  EXPECT_EQ(s.row(), 23);
  s.SetColor(7, 4);
  s.Clear();  // the window only
  EXPECT_EQ(s.at(10, 10).attr, 0x47);
  EXPECT_EQ(s.Text(24, 1, 6), "status");
  EXPECT_EQ(s.row(), 1);
}

TEST(ScreenModel, RawPathInterpretsTheConsoleDriversSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    int row, col;
    std::string text;  // at (row, col)
    int attr;
    int cursorRow, cursorCol;
  };
  const std::string E = "\x1b";
  const Case cases[] = {
      {"cursor position H", E + "[5;10HX", 5, 10, "X", 7, 5, 11},
      {"cursor position f, defaults", E + "[fY", 1, 1, "Y", 7, 1, 2},
      {"moves", E + "[10;10H" + E + "[2A" + E + "[3C" + E + "B" + E + "[1DZ", 8, 12, "Z", 7, 8, 13},
      {"save and restore", E + "[3;3H" + E + "[s" + E + "[9;9H" + E + "[uQ", 3, 3, "Q", 7, 3, 4},
      {"SGR bold and colours", E + "[1;33;44mA", 1, 1, "A", 0x1E, 1, 2},
      {"SGR blink, then reset", E + "[5;31mB" + E + "[0mC", 1, 1, "BC", 0x84, 1, 3},
      {"2J clears and homes", "junk" + E + "[2JH", 1, 1, "H   ", 7, 1, 2},
      {"erase to end of line", "abcdef\r" + E + "[3C" + E + "[K", 1, 1, "abc   ", 7, 1, 4},
      {"CR LF and tab", "a\r\nb\tc", 2, 1, "b       c", 7, 2, 10},
      {"music string consumed", E + "[MFCDEF" + "\x0e" + "ok", 1, 1, "ok", 7, 1, 3},
      {"split sequence", E + "[1;3" + "2mG", 1, 1, "G", 10, 1, 2},
      {"low bytes show as glyphs", "\x01\x1a", 1, 1, "\x01\x1a", 7, 1, 3},
      {"empty and prefixed parameters", E + "[;?5HX", 1, 5, "X", 7, 1, 6},
      {"a number too large is no number", E + "[99999999999;4HX", 1, 4, "X", 7, 1, 5},
      {"SGR: an empty parameter resets", E + "[1;33m" + E + "[;34mA", 1, 1, "A", 0x01, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel s;
    // Feed byte by byte for the split case and whole for the others.
    if (std::string(c.name) == "split sequence") {
      for (char ch : c.bytes) {
        s.WriteRaw(std::string(1, ch));
      }
    } else {
      s.WriteRaw(c.bytes);
    }
    EXPECT_EQ(s.Text(c.row, c.col, c.col + static_cast<int>(c.text.size()) - 1), c.text);
    EXPECT_EQ(s.at(c.row, c.col).attr, c.attr);
    EXPECT_EQ(s.row(), c.cursorRow);
    EXPECT_EQ(s.col(), c.cursorCol);
  }
}

TEST(ScreenModel, RawLineFeedScrollsAtTheWindowBottom) {
  ScreenModel s;
  s.SetWindow(1, 23);
  s.WriteRaw("one\r\n");
  for (int i = 0; i < 22; ++i) {
    s.WriteRaw("\r\n");
  }
  s.WriteRaw("end");
  EXPECT_EQ(s.Text(22, 1, 3), "   ");
  EXPECT_EQ(s.Text(23, 1, 3), "end");
  EXPECT_EQ(s.Text(1, 1, 3), "   ");
}

// Art-like streams: runs of glyphs, control bytes, every kind of sequence (whole, split across
// writes, unknown, overlong numbers, music, colour changes of up to a dozen numbers), with
// windows, colours and printing between.
std::string RandomStream(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const sgrNumbers[] = {"",   "0",  "1",  "5",    "7",     "22",
                                    "25", "31", "37", "39",   "42",    "49",
                                    "94", "05", "8",  "9999", "10000", "4294967297"};
  const std::string finals = "HfABCDsuJKmMxZ\x1b\n";
  const std::string paramChars = "0123456789;;=?";
  std::string out;
  const int tokens = 1 + pick(60);
  for (int t = 0; t < tokens; ++t) {
    switch (pick(7)) {
      case 0:
      case 1:
        for (int n = 1 + pick(120); n > 0; --n) {
          out += static_cast<char>(32 + pick(224));
        }
        break;
      case 2:
        out += "\0\a\b\t\n\r"[pick(6)];
        break;
      case 3: {
        out += "\x1b[";
        for (int n = pick(9); n > 0; --n) {
          out += paramChars[static_cast<std::size_t>(pick(static_cast<int>(paramChars.size())))];
        }
        if (pick(8) == 0) {
          out += "99999999999";
        }
        out += finals[static_cast<std::size_t>(pick(static_cast<int>(finals.size())))];
        break;
      }
      case 4:
        out += "\x1b[M";
        for (int n = pick(6); n > 0; --n) {
          out += "T120L8CDE"[pick(9)];
        }
        if (pick(3) != 0) {
          out += '\x0e';
        }
        break;
      case 5:
        out += "\x1b[";
        for (int n = pick(13); n >= 0; --n) {
          out += sgrNumbers[pick(static_cast<int>(std::size(sgrNumbers)))];
          out += n > 0 ? ";" : "m";
        }
        break;
      default:
        out += '\x1b';
        out += static_cast<char>(pick(256));
    }
  }
  return out;
}

template <typename A, typename B>
void ExpectSameScreen(const A& got, const B& want) {
  ASSERT_EQ(got.row(), want.row());
  ASSERT_EQ(got.col(), want.col());
  ASSERT_EQ(got.attribute(), want.attribute());
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      ASSERT_EQ(got.at(r, c), want.at(r, c)) << "row " << r << " column " << c;
    }
  }
}

TEST(ScreenModel, MatchesTheByteByByteModelOnRandomArt) {
  std::mt19937 rng(20261223);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScreenModel fast;
    ReferenceScreen plain;
    for (int step = 0; step < 12; ++step) {
      const std::string bytes = RandomStream(rng);
      const std::size_t split = rng() % (bytes.size() + 1);
      fast.WriteRaw(std::string_view(bytes).substr(0, split));
      fast.WriteRaw(std::string_view(bytes).substr(split));
      plain.WriteRaw(bytes);
      ExpectSameScreen(fast, plain);
      switch (rng() % 5) {
        case 0: {
          const int top = 1 + static_cast<int>(rng() % 25);
          const int bottom = 1 + static_cast<int>(rng() % 25);
          fast.SetWindow(top, bottom);
          plain.SetWindow(top, bottom);
          break;
        }
        case 1:
          fast.Print("printed\x1b[2J");
          plain.Print("printed\x1b[2J");
          fast.NewLine();
          plain.NewLine();
          break;
        case 2:
          fast.SetColor(static_cast<int>(rng() % 32), static_cast<int>(rng() % 8));
          plain.SetAttribute(fast.attribute());
          fast.Clear();
          plain.Clear();
          break;
        default:
          break;
      }
      ExpectSameScreen(fast, plain);
    }
  }
}

}  // namespace
