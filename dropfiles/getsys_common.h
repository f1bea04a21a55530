#pragma once

// Pieces every drop-file reader uses: the drop-file error handler's scope, line and record
// access with the door's error codes, the text-to-number conversions into fields, and the
// binary field encodings of the PCBoard family.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

namespace lintel::getsys {

/// Puts the drop-file error handler in force for a reader's duration and restores the one
/// before it, also when the reader leaves through an exception.
class DropFileHandlerScope {
 public:
  explicit DropFileHandlerScope(Door& door);
  ~DropFileHandlerScope();
  DropFileHandlerScope(const DropFileHandlerScope&) = delete;
  DropFileHandlerScope& operator=(const DropFileHandlerScope&) = delete;

 private:
  Door& door_;
  ErrorHandler saved_;
};

/// The colour of an "Error reading" message.
enum class MessageColor { AsIs, LightRed };

/// The length of a drop file; a missing one goes to the error handler (53).
std::int64_t FileLength(Door& door, std::string_view path);

/// Ends the door after a drop file too short to be read: bell, `message` on the local screen,
/// a pause, all files closed. Nothing is written back.
[[noreturn]] void EndAfterReadError(Door& door, std::string_view message, int pauseSeconds,
                                    MessageColor color);

/// The input-past-end error (62) for a drop file that ends before `line`, naming the file, the
/// line and the `required` count.
[[noreturn]] void RaiseMissingLine(Door& door, std::string_view path, std::size_t line,
                                   std::size_t required);

/// The text lines of a drop file; fewer than `required` is the input-past-end error (62).
std::vector<std::string> ReadLines(Door& door, std::string_view path, std::size_t required);

/// The text-to-number rule into a field the door computes with: out of range is the overflow
/// error (6).
/// A drop file's lines by number, the first 1. The line taken last is kept, so that a number
/// on it that is out of range (Int16, Int32) is named with its line.
struct NumberedLines {
  Door& door;
  const std::vector<std::string>& lines;
  const std::string& operator()(int n) const {
    door.state.dropFileLine = n;
    return lines[static_cast<std::size_t>(n - 1)];
  }
};

std::int16_t Int16(Door& door, std::string_view text);
std::int32_t Int32(Door& door, std::string_view text);
/// The same for a count the door only shows or hands back: held as wide as the field allows
/// and never an error (a value beyond it is clamped).
std::int32_t Count(std::string_view text);
std::int16_t SmallCount(std::string_view text);
/// Whole seconds (rounded), then whole minutes (remainder dropped), into a minutes field.
std::int16_t MinutesFromSeconds(Door& door, std::string_view text);
/// The same into a field held 32 bits wide.
std::int32_t WideMinutesFromSeconds(Door& door, std::string_view text);

/// "HH" then "MM": the first two and the last two characters of a time text as minute of day.
std::int16_t MinuteOfDayFromText(Door& door, std::string_view hhmm);

/// -1 for true, 0 for false: the session record's encoding.
inline std::int16_t Flag(bool value) {
  return value ? -1 : 0;
}

/// The time of day as two-digit hours ":" two-digit minutes.
std::string ClockText(const platform::LocalTime& t);
/// The minute of day, 0 to 1439.
std::int16_t MinuteOfDay(const platform::LocalTime& t);
/// Month "-" day "-" two-digit year, each with two digits.
std::string ShortDate(const platform::LocalTime& t);

/// The first word of a name (the whole name when it has no blank).
std::string FirstWord(std::string_view name);

// Binary record fields: offsets are 0-based, words and dwords little-endian and signed.
std::uint8_t Byte(std::string_view record, std::size_t offset);
std::int16_t Word(std::string_view record, std::size_t offset);
std::int32_t Dword(std::string_view record, std::size_t offset);
/// A word read as unsigned: for counts the door only shows or hands back, which PCBoard keeps
/// unsigned and which pass 32767.
std::int32_t CountWord(std::string_view record, std::size_t offset);
/// n bytes exactly as stored.
std::string Chars(std::string_view record, std::size_t offset, std::size_t width);
/// n blank-padded bytes, trimmed.
std::string Text(std::string_view record, std::size_t offset, std::size_t width);
/// n bytes holding a NUL-terminated text: every NUL becomes a blank, then trimmed.
std::string CText(std::string_view record, std::size_t offset, std::size_t width);
/// Two characters, "-1" true.
std::int16_t Flag2(std::string_view record, std::size_t offset);

/// `path` with its last `count` characters replaced by `ending` (the whole path when shorter).
std::string ReplaceEnd(std::string_view path, std::size_t count, std::string_view ending);

}  // namespace lintel::getsys

namespace lintel::getsys {

/// A caller handed over as a stream, as DOOR.SYS line 1 names it ("COM0:STDIO",
/// "COM0:SOCKETn"); a socket line without a descriptor number gives `fd` -1.
struct StreamLine {
  StreamKind kind = StreamKind::None;
  int fd = -1;
};
StreamLine ParseStreamPort(std::string_view portLine);

/// Makes the session talk to the caller on `stream`. A socket that is not open ends the door
/// at once with a message and the device-unavailable error: a session without its caller is
/// of no use to anyone.
void UseStream(Door& door, const StreamLine& stream, std::string_view where);

/// True when the command line names the caller's stream (--stdio, --socket, --connect): it
/// wins over whatever the drop file's port line says.
bool StreamGiven(Door& door);

}  // namespace lintel::getsys
