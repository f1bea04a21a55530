/*
 * Builds the game's number, date and time strings; PrintNumber extends the NumberText form, while
 * WriteNumber leaves out the sign column.
 */
#include "game/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "dropfiles/numbers.h"

namespace coinfever {

std::string NumberText(std::int64_t value) {
  return lintel::NumberToText(value);
}

std::string NumberText(float value) {
  std::string s = lintel::TrimmedNumber(value);
  // The sign is read from the finished text, not from the value, so the blank follows what
  // TrimmedNumber produced.
  return !s.empty() && s[0] == '-' ? s : " " + s;
}

std::string PrintNumber(std::int64_t value) {
  return NumberText(value) + " ";
}

std::string WriteNumber(std::int64_t value) {
  return std::to_string(value);
}

std::string WriteNumber(float value) {
  return lintel::TrimmedNumber(value);
}

std::string DateText(const lintel::platform::LocalTime& when) {
  char buf[32];
  // The widths are minimums filled with zeros: month 3 and day 7 give "03-07-".
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", when.month, when.day, when.year);
  return buf;
}

std::string TimeText(const lintel::platform::LocalTime& when) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return buf;
}

}  // namespace coinfever
