#include "dropfiles/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lintel {

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    number.push_back(text[i++]);
  }
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number.push_back(text[i++]);
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number.push_back(text[i++]);
      digits = true;
    }
  }
  if (!digits) {
    return 0;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponent.push_back(text[j++]);
    }
    bool expDigits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      exponent.push_back(text[j++]);
      expDigits = true;
    }
    if (expDigits) {
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

namespace {

template <class T>
platform::Result<T> RoundInto(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
        r <= static_cast<double>(std::numeric_limits<T>::max()))) {
    return platform::Error{platform::err::kOverflow};
  }
  return static_cast<T>(r);
}

}  // namespace

platform::Result<std::int16_t> ToInt16(double value) {
  return RoundInto<std::int16_t>(value);
}
platform::Result<std::int32_t> ToInt32(double value) {
  return RoundInto<std::int32_t>(value);
}

std::string NumberToText(std::int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string TrimmedNumber(std::int64_t value) {
  return std::to_string(value);
}

namespace {

// The shortest form that reads back into the same type; ".5" is as good as "0.5" and shorter.
template <class Real>
std::string Shortest(Real value) {
  if (std::isfinite(value) && value == std::floor(value)) {
    if (std::fabs(value) < Real(1e18)) {
      return std::to_string(static_cast<std::int64_t>(value));
    }
    // Too large for an integer type, yet still written out in full, without an exponent.
    char whole[320];
    auto [end, ec] = std::to_chars(whole, whole + sizeof whole, value, std::chars_format::fixed);
    return std::string(whole, ec == std::errc() ? end : whole);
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

std::string TrimmedNumber(double value) {
  return Shortest(value);
}
std::string TrimmedNumber(float value) {
  if (!std::isfinite(value) || value == std::floor(value)) {
    return Shortest(value);
  }
  // A single shows at most 7 significant digits, so 2.3 - 2 reads ".3", not ".29999995".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
  std::string s(buf);
  if (s.rfind("0.", 0) == 0) {
    s.erase(0, 1);
  } else if (s.rfind("-0.", 0) == 0) {
    s.erase(1, 1);
  }
  return s;
}

std::string NumberToText(double value) {
  std::string s = TrimmedNumber(value);
  return s[0] == '-' ? s : " " + s;
}

std::string Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') {
    ++b;
  }
  while (e > b && text[e - 1] == ' ') {
    --e;
  }
  return std::string(text.substr(b, e - b));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return out;
}

}  // namespace lintel
