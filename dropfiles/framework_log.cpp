// The framework log, lintel.log in the game directory: one dated line per session start, per
// session end and per failure, in words a sysop can act on. LINTEL.ERR keeps its own line.

#include <cstdio>
#include <cstring>

#include "door/door.h"
#include "dropfiles/errors.h"
#include "platform/descriptor.h"
#include "term/cp437.h"

namespace lintel {
namespace {

constexpr const char* kFrameworkLog = "lintel.log";

// A path the session names (relative ones to the game directory) as the sysop can find it.
std::string FullPath(const platform::Files& files, const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return path;
  }
  const std::string& base = files.baseDir();
  return platform::FromWorkingDir(base.empty() || base == "." ? path : base + "/" + path);
}

std::string LineDescription(const Session& s) {
  if (s.LocalMode != 0) {
    return "local";
  }
  switch (s.Stream) {
    case StreamKind::Stdio:
      return "stdio";
    case StreamKind::Socket:
      return "socket " + std::to_string(s.StreamFd);
    case StreamKind::Connect:
      return "connection to " + s.StreamTarget;
    case StreamKind::None:
      break;
  }
  return s.ComPort == 0 ? "no port" : "serial port " + std::to_string(s.ComPort);
}

}  // namespace

std::string Door::FailureDetail(int code) {
  std::string out = "error " + std::to_string(code) + " (" + ErrorText(code) + ")";
  if (!state.failureDetail.empty()) {
    return out + ": " + state.failureDetail;
  }
  std::string subject = state.failureSubject.empty() ? "file" : state.failureSubject;
  if (const platform::FileFailure& failed = files().failure();
      failed.code == code && !failed.path.empty()) {
    if (state.failureSubject.empty()) {
      // Past start-up every file but the drop file going back is one of the game's.
      const std::string& drop = session.DropFilePath;
      const bool isDrop =
          !drop.empty() && (failed.path == drop || failed.path.ends_with("/" + drop));
      subject = isDrop ? "drop file" : "game file";
    }
    out += ": " + subject + " " + platform::FromWorkingDir(failed.path);  // already on disk
    return failed.why.empty() ? out : out + ": " + failed.why;
  }
  const std::string& path = state.failurePath;
  if (!path.empty()) {
    out += ": " + subject + " " + FullPath(files(), path);
  } else if (!state.failureSubject.empty()) {
    out += ": " + subject;
  }
  if (state.failureErrno != 0) {
    out += ": " + std::string(std::strerror(state.failureErrno));
  }
  return out;
}

bool Door::WriteFrameworkLog(std::string_view line) {
  const platform::LocalTime t = Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return static_cast<bool>(
      files().Append(kFrameworkLog, stamp + lintel::platform::Printable(line) + "\n"));
}

void Door::LogSessionStart() {
  const Session& s = session;
  std::string line = LineDescription(s);
  if (s.LocalMode == 0 && s.Stream != StreamKind::None) {
    const int socketFd = s.Stream == StreamKind::Socket ? s.StreamFd : -1;
    line += platform::SpeaksTelnet(platform().process().Launch().telnet, socketFd) ? " (telnet)"
                                                                                   : " (raw)";
  }
  state.sessionLogged =
      WriteFrameworkLog("node " + std::to_string(s.NodeNumber) + " start: caller \"" + s.UserName +
                        "\", drop file " + FullPath(files(), s.DropFilePath) + ", line " + line);
}

}  // namespace lintel
