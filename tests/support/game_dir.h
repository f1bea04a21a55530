#pragma once

// A game directory as `extra init` makes it, for tests that run the real programs on it.

#include <gtest/gtest.h>

#include <string>

#include "companion/init.h"
#include "game/records.h"
#include "platform/files.h"

namespace testing_support {

/// Whether the day's maintenance is still to run when the first caller comes.
enum class Maintenance { Due, Done };

/// Runs `extra init` on `dir` with the shipped display files; with Maintenance::Done no caller
/// stops for the maintenance screen.
inline void InitRealGameDir(const std::string& dir, Maintenance maintenance) {
  lintel::platform::Files files(dir);
  lintel::platform::LocalTime installed;
  installed.year = 2026;
  ASSERT_TRUE(coinfever::companion::InitGameDir(files, std::string(COINFEVER_SOURCE_DIR) + "/data",
                                                30, installed)
                  .ok());
  if (maintenance == Maintenance::Done) {
    // A date after any today.
    ASSERT_TRUE(coinfever::SaveMaintDate(files, "12-31-2099").ok());
  }
}

}  // namespace testing_support
