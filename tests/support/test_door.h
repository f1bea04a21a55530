#pragma once

// A door on the fake platform in a fresh temporary directory, for whole-session tests.

#include <memory>
#include <string>

#include "door/door.h"
#include "platform/fake/fake_platform.h"

namespace testing_support {

/// A temporary directory, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// Writes a file below the directory (bytes as given).
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

/// A Door on a FakePlatform whose files live in a temporary directory. The session starts as
/// a remote ANSI colour caller with the line open, the local display on and the clock at
/// 2026-12-23 12:00:00.
struct TestDoor {
  TestDoor();
  TempDir dir;
  lintel::platform::fake::FakePlatform* fake;  // owned by door
  std::unique_ptr<lintel::Door> doorPtr;
  lintel::Door& door;
  lintel::platform::fake::FakeLine& line() { return fake->fakeLine(); }
  lintel::platform::fake::FakeKeyboard& keys() { return fake->fakeKeyboard(); }
  lintel::platform::fake::FakeClock& clock() { return fake->fakeClock(); }
  lintel::platform::ScreenModel& screen() { return fake->screen(); }
  /// Runs `body`; returns how the door ended ("" when it returned normally).
  template <class F>
  std::string Run(F&& body) {
    try {
      body();
    } catch (const lintel::DoorExit& e) {
      return e.how;
    }
    return "";
  }
};

}  // namespace testing_support
