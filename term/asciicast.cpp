/*
 * Writes and reads asciicast v2 text, which holds one JSON value per line: first a header object,
 * then event arrays of time, code and data. On the writing side, small functions each return a
 * finished line, and text passes through one escaping function so that no raw newline can split a
 * line. On the reading side, Read walks the text line by line, gives each non-blank line to a
 * fresh Parser, and checks the resulting value tree against the shape it expects. A parser works
 * by recursive descent over one shared position, and a failure comes back as an empty optional
 * while the message is kept aside. Reading stops at the first bad line, with the events before it
 * still in the result.
 */
#include "term/asciicast.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "term/cp437.h"

namespace lintel::platform::asciicast {
namespace {

// Fixed notation keeps exponents out of the event times: 1.5 becomes 1.500000. Times closer than a
// microsecond may come out equal, which Read accepts.
std::string Number(double value) {
  // Room for any finite double in fixed notation: 309 integer digits, the point, six decimals.
  char text[std::numeric_limits<double>::max_exponent10 + 16];
  const int n = std::snprintf(text, sizeof text, "%.6f", value);
  // snprintf returns the length it wanted to write, so a result as large as the buffer means
  // truncated text, which is not used.
  return n > 0 && static_cast<std::size_t>(n) < sizeof text
             ? std::string(text, static_cast<std::size_t>(n))
             : "0";
}

// A JSON value, as far as the reader needs one.
struct Value;
using Members = std::map<std::string, Value>;
// Only the field that matches kind carries meaning. For a Bool just the kind is recorded, not
// which of the two literals it was.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  double number = 0;
  std::string text;
  std::vector<Value> array;
  Members object;
};

// A strict JSON parser (RFC 8259): no trailing commas, no comments, no leading zeros, strings
// of valid UTF-8 with the standard escapes only.
class Parser {
 public:
  // The parser keeps a view, so the text must outlive it. One parser serves one document, since
  // position and error are not reset.
  explicit Parser(std::string_view text) : text_(text) {}

  // Parses one value and insists that nothing but whitespace follows it. On failure error gets the
  // message with a column counted in bytes from 1; on success it is left untouched.
  std::optional<Value> Document(std::string& error) {
    std::optional<Value> v = ParseValue(0);
    Space();
    if (v && pos_ != text_.size()) {
      Fail("unexpected text after the value");
      v.reset();
    }
    if (!v) {
      error = error_ + " at column " + std::to_string(errorAt_ + 1);
    }
    return v;
  }

 private:
  void Space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // The first failure wins. Callers further up may report their own while unwinding, and the
  // earlier one is nearer to the cause and has the right position.
  void Fail(std::string what) {
    if (error_.empty()) {
      error_ = std::move(what);
      errorAt_ = pos_;
    }
  }
  // Matches only the word itself: for "nullx" it succeeds and leaves the x, which the caller then
  // rejects as unexpected text or a missing separator.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    Fail("bad literal");
    return false;
  }

  // Chooses the kind from the first character after whitespace; whatever matches no other kind
  // goes to ParseNumber, which rejects it if it is no number.
  std::optional<Value> ParseValue(int depth) {
    // Bounds the recursion, so that a line of many opening brackets cannot exhaust the stack. The
    // outermost value has depth 0 and the deepest one accepted has depth 64.
    if (depth > 64) {
      Fail("nested too deeply");
      return std::nullopt;
    }
    Space();
    if (pos_ >= text_.size()) {
      Fail("a value is missing");
      return std::nullopt;
    }
    Value v;
    const char c = text_[pos_];
    if (c == '{') {
      v.kind = Value::Kind::Object;
      ++pos_;
      Space();
      // The empty object is settled before the loop. Inside the loop a key is required, which is
      // what makes a closing brace after a comma an error.
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        Space();
        if (pos_ >= text_.size() || text_[pos_] != '"') {
          Fail("an object key must be a string");
          return std::nullopt;
        }
        std::optional<std::string> key = ParseString();
        if (!key) {
          return std::nullopt;
        }
        Space();
        if (pos_ >= text_.size() || text_[pos_] != ':') {
          Fail("':' expected");
          return std::nullopt;
        }
        ++pos_;
        std::optional<Value> item = ParseValue(depth + 1);
        if (!item) {
          return std::nullopt;
        }
        // emplace leaves an existing key alone and reports false, so a repeated key is an error
        // instead of one value silently winning.
        if (!v.object.emplace(*key, std::move(*item)).second) {
          Fail("duplicate key \"" + *key + "\"");
          return std::nullopt;
        }
        Space();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == '}') {
          ++pos_;
          return v;
        }
        Fail("',' or '}' expected");
        return std::nullopt;
      }
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      ++pos_;
      Space();
      // As with objects, only an empty array may close here. In "[1,]" the loop asks for another
      // value, finds the bracket and ends in "bad number".
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        std::optional<Value> item = ParseValue(depth + 1);
        if (!item) {
          return std::nullopt;
        }
        v.array.push_back(std::move(*item));
        Space();
        if (pos_ < text_.size() && text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] == ']') {
          ++pos_;
          return v;
        }
        Fail("',' or ']' expected");
        return std::nullopt;
      }
    }
    if (c == '"') {
      std::optional<std::string> s = ParseString();
      if (!s) {
        return std::nullopt;
      }
      v.kind = Value::Kind::String;
      v.text = std::move(*s);
      return v;
    }
    if (c == 't' || c == 'f') {
      v.kind = Value::Kind::Bool;
      return Literal(c == 't' ? "true" : "false") ? std::optional<Value>(v) : std::nullopt;
    }
    if (c == 'n') {
      return Literal("null") ? std::optional<Value>(v) : std::nullopt;
    }
    return ParseNumber();
  }

  // Checks the JSON grammar by hand first, because from_chars alone would accept forms such as 007
  // or "1."; the conversion then runs over exactly the characters checked.
  std::optional<Value> ParseNumber() {
    const std::size_t start = pos_;
    auto digits = [this] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        ++pos_;
      }
      return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') {
      ++pos_;
    }
    // Taken after the minus sign, so that the leading zero test also catches -01, while 0 and -0
    // pass.
    const std::size_t intStart = pos_;
    const std::size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) {
      Fail("bad number");
      return std::nullopt;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) {
        Fail("bad number");
        return std::nullopt;
      }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
        ++pos_;
      }
      if (digits() == 0) {
        Fail("bad number");
        return std::nullopt;
      }
    }
    Value v;
    v.kind = Value::Kind::Number;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, v.number);
    // A number that fits the grammar can still be out of range for a double, such as 1e999, and is
    // refused here.
    if (ec != std::errc() || end != text_.data() + pos_ || !std::isfinite(v.number)) {
      Fail("bad number");
      return std::nullopt;
    }
    return v;
  }

  // Reads exactly four hex digits at the position and moves past them only on success.
  std::optional<unsigned> Hex4() {
    if (pos_ + 4 > text_.size()) {
      Fail("short \\u escape");
      return std::nullopt;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    // from_chars stops at the first character that is no hex digit, so for "12G4" the end pointer
    // falls short and the escape is refused.
    if (ec != std::errc() || end != text_.data() + pos_ + 4) {
      Fail("bad \\u escape");
      return std::nullopt;
    }
    pos_ += 4;
    return value;
  }

  // Expects the position on the opening quote, which both callers have checked. Returns the
  // decoded text as UTF-8, with the position just past the closing quote.
  std::optional<std::string> ParseString() {
    ++pos_;  // the opening quote
    std::string out;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) {
        Fail("a control character inside a string");
        return std::nullopt;
      }
      if (c == '\\') {
        ++pos_;
        if (pos_ >= text_.size()) {
          // A backslash as the last character leaves the loop and is reported as an unterminated
          // string.
          break;
        }
        const char e = text_[pos_++];
        switch (e) {
          case '"':
          case '\\':
          case '/':
            out += e;
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            std::optional<unsigned> u = Hex4();
            if (!u) {
              return std::nullopt;
            }
            char32_t cp = *u;
            // Characters past U+FFFF are escaped as two halves, a high surrogate followed at once
            // by a low one. Either half alone has no UTF-8 form and is refused.
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (text_.substr(pos_, 2) != "\\u") {
                Fail("a lone surrogate");
                return std::nullopt;
              }
              pos_ += 2;
              std::optional<unsigned> low = Hex4();
              // When Hex4 itself failed, its message is already stored and this one is ignored.
              if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                Fail("a lone surrogate");
                return std::nullopt;
              }
              // Each half gives ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              Fail("a lone surrogate");
              return std::nullopt;
            }
            AppendUtf8(out, cp);
            break;
          }
          default:
            Fail("bad escape");
            return std::nullopt;
        }
        continue;
      }
      // A UTF-8 sequence, checked whole.
      const std::size_t len = c < 0x80 ? 1 : SequenceLength(c);
      // The length test must come before ValidSequence: substr shortens at the end of the text,
      // and a cut three-byte sequence would otherwise pass as a two-byte one.
      if (len == 0 || pos_ + len > text_.size() || !ValidSequence(text_.substr(pos_, len))) {
        Fail("invalid UTF-8");
        return std::nullopt;
      }
      out.append(text_.substr(pos_, len));
      pos_ += len;
    }
    Fail("unterminated string");
    return std::nullopt;
  }

  // The length a lead byte promises, or 0 for a byte that cannot start a sequence: continuation
  // bytes, C0 and C1 (overlong forms only) and F5 upwards (past U+10FFFF).
  static std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
      return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
      return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      return 4;
    }
    return 0;
  }

  // Expects a view of the length SequenceLength gave. The second byte needs extra limits after
  // four leads: E0 80 80 is overlong, and ED A0 80 would be the surrogate D800.
  static bool ValidSequence(std::string_view s) {
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    for (std::size_t i = 1; i < s.size(); ++i) {
      if ((b(i) & 0xC0) != 0x80) {
        return false;
      }
    }
    if (s.size() == 3) {
      if ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) >= 0xA0)) {
        return false;  // overlong, or a surrogate
      }
    }
    if (s.size() == 4) {
      if ((b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) >= 0x90)) {
        return false;  // overlong, or past U+10FFFF
      }
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t errorAt_ = 0;
};

// Gives nothing for a missing key, another kind, a fraction or a value outside 1 to 10000. The
// range is checked before the cast, so the value fits an int; 8e1 counts as 80.
std::optional<int> PositiveInt(const Members& o, const std::string& key) {
  auto it = o.find(key);
  if (it == o.end() || it->second.kind != Value::Kind::Number) {
    return std::nullopt;
  }
  const double v = it->second.number;
  if (v < 1 || v > 10000 || v != std::floor(v)) {
    return std::nullopt;
  }
  return static_cast<int>(v);
}

}  // namespace

// Quotes text for JSON. Bytes from 0x80 up pass unchanged, so the text must already be valid UTF-8
// for Parser to accept the result.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string Header(int width, int height, long long unixTime, std::string_view title) {
  return "{\"version\": 2, \"width\": " + std::to_string(width) +
         ", \"height\": " + std::to_string(height) +
         ", \"timestamp\": " + std::to_string(unixTime) + ", \"title\": " + JsonString(title) +
         "}\n";
}

std::string OutputEvent(double seconds, std::string_view text) {
  return "[" + Number(seconds) + ", \"o\", " + JsonString(text) + "]\n";
}

// Tells how many leading bytes can be written now without splitting a character; the rest is the
// start of a sequence that later bytes may finish. It looks only at the tail and does not validate
// what comes before.
std::size_t CompleteUtf8Prefix(std::string_view bytes) {
  // Look back at most three bytes for the lead byte of an unfinished sequence.
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) {
      continue;  // a continuation byte: keep looking for its lead
    }
    std::size_t need = 1;
    if ((c & 0xE0) == 0xC0) {
      need = 2;
    } else if ((c & 0xF0) == 0xE0) {
      need = 3;
    } else if ((c & 0xF8) == 0xF0) {
      need = 4;
    }
    // For "ab" followed by E2 94, the lead is found at back 2 but needs 3 bytes, so the prefix is
    // 2. With the third byte present, need equals back and all 5 bytes count.
    return need > back ? n - back : n;
  }
  // Reached for empty input, or when the last bytes looked at are all continuations. Three of them
  // either complete a four-byte sequence or belong to none, so nothing is held back.
  return n;
}

// Returns what it could read along with any error; an error names the line, counted from 1 with
// blank lines included.
ReadResult Read(std::string_view text) {
  ReadResult result;
  std::size_t lineNo = 0;
  bool haveHeader = false;
  double last = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    // Set before parsing so that each error return below carries it. It holds only for a last line
    // without a newline after the header, the mark of a recording that stopped in mid-write.
    result.cut = haveHeader && nl == std::string_view::npos;  // what an error here would mean
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
      continue;
    }
    std::string error;
    std::optional<Value> v = Parser(line).Document(error);
    if (!v) {
      result.error = where + error;
      return result;
    }
    if (!haveHeader) {
      if (v->kind != Value::Kind::Object) {
        result.error = where + "the header must be a JSON object";
        return result;
      }
      auto version = v->object.find("version");
      if (version == v->object.end() || version->second.kind != Value::Kind::Number ||
          version->second.number != 2) {
        result.error = where + "\"version\" must be 2";
        return result;
      }
      std::optional<int> w = PositiveInt(v->object, "width");
      std::optional<int> h = PositiveInt(v->object, "height");
      if (!w || !h) {
        result.error = where + "\"width\" and \"height\" must be positive whole numbers";
        return result;
      }
      result.recording.width = *w;
      result.recording.height = *h;
      haveHeader = true;
      continue;
    }
    if (v->kind != Value::Kind::Array || v->array.size() != 3 ||
        v->array[0].kind != Value::Kind::Number || v->array[1].kind != Value::Kind::String ||
        v->array[2].kind != Value::Kind::String) {
      result.error = where + "an event must be [time, code, data]";
      return result;
    }
    const double t = v->array[0].number;
    // Equal times are allowed, since several events may share one moment; only a step backwards is
    // refused.
    if (t < 0 || t < last) {
      result.error = where + "event time goes back";
      return result;
    }
    const std::string& code = v->array[1].text;
    if (code != "o" && code != "i" && code != "m" && code != "r") {
      result.error = where + "unknown event code \"" + code + "\"";
      return result;
    }
    last = t;
    result.recording.events.push_back({t, code, std::move(v->array[2].text)});
  }
  if (!haveHeader) {
    result.error = "no header: not an asciicast v2 recording";
  }
  // A last line without a newline that still parsed is a whole event, so the recording does not
  // count as cut.
  if (result.error.empty()) {
    result.cut = false;
  }
  return result;
}

}  // namespace lintel::platform::asciicast
