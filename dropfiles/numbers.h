#pragma once

// How drop-file text becomes numbers and how writers print numbers.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_code.h"

namespace lintel {

/// Reads a leading number: blanks skipped, then an optional sign, digits, a decimal point with
/// digits and an exponent (E or D); reading stops at the first character that cannot continue
/// it. No leading number gives 0.
double TextToNumber(std::string_view text);

/// Rounds to the nearest integer, halves to the even neighbour; a result outside the field's
/// range is the overflow error.
platform::Result<std::int16_t> ToInt16(double value);
platform::Result<std::int32_t> ToInt32(double value);

/// An integer in decimal, "-" before a negative value and a blank before any other.
std::string NumberToText(std::int64_t value);
/// A whole value like an integer; any other in the shortest decimal form that reads back.
std::string NumberToText(double value);
/// The same without the leading blank.
std::string TrimmedNumber(std::int64_t value);
std::string TrimmedNumber(double value);
/// A single-precision value as a single is shown: whole values as integers, others with at
/// most 7 significant digits.
std::string TrimmedNumber(float value);

/// Leading and trailing blanks removed.
std::string Trim(std::string_view text);
/// ASCII letters upper-cased.
std::string Upper(std::string_view text);

}  // namespace lintel
