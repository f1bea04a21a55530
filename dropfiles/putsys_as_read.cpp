// A text drop file goes back as the board wrote it wherever the session left a field as it
// was: that line keeps its bytes and its line end (a board may mix LF and CR LF in one file),
// and a line the door changed takes the line end of the line it replaces.

#include "door/door.h"
#include "dropfiles/putsys.h"
#include "dropfiles/putsys_common.h"

namespace lintel {

namespace {

// The writer of a text format, or none for the binary ones and DOOR32.SYS.
void (*TextWriter(DropFormat format))(Door&) {
  switch (format) {
    case DropFormat::DoorSys:
    case DropFormat::UserinfoDat:
      return WriteDoorSys;
    case DropFormat::CallinfoBbs:
      return WriteCallinfoBbs;
    case DropFormat::ChainTxt:
      return WriteChainTxt;
    case DropFormat::DorinfoDef:
      return WriteDorinfoDef;
    case DropFormat::SfdoorsDat:
      return WriteSfdoorsDat;
    default:
      return nullptr;
  }
}

// The file's lines as ReadLines splits them, each with the break that ended it.
std::vector<std::string> RawLines(std::string_view bytes) {
  const std::string_view text = platform::Files::TextPart(bytes);
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t from = start;
    (void)platform::Files::NextLine(text, start);
    out.emplace_back(text.substr(from, start - from));
  }
  return out;
}

std::string_view Content(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
  }
  return raw;
}

std::string_view Ending(std::string_view raw) {
  return raw.substr(Content(raw).size());
}

}  // namespace

void KeepDropFileAsRead(Door& door) {
  Session& s = door.session;
  void (*writer)(Door&) = TextWriter(s.DropFormat);
  s.DropRawLines.clear();
  s.DropWrittenAsRead.clear();
  s.DropLinesPath.clear();
  if (writer == nullptr) {
    return;
  }
  const std::string path = s.DropFormat == DropFormat::UserinfoDat
                               ? putsys::ReplaceTail(s.DropFilePath, 12, "DOOR.SYS")
                               : s.DropFilePath;
  platform::Result<std::string> bytes = door.files().ReadAll(path);
  if (!bytes) {
    return;  // the reader got it a moment ago; without its bytes the writer writes it whole
  }
  const std::string saved = s.DropFilePath;
  s.DropFilePath = path;
  s.CapturingDropLines = true;
  writer(door);
  s.CapturingDropLines = false;
  s.DropFilePath = saved;
  s.DropLinesPath = path;
  s.DropRawLines = RawLines(*bytes);
}

namespace putsys {

std::string LinesAsRead(const Session& s, std::string_view path,
                        const std::vector<std::string>& lines) {
  if (s.DropLinesPath != path || s.DropRawLines.empty()) {
    return platform::Files::JoinLines(lines);
  }
  const std::vector<std::string>& raw = s.DropRawLines;
  const std::vector<std::string>& asRead = s.DropWrittenAsRead;
  auto unchanged = [&](std::size_t i) { return i < asRead.size() && lines[i] == asRead[i]; };
  // The lines the writer has past the file's end are added only when the session changed one
  // of them: then the file goes back in the writer's whole form.
  std::size_t count = raw.size();
  for (std::size_t i = raw.size(); i < lines.size(); ++i) {
    if (!unchanged(i)) {
      count = lines.size();
    }
  }
  std::string fallback = "\r\n";
  for (const std::string& line : raw) {
    if (!Ending(line).empty()) {
      fallback = std::string(Ending(line));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i < raw.size() && (i >= lines.size() || unchanged(i))) {
      out += raw[i];
    } else {
      out += lines[i];
      out += i < raw.size() && !Ending(raw[i]).empty() ? std::string(Ending(raw[i])) : fallback;
    }
    if (i + 1 < count && i < raw.size() && Ending(raw[i]).empty() &&
        (i >= lines.size() || unchanged(i))) {
      out += fallback;  // the board's last line had no break, and more lines follow it
    }
  }
  return out;
}

}  // namespace putsys

}  // namespace lintel
