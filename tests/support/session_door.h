#pragma once

// A TestDoor whose session is set up as start-up leaves a remote caller: serial port 1, the
// clock's minute as the start and login minute, an hour at entry. It ends through a drop-file
// format that writes nothing back, so endings need no drop file on disk.

#include <string>

#include "support/test_door.h"

namespace testing_support {

struct SessionDoor : TestDoor {
  SessionDoor() {
    lintel::Session& s = door.session;
    s.ComPort = 1;
    s.DropFormat = lintel::DropFormat::Door32Sys;
    s.StartMinute = 720;
    s.LoginMinute = 720;
    s.MinutesAtEntry = 60;
  }
  /// Everything sent to the caller so far contains `text`.
  bool Sent(const std::string& text) { return line().sent().find(text) != std::string::npos; }
  double SecondsSinceMidnight() { return door.Now().secondsSinceMidnight; }
};

/// Every cell of the local screen, character and attribute, for before-and-after comparisons.
inline std::string Snapshot(const lintel::platform::ScreenModel& screen) {
  std::string cells;
  for (int r = 1; r <= lintel::platform::ScreenModel::kRows; ++r) {
    for (int c = 1; c <= lintel::platform::ScreenModel::kCols; ++c) {
      cells += static_cast<char>(screen.at(r, c).ch);
      cells += static_cast<char>(screen.at(r, c).attr);
    }
  }
  return cells;
}

}  // namespace testing_support
