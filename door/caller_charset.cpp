// Which character set the caller's terminal takes, asked of the terminal itself: the bytes of
// one two-byte UTF-8 character are printed and the cursor position asked for. A UTF-8 terminal
// has moved one column, a CP437 terminal two (it shows the bytes as two glyphs).

#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"

namespace lintel {

namespace {

// How long the terminal has to answer; a terminal that never answers costs this once.
constexpr double kAnswerSeconds = 1.0;
// From column 1: the character e-acute, then the cursor-position request.
constexpr std::string_view kProbe = "\r\xC3\xA9\x1b[6n";
// Blanks over what the probe left, on a terminal with or without ANSI ("\xC3\xA9[6n" at most).
constexpr std::string_view kWipe = "\r      \r";
// Where a UTF-8 terminal's cursor stands after the probe.
constexpr int kUtf8Column = 2;

// Picks the column out of a cursor-position report, ESC [ row ; column R, among other bytes.
class ReportReader {
 public:
  std::optional<int> Byte(std::uint8_t b) {
    if (b == 27) {
      text_ = "\x1b";
      return std::nullopt;
    }
    if (text_.empty()) {
      return std::nullopt;
    }
    text_ += static_cast<char>(b);
    if (text_.size() > kLongest) {
      text_.clear();
      return std::nullopt;
    }
    if (b != 'R') {
      return std::nullopt;
    }
    const std::string report = std::move(text_);
    text_.clear();
    return Column(report);
  }

 private:
  static constexpr std::size_t kLongest = 16;

  static std::optional<int> Column(const std::string& report) {
    // "\x1b[" row ";" column "R"; a row or column past any screen is no answer.
    const std::size_t semicolon = report.find(';');
    if (report.size() < 6 || report[1] != '[' || semicolon == std::string::npos ||
        !Position(std::string_view(report).substr(2, semicolon - 2))) {
      return std::nullopt;
    }
    return Position(std::string_view(report).substr(semicolon + 1, report.size() - semicolon - 2));
  }

  // A row or column: 1 to 9999 in decimal digits.
  static std::optional<int> Position(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) {
      return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    }
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
  }

  std::string text_;
};

}  // namespace

void Door::ChooseCharset() {
  platform::Line& line = platform().line();
  if (!state.portOpen || line.charset() != platform::Charset::Auto) {
    return;
  }
  ComFlushInput();
  ComSendString(kProbe);

  platform::Clock& clock = platform().clock();
  const double deadline = clock.Monotonic() + kAnswerSeconds;
  ReportReader reader;
  std::optional<int> column;
  while (!column) {
    while (!column && ComDataWaiting() != 0) {
      column = reader.Byte(static_cast<std::uint8_t>(ComReadByte()));
    }
    // Events are served meanwhile; local keys wait for the input that follows.
    Pump();
    const double now = clock.Monotonic();
    if (column || now >= deadline || ComCarrierLost() != 0) {
      break;
    }
    BlockFor(deadline - now, platform::WakeOn::KeysAndLine);
  }
  line.SetCharset(column == kUtf8Column ? platform::Charset::Utf8 : platform::Charset::Cp437);
  ComSendString(kWipe);
}

}  // namespace lintel
