#include "dropfiles/putsys_common.h"

#include "door/door.h"

namespace lintel::putsys {

namespace {

constexpr std::size_t kLogTextWidth = 62;
constexpr std::size_t kLogLineSize = 64;

void PutLittleEndian(std::string& record, std::size_t offset, std::uint32_t value,
                     std::size_t width) {
  if (record.size() < offset + width) {
    record.resize(offset + width, '\0');
  }
  // Lowest byte first: 300 (0x012C) in two bytes is stored as 2C 01, and bits beyond the width are
  // dropped.
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::uint32_t GetLittleEndian(std::string_view record, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width && offset + i < record.size(); ++i) {
    // The step through unsigned char stops a byte above 0x7F from being sign-extended over the
    // higher bytes.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
  }
  return value;
}

}  // namespace

void WriteLinesFile(Door& door, std::string_view path, const std::vector<std::string>& lines) {
  Session& s = door.session;
  if (s.CapturingDropLines) {
    s.DropWrittenAsRead = lines;
    return;
  }
  // The board's own file, through the link it may keep to it.
  door.Check(door.files().WriteAtomic(path, LinesAsRead(s, path, lines),
                                      platform::Files::Links::Followed));
}

void PutWord(std::string& record, std::size_t offset, std::int64_t value) {
  PutLittleEndian(record, offset, static_cast<std::uint32_t>(value), 2);
}

void PutDword(std::string& record, std::size_t offset, std::int64_t value) {
  PutLittleEndian(record, offset, static_cast<std::uint32_t>(value), 4);
}

std::int16_t GetWord(std::string_view record, std::size_t offset) {
  // The sign comes back here: bytes FF FF are read as 65535 and become -1.
  return static_cast<std::int16_t>(GetLittleEndian(record, offset, 2));
}

std::int32_t GetDword(std::string_view record, std::size_t offset) {
  return static_cast<std::int32_t>(GetLittleEndian(record, offset, 4));
}

void PutText(std::string& record, std::size_t offset, std::string_view text) {
  if (record.size() < offset + text.size()) {
    record.resize(offset + text.size(), '\0');
  }
  record.replace(offset, text.size(), text);
}

std::string ReplaceTail(std::string_view path, std::size_t count, std::string_view replacement) {
  const std::size_t keep = path.size() >= count ? path.size() - count : 0;
  return std::string(path.substr(0, keep)) + std::string(replacement);
}

std::string CallerLogLine(std::string_view text) {
  std::string line(text.substr(0, kLogTextWidth));
  line.resize(kLogTextWidth, ' ');
  return line + "\r\n";
}

std::string PlaceCallerLogLines(std::string log, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Drops an incomplete last line: 150 bytes become 150 / 64 * 64 = 128, and the new 64-byte
    // line ends at 192.
    log.resize(log.size() / kLogLineSize * kLogLineSize);
    log += CallerLogLine(line);
  }
  return log;
}

}  // namespace lintel::putsys
