/*
 * Reads fixture files and sets up a door that has not started, on a fake platform in a temporary
 * directory. Configure names the drop file before Start, while Read runs a single reader on a path
 * given to it. Both turn a DoorExit into its text, so a test can compare how the door ended. The
 * free functions turn values and lines into text for comparison.
 */
#include "support/drop_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

std::string FixtureRoot() {
  return std::string(COINFEVER_SOURCE_DIR) + "/tests/dropfiles/fixtures/";
}

std::unique_ptr<lintel::Door> MakeFreshDoor(const TempDir& dir,
                                            lintel::platform::fake::FakePlatform*& fake) {
  auto platform = std::make_unique<lintel::platform::fake::FakePlatform>(dir.path());
  // The pointer is taken before the move below hands the platform to the door.
  fake = platform.get();
  fake->fakeClock().Set(2026, 12, 23, 14, 30, 0);
  return std::make_unique<lintel::Door>(std::move(platform));
}

}  // namespace

std::string ReadFixture(const std::string& relativePath) {
  // Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string, not an
  // error.
  std::ifstream in(FixtureRoot() + relativePath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Members are initialised in declaration order: `fake` is nulled first and then set by
// MakeFreshDoor, and `door` binds to the finished object.
FreshDoor::FreshDoor() : fake(nullptr), doorPtr(MakeFreshDoor(dir, fake)), door(*doorPtr) {
  lintel::Session& session = door.session;
  session.DoorName = "Coinfever!";
  session.DoorVersion = " v2.0";
  session.ProgramId = "CFEVER20";
  session.IdleLimit = 240;
}

void FreshDoor::CopyFixtures(const std::string& fixtureDir) const {
  for (const auto& entry : std::filesystem::directory_iterator(FixtureRoot() + fixtureDir)) {
    if (!entry.is_regular_file()) {
      continue;  // a board's second node keeps its files in a folder of its own
    }
    std::filesystem::copy_file(entry.path(), dir.path() + "/" + entry.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void FreshDoor::Configure(const std::string& dropPath, const std::string& extraTail) {
  dir.Write("node.cfg", dropPath + "\r\nThe Test BBS\r\nSysop\r\nName\r\n");
  fake->fakeProcess().commandTail = extraTail.empty() ? "node.cfg" : "node.cfg " + extraTail;
}

std::string FreshDoor::Read(void (*reader)(lintel::Door&), const std::string& dropPath) {
  door.session.DropFilePath = dropPath;
  door.state.handler = lintel::ErrorHandler::DropFile;
  try {
    reader(door);
  } catch (const lintel::DoorExit& e) {
    // After an exit the handler stays at DropFile; it becomes Framework only when the reader
    // returns.
    return e.how;
  }
  door.state.handler = lintel::ErrorHandler::Framework;
  return "";
}

std::string FreshDoor::Start() {
  try {
    door.StartDoor();
  } catch (const lintel::DoorExit& e) {
    return e.how;
  }
  return "";
}

std::string FreshDoor::ScreenText() {
  std::string out;
  for (int row = 1; row <= lintel::platform::ScreenModel::kRows; ++row) {
    std::string line = screen().Text(row);
    // A blank row finds npos, and npos + 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

std::string V(double value) {
  std::ostringstream ss;
  // Default stream formatting keeps six significant digits: 2.50 gives 2.5 and 1234567 gives
  // 1.23457e+06.
  ss << value;
  return ss.str();
}

void ExpectFields(const std::vector<FieldCheck>& rows) {
  for (const FieldCheck& row : rows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(row.got, row.want);
  }
}

std::vector<std::string> FixtureLines(const std::string& relativePath) {
  const std::string bytes = ReadFixture(relativePath);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    if (nl == std::string::npos) {
      nl = bytes.size();
    }
    std::size_t end = nl;
    if (end > start && bytes[end - 1] == '\r') {
      --end;
    }
    lines.push_back(bytes.substr(start, end - start));
    // After a last line without LF this passes the end and stops the loop; a final LF adds no
    // empty line.
    start = nl + 1;
  }
  return lines;
}

std::string JoinWith(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + end;
  }
  return out;
}

}  // namespace testing_support
