/*
 * Turns the text lines and fixed-offset binary records of drop files into session fields, and
 * stops the door when they cannot be used. Text readers get their lines from ReadLines, whose
 * minimum count lets them index that far without another check, and pass each one to a conversion
 * that either raises an error or clamps. Out-of-range messages quote door.state.dropFileLine,
 * which NumberedLines sets as a line is taken, so a line has to be fetched right before it is
 * converted. The record helpers all go through Byte, so a short record reads as zeros instead of
 * past its end.
 */
#include "dropfiles/getsys_common.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "dropfiles/numbers.h"
#include "platform/descriptor.h"
#include "term/cp437.h"

namespace lintel::getsys {

// The initialiser saves the old handler before the body replaces it, so nested scopes unwind in
// the right order.
DropFileHandlerScope::DropFileHandlerScope(Door& door) : door_(door), saved_(door.state.handler) {
  door_.state.handler = ErrorHandler::DropFile;
}

DropFileHandlerScope::~DropFileHandlerScope() {
  door_.state.handler = saved_;
}

std::int64_t FileLength(Door& door, std::string_view path) {
  // A missing file is error 53; a directory, a FIFO or a device is refused, named.
  return door.Check(door.files().Length(path));
}

void EndAfterReadError(Door& door, std::string_view message, int pauseSeconds, MessageColor color) {
  door.LocalBeep();
  if (color == MessageColor::LightRed) {
    door.local().SetColor(12, 0);
  }
  door.LocalPrintLine(message);
  door.PauseSeconds(pauseSeconds);
  door.files().CloseAll();
  door.Exit("error reading drop file");
}

void RaiseMissingLine(Door& door, std::string_view path, std::size_t line, std::size_t required) {
  std::string name(
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  // The detail has to be stored first, because RaiseError does not come back.
  door.state.failureDetail = "drop file " + platform::FromWorkingDir(door.files().Resolve(path)) +
                             ": line " + std::to_string(line) + " is missing: " + Upper(name) +
                             " needs " + std::to_string(required) + " lines";
  door.RaiseError(platform::err::kInputPastEnd);
}

std::vector<std::string> ReadLines(Door& door, std::string_view path, std::size_t required) {
  std::vector<std::string> lines = door.Check(door.files().ReadLines(path));
  if (lines.size() < required) {
    RaiseMissingLine(door, path, lines.size() + 1, required);
  }
  return lines;
}

namespace {

// A drop-file number outside its field: the value and the field's range are named.
template <class T>
T InRange(Door& door, std::string_view text, platform::Result<T> value, const char* range) {
  // Filled in before Check raises the error. The quoted text is cut to 40 characters, so a damaged
  // file cannot flood the message.
  if (!value) {
    door.state.failureDetail =
        "drop file " + platform::FromWorkingDir(door.files().Resolve(door.session.DropFilePath)) +
        ": line " + std::to_string(door.state.dropFileLine) + ": \"" +
        platform::ControlsReplaced(Trim(text).substr(0, 40)) + "\" is out of range: " + range +
        " expected";
  }
  return door.Check(std::move(value));
}

}  // namespace

std::int16_t Int16(Door& door, std::string_view text) {
  return InRange(door, text, ToInt16(TextToNumber(text)), "a number from -32768 to 32767");
}

std::int32_t Int32(Door& door, std::string_view text) {
  return InRange(door, text, ToInt32(TextToNumber(text)),
                 "a number from -2147483648 to 2147483647");
}

namespace {

template <class T>
T Clamped(double value) {
  const double r = std::nearbyint(value);
  // NaN compares false with both limits and would reach the cast, which is undefined for it.
  if (std::isnan(r)) {
    return 0;
  }
  // Both limits are tested before the cast because converting a double outside T's range is
  // undefined. As a 16-bit count, 40000 becomes 32767.
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(r);
}

}  // namespace

std::int32_t Count(std::string_view text) {
  return Clamped<std::int32_t>(TextToNumber(text));
}

std::int16_t SmallCount(std::string_view text) {
  return Clamped<std::int16_t>(TextToNumber(text));
}

std::int16_t MinutesFromSeconds(Door& door, std::string_view text) {
  const double seconds = std::nearbyint(TextToNumber(text));
  // The range applies to minutes, not seconds: 40000 seconds gives 666 and fits.
  return door.Check(ToInt16(std::trunc(seconds / 60)));
}

std::int32_t WideMinutesFromSeconds(Door& door, std::string_view text) {
  const double seconds = std::nearbyint(TextToNumber(text));
  return door.Check(ToInt32(std::trunc(seconds / 60)));
}

std::int16_t MinuteOfDayFromText(Door& door, std::string_view hhmm) {
  // The separator is never looked at, so "09:45" and "0945" both give 9 * 60 + 45 = 585.
  const std::string_view hours = hhmm.substr(0, 2);
  const std::string_view minutes = hhmm.size() >= 2 ? hhmm.substr(hhmm.size() - 2) : hhmm;
  return door.Check(ToInt16(TextToNumber(hours) * 60 + TextToNumber(minutes)));
}

std::string ClockText(const platform::LocalTime& t) {
  // The remainders hold each field to three characters even when negative, so two fields, the
  // colon and the NUL fit in 8 bytes.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour % 100, t.minute % 100);
  return buf;
}

std::int16_t MinuteOfDay(const platform::LocalTime& t) {
  return static_cast<std::int16_t>(t.hour * 60 + t.minute);
}

std::string ShortDate(const platform::LocalTime& t) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", t.month % 100, t.day % 100, t.year % 100);
  return buf;
}

std::string FirstWord(std::string_view name) {
  const std::size_t blank = name.find(' ');
  // A leading blank would give an empty word, so the name should arrive trimmed.
  return std::string(blank == std::string_view::npos ? name : name.substr(0, blank));
}

std::uint8_t Byte(std::string_view record, std::size_t offset) {
  // The unsigned cast keeps a byte such as 0xFF at 255 where a signed char would widen to -1.
  return offset < record.size() ? static_cast<std::uint8_t>(record[offset]) : 0;
}

std::int16_t Word(std::string_view record, std::size_t offset) {
  // Low byte first: 0x40 then 0x9C is 0x9C40, returned as -25536.
  const auto v = static_cast<std::uint16_t>(Byte(record, offset) | Byte(record, offset + 1) << 8);
  return static_cast<std::int16_t>(v);
}

std::int32_t CountWord(std::string_view record, std::size_t offset) {
  // The cast to 16 unsigned bits must precede the widening, which would otherwise carry the sign
  // along: -25536 becomes 40000 again.
  return static_cast<std::uint16_t>(Word(record, offset));
}

std::int32_t Dword(std::string_view record, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    // Widened to unsigned before the shift, so a high top byte does not shift into the sign bit of
    // an int.
    v |= static_cast<std::uint32_t>(Byte(record, offset + k)) << (8 * k);
  }
  return static_cast<std::int32_t>(v);
}

std::string Chars(std::string_view record, std::size_t offset, std::size_t width) {
  std::string out(width, '\0');
  for (std::size_t k = 0; k < width; ++k) {
    out[k] = static_cast<char>(Byte(record, offset + k));
  }
  return out;
}

std::string Text(std::string_view record, std::size_t offset, std::size_t width) {
  return Trim(Chars(record, offset, width));
}

std::string CText(std::string_view record, std::size_t offset, std::size_t width) {
  std::string raw = Chars(record, offset, width);
  for (char& c : raw) {
    if (c == '\0') {
      c = ' ';
    }
  }
  return Trim(raw);
}

std::int16_t Flag2(std::string_view record, std::size_t offset) {
  return Flag(Chars(record, offset, 2) == "-1");
}

std::string ReplaceEnd(std::string_view path, std::size_t count, std::string_view ending) {
  // The test keeps the unsigned subtraction from wrapping on a short path. With count 3 and "DAT",
  // "PCBOARD.SYS" becomes "PCBOARD.DAT".
  const std::size_t keep = path.size() > count ? path.size() - count : 0;
  return std::string(path.substr(0, keep)) + std::string(ending);
}

StreamLine ParseStreamPort(std::string_view portLine) {
  const std::string port = Upper(portLine);
  if (port == "COM0:STDIO") {
    return {StreamKind::Stdio, -1};
  }
  constexpr std::string_view kSocket = "COM0:SOCKET";
  if (port.rfind(kSocket, 0) != 0) {
    // Kind None tells the caller that this is no stream, leaving it to read the line as an
    // ordinary port.
    return {};
  }
  // A socket line without a usable number ("-1", an unfilled template) still names a caller
  // on a socket: it must stop the door, not turn into a local session nobody watches.
  const std::string_view digits = std::string_view(port).substr(kSocket.size());
  // Nine digits at most, so the sum below stays within an int: 999999999 still fits.
  if (digits.empty() || digits.size() > 9) {
    return {StreamKind::Socket, -1};
  }
  int fd = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return {StreamKind::Socket, -1};
    }
    fd = fd * 10 + (c - '0');
  }
  return {StreamKind::Socket, fd};
}

bool StreamGiven(Door& door) {
  return door.platform().process().Launch().stream != platform::LaunchSettings::Stream::None;
}

void UseStream(Door& door, const StreamLine& stream, std::string_view where) {
  Session& s = door.session;
  if (StreamGiven(door)) {
    return;  // the stream on the command line is the caller's; start-up puts it in place
  }
  // Tested before the session is touched, so a refused socket leaves Stream and StreamFd as they
  // were.
  if (stream.kind == StreamKind::Socket && !platform::IsOpenSocket(stream.fd)) {
    const std::string what =
        "No caller on socket " + std::to_string(stream.fd) + " named in " + std::string(where);
    door.LocalBeep();
    door.LocalPrintLine(what);
    door.state.failureDetail =
        "socket " + std::to_string(stream.fd) + " named in " + std::string(where) +
        " is not an open socket: start the door with --stdio, --socket FD or --connect "
        "HOST:PORT for the stream the board gives it";
    door.RaiseError(platform::err::kDeviceUnavailable);
  }
  s.Stream = stream.kind;
  s.StreamFd = stream.kind == StreamKind::Socket ? stream.fd : -1;
}

}  // namespace lintel::getsys
