#include "dropfiles/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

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

// A decimal significand and its exponent: value = d.ddd × 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// `value` (finite, above 0) to `precision` significant digits, correctly rounded.
Decimal Rounded(double value, int precision) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
  Decimal d;
  const char* e = std::strchr(text, 'e');
  for (const char* c = text; c < e; ++c) {
    if (*c != '.') {
      d.digits += *c;
    }
  }
  const char* exponent = e[1] == '+' ? e + 2 : e + 1;
  std::from_chars(exponent, text + std::strlen(text), d.exponent);
  return d;
}

// The decimal one unit in the last digit above or below `d`, as many digits long.
Decimal Step(Decimal d, int by) {
  std::string& s = d.digits;
  std::size_t i = s.size();
  if (by > 0) {
    while (i > 0 && s[i - 1] == '9') {
      s[--i] = '0';
    }
    if (i == 0) {
      s.insert(s.begin(), '1');
      s.pop_back();
      ++d.exponent;
    } else {
      ++s[i - 1];
    }
  } else {
    while (i > 0 && s[i - 1] == '0') {
      s[--i] = '9';
    }
    --s[i - 1];  // the leading digit is never 0, so the borrow ends at it at the latest
    if (s[0] == '0') {
      s.erase(s.begin());
      s.push_back('9');
      --d.exponent;
    }
  }
  return d;
}

double ReadBack(const Decimal& d) {
  const std::string text =
      d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
  return std::strtod(text.c_str(), nullptr);
}

// The fewest significant digits that read back as `value` (finite, above 0); of several such,
// the nearest. Below a power of two the values lie twice as close, so the nearest decimal of
// a length can miss where its neighbour above still reads back.
Decimal ShortestDigits(double value) {
  for (int precision = 1;; ++precision) {
    const Decimal nearest = Rounded(value, precision);
    if (precision >= 17 || ReadBack(nearest) == value) {
      return nearest;
    }
    for (int by : {1, -1}) {
      if (const Decimal next = Step(nearest, by); ReadBack(next) == value) {
        return next;
      }
    }
  }
}

// As printf writes a value by %f or %e, whichever is shorter with the fewest digits that read
// back (%f when both are as long); ".5" is as good as "0.5" and shorter.
std::string ShortestText(double value) {
  if (std::isnan(value)) {
    return std::signbit(value) ? "-nan" : "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) {
    return sign + "0";
  }
  const Decimal d = ShortestDigits(std::fabs(value));
  const int n = static_cast<int>(d.digits.size());
  std::string scientific = d.digits.substr(0, 1);
  if (n > 1) {
    scientific += "." + d.digits.substr(1);
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                std::abs(d.exponent));
  scientific += exponent;
  std::string fixed;
  if (d.exponent >= n - 1) {
    fixed = d.digits + std::string(static_cast<std::size_t>(d.exponent - n + 1), '0');
  } else if (d.exponent >= 0) {
    fixed = d.digits.substr(0, static_cast<std::size_t>(d.exponent) + 1) + "." +
            d.digits.substr(static_cast<std::size_t>(d.exponent) + 1);
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  }
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

// The shortest form that reads back; ".5" is as good as "0.5" and shorter.
std::string Shortest(double value) {
  if (std::isfinite(value) && value == std::floor(value)) {
    if (std::fabs(value) < 1e18) {
      return std::to_string(static_cast<std::int64_t>(value));
    }
    // Too large for an integer type, yet still written out in full, without an exponent: the
    // exact value, which printf gives.
    char whole[320];
    std::snprintf(whole, sizeof whole, "%.0f", value);
    return whole;
  }
  std::string s = ShortestText(value);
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
    return Shortest(static_cast<double>(value));  // whole or not finite: the double's form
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
