#pragma once

// Helpers shared by the drop-file writers: line files, flag encodings, binary fields and the
// PCBoard caller log.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lintel {

class Door;
struct Session;

namespace putsys {

/// True in the session's encoding: any non-zero value (the door stores -1).
inline bool IsSet(std::int64_t flag) {
  return flag != 0;
}

/// "Y" or "N".
inline std::string YesNo(std::int64_t flag) {
  return IsSet(flag) ? "Y" : "N";
}

/// PCBoard's two-character flag: "-1" true, " 0" false.
inline std::string Flag2(std::int64_t flag) {
  return IsSet(flag) ? "-1" : " 0";
}

/// The first character of `text`, a blank when it is empty.
inline char FirstOrBlank(std::string_view text) {
  return text.empty() ? ' ' : text.front();
}

/// `text` without its leading blanks.
inline std::string TrimLeading(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

/// Replaces the file's content with `lines`, each ending in CR LF, so that the BBS never finds it
/// empty or half-written; a failure goes to the error handler in force.
void WriteLinesFile(Door& door, std::string_view path, const std::vector<std::string>& lines);

/// The bytes for `lines` going back to `path`: where the session kept the file as read, each
/// line equal to what the writer made of the file as read is its bytes as read (line end
/// included), and a changed line keeps the line end of the line it replaces.
std::string LinesAsRead(const Session& s, std::string_view path,
                        const std::vector<std::string>& lines);

/// Little-endian fields of a binary record; `value` is cut to the field's width.
void PutWord(std::string& record, std::size_t offset, std::int64_t value);
void PutDword(std::string& record, std::size_t offset, std::int64_t value);
/// A signed little-endian word or dword as stored.
std::int16_t GetWord(std::string_view record, std::size_t offset);
std::int32_t GetDword(std::string_view record, std::size_t offset);
/// Copies `text` over the record from `offset`.
void PutText(std::string& record, std::size_t offset, std::string_view text);

/// `path` with its last `count` characters replaced by `replacement` (the whole path when it is
/// shorter).
std::string ReplaceTail(std::string_view path, std::size_t count, std::string_view replacement);

/// A caller-log line: `text` blank-padded or cut to 62 characters, then CR LF.
std::string CallerLogLine(std::string_view text);
/// The caller log with `lines` placed, each at line (length / 64) + 1 as measured just before
/// it, so a cut-off last line is overwritten rather than shifting every line after it.
std::string PlaceCallerLogLines(std::string log, const std::vector<std::string>& lines);

}  // namespace putsys
}  // namespace lintel
