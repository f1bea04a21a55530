#pragma once

// The game's text forms of numbers, dates and times.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace coinfever {

/// Number text: a blank before a value that is not negative, "-" before a negative one, no
/// trailing blank; 1500 -> " 1500", -20 -> "-20".
std::string NumberText(std::int64_t value);
inline std::string NumberText(std::int32_t value) {
  return NumberText(static_cast<std::int64_t>(value));
}
/// The same for a single-precision value: whole values without a decimal point, others in the
/// shortest form that reads back, without a leading zero (2.5 -> " 2.5", 0.5 -> " .5").
std::string NumberText(float value);

/// The log's print form of a number: number text followed by one blank (12 -> " 12 ").
std::string PrintNumber(std::int64_t value);
inline std::string PrintNumber(std::int32_t value) {
  return PrintNumber(static_cast<std::int64_t>(value));
}

/// The write form of a number: decimal without blanks (-20 -> "-20").
std::string WriteNumber(std::int64_t value);
inline std::string WriteNumber(std::int32_t value) {
  return WriteNumber(static_cast<std::int64_t>(value));
}
/// Whole values as plain digits (every float of 2^24 or more is whole, so large scores read
/// back exactly); others in the shortest form that reads back.
std::string WriteNumber(float value);

/// The system date as MM-DD-YYYY.
std::string DateText(const lintel::platform::LocalTime& when);
/// The system time as HH:MM:SS.
std::string TimeText(const lintel::platform::LocalTime& when);

}  // namespace coinfever
