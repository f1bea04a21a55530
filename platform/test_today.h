#pragma once

// COINFEVER_TODAY=YYYY-MM-DD sets the date the programs take for today, for tests that play
// several days in a row; the time of day stays the clock's. Unset or not such a date, it is
// ignored.

#include <cstdlib>
#include <string_view>

namespace lintel::platform {

struct DateOverride {
  int year = 0;
  int month = 0;
  int day = 0;
};

/// The date COINFEVER_TODAY gives, or false.
inline bool TodayFromEnvironment(DateOverride& out) {
  const char* value = std::getenv("COINFEVER_TODAY");
  if (value == nullptr) {
    return false;
  }
  const std::string_view text(value);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return false;
  }
  auto digits = [&](std::size_t at, std::size_t len, int& v) {
    v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return false;
      }
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  DateOverride d;
  if (!digits(0, 4, d.year) || !digits(5, 2, d.month) || !digits(8, 2, d.day) || d.month < 1 ||
      d.month > 12 || d.day < 1 || d.day > 31) {
    return false;
  }
  out = d;
  return true;
}

}  // namespace lintel::platform
