// The README's picture of the main screen is the sysop's local screen as the game draws it:
// the real display files, one pull played, the status rows below. When the screen changes,
// COINFEVER_WRITE_README=1 ./test ReadmeScreen puts the new picture into the README.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/game_fixture.h"
#include "term/cp437.h"

namespace {

using lintel::platform::ScreenModel;

const std::string kReadme = std::string(COINFEVER_SOURCE_DIR) + "/README.md";
constexpr std::string_view kBegin =
    "<!-- main screen: tests/game/readme_screen_test.cpp -->\n```text\n";
constexpr std::string_view kEnd = "```\n";

// The local screen as UTF-8 text, trailing blanks removed.
std::string Picture(const ScreenModel& screen) {
  std::string text;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    std::string row;
    for (int c = 1; c <= ScreenModel::kCols; ++c) {
      lintel::platform::AppendUtf8(row, lintel::platform::Cp437ToUnicode(screen.at(r, c).ch));
    }
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReadmeScreen, ThePictureIsTheMainScreenAsDrawn) {
  testing_support::GameDoor t;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(COINFEVER_SOURCE_DIR) + "/data")) {
    t.dir.Write(entry.path().filename().string(), ReadFile(entry.path().string()));
  }
  // A regular caller, so the status rows show what they show on a board.
  lintel::Session& caller = t.door.session;
  caller.LastDateOn = "12/22/26";
  caller.SecurityLevel = 110;
  caller.TimesOn = 42;
  caller.Uploads = 3;
  caller.Downloads = 17;
  t.reels->Give({3, 7, 7, 7});  // a cherry on reel 1
  // The caller pulls once and quits a minute later; the last time the door waits before that,
  // it shows the main screen after the pull.
  std::string picture;
  const double quitAt = t.clock().epochSeconds() + 60;
  t.fake->onIdle = [&] {
    if (t.clock().epochSeconds() < quitAt) {
      picture = Picture(t.fake->screen());
    }
  };
  t.line().Feed("\r\r1");
  t.line().FeedAfter(60, "qn\r");
  t.Play("");
  ASSERT_FALSE(picture.empty()) << "the game never waited at the menu";
  EXPECT_NE(picture.find("JOHN DOE"), std::string::npos) << picture;  // the status row

  const std::string readme = ReadFile(kReadme);
  const std::size_t begin = readme.find(kBegin);
  ASSERT_NE(begin, std::string::npos) << "README.md has no main screen block";
  const std::size_t from = begin + kBegin.size();
  const std::size_t to = readme.find(kEnd, from);
  ASSERT_NE(to, std::string::npos);
  if (readme.substr(from, to - from) != picture && std::getenv("COINFEVER_WRITE_README")) {
    std::ofstream(kReadme, std::ios::binary)
        << readme.substr(0, from) << picture << readme.substr(to);
    return;
  }
  EXPECT_EQ(readme.substr(from, to - from), picture)
      << "The main screen changed: COINFEVER_WRITE_README=1 ./test ReadmeScreen updates README.md";
}

}  // namespace
