#pragma once

// Drop-file fixtures and a door that has not started yet, for start-up and reader tests.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "door/door.h"
#include "platform/fake/fake_platform.h"
#include "support/test_door.h"

namespace testing_support {

/// The bytes of a file under tests/dropfiles/fixtures.
std::string ReadFixture(const std::string& relativePath);

/// A Door on a FakePlatform in a temporary directory, with only the door identity set, as
/// the game leaves it before StartDoor. The clock stands at 2026-12-23 14:30:00.
struct FreshDoor {
  FreshDoor();
  TempDir dir;
  lintel::platform::fake::FakePlatform* fake;  // owned by door
  std::unique_ptr<lintel::Door> doorPtr;
  lintel::Door& door;
  lintel::Session& s() { return door.session; }
  lintel::platform::ScreenModel& screen() { return fake->screen(); }

  /// Copies every file of a fixture directory (not its folders) into the temporary directory.
  void CopyFixtures(const std::string& fixtureDir) const;
  /// Writes node.cfg naming `dropPath` and gives StartDoor "node.cfg" plus `extraTail`.
  void Configure(const std::string& dropPath, const std::string& extraTail = "");
  /// Runs one reader on `dropPath` with the drop-file handler in force, as StartDoor does, but
  /// nothing after it; returns how the door ended ("" when the reader returned).
  std::string Read(void (*reader)(lintel::Door&), const std::string& dropPath);
  /// Runs StartDoor; returns how the door ended ("" when StartDoor returned).
  std::string Start();
  /// The local screen's rows joined by "\n", trailing blanks removed: for message checks.
  std::string ScreenText();
};

/// One row of a field table: the field's name, its value as text, the value expected.
struct FieldCheck {
  const char* field;
  std::string got;
  std::string want;
};
/// Values as table text.
template <class T>
requires std::is_integral_v<T> std::string V(T value) {
  return std::to_string(value);
}
std::string V(double value);
inline std::string V(const std::string& value) {
  return value;
}
/// Checks every row, each under its field's name.
void ExpectFields(const std::vector<FieldCheck>& rows);

/// A fixture's lines (CR LF or LF) and the same joined with a given line end.
std::vector<std::string> FixtureLines(const std::string& relativePath);
std::string JoinWith(const std::vector<std::string>& lines, const std::string& end);

}  // namespace testing_support
