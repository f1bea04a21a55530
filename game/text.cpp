#include "game/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace coinfever {

namespace {

// Shortest form of a float that reads back, without the zero before a decimal point.
std::string ShortestFloat(float value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e18F) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.rfind("0.", 0) == 0) {
    s.erase(0, 1);
  } else if (s.rfind("-0.", 0) == 0) {
    s.erase(1, 1);
  }
  return s;
}

}  // namespace

std::string NumberText(std::int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string NumberText(float value) {
  std::string s = ShortestFloat(value);
  return !s.empty() && s[0] == '-' ? s : " " + s;
}

std::string PrintNumber(std::int64_t value) {
  return NumberText(value) + " ";
}

std::string WriteNumber(std::int64_t value) {
  return std::to_string(value);
}

std::string WriteNumber(float value) {
  return ShortestFloat(value);
}

std::string DateText(const lintel::platform::LocalTime& when) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", when.month, when.day, when.year);
  return buf;
}

std::string TimeText(const lintel::platform::LocalTime& when) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return buf;
}

}  // namespace coinfever
