#include "platform/linux/node_console/session_recorder.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "term/asciicast.h"
#include "term/cp437.h"

namespace lintel::platform {
namespace {

constexpr std::size_t kMaxNameChars = 40;

// CP437 as the caller's terminal shows it: control codes act, the rest are glyphs.
std::string StreamToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

}  // namespace

SessionRecorder::~SessionRecorder() {
  if (fd_ >= 0) {
    close(fd_);  // an unfinished UTF-8 sequence at the very end is dropped
  }
}

std::string SessionRecorder::FileName(int node, const LocalTime& when, std::string_view caller) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.year % 10000,
                when.month % 100, when.day % 100, when.hour % 100, when.minute % 100,
                when.second % 100);
  // Letters and digits only; every other run of bytes becomes one '_'.
  std::string name;
  for (unsigned char c : caller) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      name += static_cast<char>(c);
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
    if (name.size() >= kMaxNameChars) {
      break;
    }
  }
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  if (name.empty()) {
    name = "caller";
  }
  return "node" + std::to_string(node) + "-" + stamp + "-" + name + ".cast";
}

void SessionRecorder::Report(const NodeReport& report, const LocalTime& now, double monotonic) {
  if (dir_.empty() || fd_ >= 0 || !error_.empty() || report.node <= 0) {
    return;
  }
  const std::string base = dir_.back() == '/' ? dir_ : dir_ + "/";
  const std::string name = FileName(report.node, now, report.caller);
  // Never over another recording: a second session in the same second gets a suffix.
  for (int attempt = 1; attempt <= 9 && fd_ < 0; ++attempt) {
    std::string path = base + name;
    if (attempt > 1) {
      path.insert(path.size() - 5, "-" + std::to_string(attempt));
    }
    // O_EXCL: never through a link another user may have planted at the name.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      path_ = path;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd_ < 0) {
    error_ = "cannot create a recording in " + dir_ + ": " + std::strerror(errno);
    notice_ = "no recording: " + error_;
    return;
  }
  start_ = monotonic;
  Write(asciicast::Header(80, 25, static_cast<long long>(time(nullptr)),
                          "node " + std::to_string(report.node)));
}

void SessionRecorder::Sent(std::string_view bytes, bool utf8, double monotonic) {
  if (fd_ < 0 || bytes.empty()) {
    return;
  }
  std::string text;
  if (utf8) {
    text = partial_ + std::string(bytes);
    const std::size_t whole = asciicast::CompleteUtf8Prefix(text);
    partial_ = text.substr(whole);
    text.resize(whole);
    if (text.empty()) {
      return;
    }
  } else {
    text = StreamToUtf8(bytes);
  }
  const double t = monotonic > start_ ? monotonic - start_ : 0;
  Write(asciicast::OutputEvent(t, text));
  if (fd_ >= 0) {
    ++events_;
  }
}

void SessionRecorder::Write(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      error_ = "recording stopped: " + why;
      if (whole_ == 0) {
        unlink(path_.c_str());  // not even the header: nothing to play
        notice_ = "no recording: cannot write " + path_ + ": " + why;
        path_.clear();
      } else {
        // Cut back to the last whole event: what the disk took of this one would tear it.
        (void)ftruncate(fd_, whole_);
        notice_ = "recording stopped after " + std::to_string(events_) +
                  " events, the file kept whole: " + path_ + ": " + why;
      }
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  whole_ += static_cast<off_t>(text.size());
}

}  // namespace lintel::platform
