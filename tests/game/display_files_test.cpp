// The display files shipped in data/: each is an ANSI file that ShowFile sends whole, and each
// leaves blank the fields the game writes over it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "term/screen_model.h"

namespace {

using lintel::platform::Cell;
using lintel::platform::ScreenModel;

constexpr std::uint8_t kStatusAttr = 0x70;  // black on grey, as ClearScreen paints rows 24-25

/// Columns `from` to `to` of `row` must hold blanks on background `bg`.
struct Field {
  int row;
  int from;
  int to;
  int bg;
};

struct Case {
  const char* file;
  std::vector<Field> free;
};

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(COINFEVER_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WithoutLineEnds(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c != '\r' && c != '\n') {
      out.push_back(c);
    }
  }
  return out;
}

// The local screen as ShowFile finds it after ClearScreen: session window rows 1-23, the status
// bar background on rows 24 and 25.
ScreenModel ClearedScreen() {
  ScreenModel screen;
  screen.SetColor(7, 0);
  screen.Clear();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      screen.Put(row, col, Cell{' ', kStatusAttr});
    }
  }
  screen.SetWindow(1, 23);
  screen.Locate(1, 1);
  return screen;
}

// The first column of `row` from `from` to `to` whose cell differs from `want`, or 0.
int FirstOther(const ScreenModel& screen, int row, int from, int to, auto want) {
  for (int col = from; col <= to; ++col) {
    if (!want(screen.at(row, col))) {
      return col;
    }
  }
  return 0;
}

std::vector<Field> ReelWindows() {
  std::vector<Field> out;
  for (int row = 7; row <= 12; ++row) {
    for (int first : {16, 28, 40, 52}) {
      out.push_back({row, first, first + 10, 7});  // grey, as the pull blanks them
    }
  }
  return out;
}

std::vector<Case> Cases() {
  std::vector<Field> main = {
      {5, 44, 56, 0},   // jackpot
      {9, 5, 13, 0},    // pulls left
      {10, 68, 80, 0},  // coins won
      {14, 34, 48, 0},  // payout
      {15, 68, 80, 0},  // coins lost
      {16, 40, 54, 0},  // balance
      {22, 34, 37, 0},  // key prompt and its echo
  };
  for (const Field& f : ReelWindows()) {
    main.push_back(f);
  }
  std::vector<Field> stats;
  for (int row = 12; row <= 20; ++row) {
    stats.push_back({row, 50, 66, 0});
  }
  return {
      {"cf1.dat", main},
      {"cf2.dat", {}},
      {"cf3.dat", {{21, 62, 80, 0}}},  // " N days!"
      {"cfhelp.dat", {}},
      {"payoff.dat", {}},
      {"oneplay.dat", {}},
      {"bankrupt.dat", {{13, 54, 80, 0}}},  // days until the next tournament
      {"cf4.dat", stats},
  };
}

TEST(DisplayFilesTest, AnsiFilesLeaveTheGameFieldsBlank) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadData(c.file);
    ASSERT_FALSE(bytes.empty());

    // CR LF line ends only, the last line ended too.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
      } else if (bytes[i] == '\r') {
        EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
      }
    }
    // ShowFile takes a file as ANSI only when its first line holds an escape.
    EXPECT_NE(bytes.substr(0, bytes.find('\r')).find('\x1b'), std::string::npos);

    ScreenModel screen = ClearedScreen();
    screen.WriteRaw(WithoutLineEnds(bytes));
    // ShowFile follows the file with a line end locally; from row 23 it would scroll the art.
    EXPECT_LT(screen.row(), 23);
    screen.WriteRaw("\r\n");

    for (const Field& f : c.free) {
      EXPECT_EQ(
          FirstOther(screen, f.row, f.from, f.to,
                     [&](Cell cell) { return cell.ch == ' ' && ((cell.attr >> 4) & 7) == f.bg; }),
          0)
          << "field on row " << f.row << " from column " << f.from;
    }
    // Row 23 holds the Enter prompt; rows 24 and 25 belong to the status bar.
    EXPECT_EQ(FirstOther(screen, 23, 1, ScreenModel::kCols,
                         [](Cell cell) {
                           return cell == Cell{' ', 7};
                         }),
              0);
    for (int row = 24; row <= 25; ++row) {
      EXPECT_EQ(FirstOther(screen, row, 1, ScreenModel::kCols,
                           [](Cell cell) {
                             return cell == Cell{' ', kStatusAttr};
                           }),
                0)
          << "status row " << row;
    }
  }
}

}  // namespace
