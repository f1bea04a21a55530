/*
 * Turns the console's messages into bytes and back, and holds the naming of sockets and the look
 * at a peer's groups that go with them. Encode frames a payload built by one of the Encode
 * functions; at the other end MessageReader cuts the stream into messages, and the matching Decode
 * function checks a payload's length and enum values before giving out a value. Each pair shares a
 * fixed byte layout, so both halves have to change together.
 */
#include "platform/linux/node_console/protocol.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "platform/linux/passwd.h"

namespace lintel::platform::node_console {
namespace {

// High byte first, with values outside the range pulled to its ends: 300 gives 01 2C, -5 gives 00
// 00, and 70000 gives FF FF.
void PutU16(std::string& out, int value) {
  const auto v = static_cast<std::uint16_t>(value < 0 ? 0 : (value > 0xFFFF ? 0xFFFF : value));
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// The caller makes sure that `at + 1` lies inside `in`. The casts matter where char is signed: a
// byte of FF would otherwise count as -1.
int GetU16(std::string_view in, std::size_t at) {
  return (static_cast<std::uint8_t>(in[at]) << 8) | static_cast<std::uint8_t>(in[at + 1]);
}

constexpr std::string_view kSocketPrefix = "node";
constexpr std::string_view kSocketSuffix = ".sock";

}  // namespace

std::string Encode(Type type, std::string_view payload) {
  std::string out;
  out.reserve(5 + payload.size());
  out += static_cast<char>(type);
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Writes the length from its highest byte down: a payload of 258 bytes gets 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((n >> shift) & 0xFF);
  }
  out.append(payload);
  return out;
}

void MessageReader::Feed(std::string_view bytes) {
  // Erasing here and not in Next means that many small messages from one read cost one move of the
  // rest.
  if (start_ > 0) {
    buffer_.erase(0, start_);  // the messages already taken
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Message> MessageReader::Next() {
  const std::size_t held = buffer_.size() - start_;
  // Type and length take 5 bytes; with fewer, the length cannot be read yet.
  if (broken_ || held < 5) {
    return std::nullopt;
  }
  std::uint32_t n = 0;
  for (std::size_t i = 1; i < 5; ++i) {
    n = (n << 8) | static_cast<std::uint8_t>(buffer_[start_ + i]);
  }
  // Judged from the length alone, before the payload is collected, so a huge claim never fills the
  // buffer. Nothing clears `broken_`: where the next message would begin is no longer known.
  if (n > kMaxPayload) {
    broken_ = true;
    return std::nullopt;
  }
  if (held < 5 + n) {
    return std::nullopt;
  }
  // The type byte is not checked; a reader of messages compares it with the types it expects.
  Message m{static_cast<Type>(buffer_[start_]), buffer_.substr(start_ + 5, n)};
  start_ += 5 + n;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return m;
}

std::string EncodeHello(const Hello& hello) {
  std::string out;
  out += static_cast<char>(hello.version);
  out += static_cast<char>(hello.mode);
  PutU16(out, hello.rows);
  PutU16(out, hello.cols);
  out += hello.who;
  return out;
}

std::optional<Hello> DecodeHello(std::string_view payload) {
  // The fixed part is version, mode, rows at 2 and columns at 4. The name is whatever follows and
  // may be empty. The version is passed on unjudged.
  if (payload.size() < 6) {
    return std::nullopt;
  }
  Hello h;
  h.version = static_cast<std::uint8_t>(payload[0]);
  const auto mode = static_cast<Mode>(payload[1]);
  if (mode != Mode::Watch && mode != Mode::Status) {
    return std::nullopt;
  }
  h.mode = mode;
  h.rows = GetU16(payload, 2);
  h.cols = GetU16(payload, 4);
  h.who = std::string(payload.substr(6));
  return h;
}

std::string EncodeSize(TerminalSize size) {
  std::string out;
  PutU16(out, size.rows);
  PutU16(out, size.cols);
  return out;
}

std::optional<TerminalSize> DecodeSize(std::string_view payload) {
  // Exactly 4 bytes, and neither side may be 0, so a caller never gets a screen without rows or
  // columns.
  if (payload.size() != 4 || GetU16(payload, 0) == 0 || GetU16(payload, 2) == 0) {
    return std::nullopt;
  }
  return TerminalSize{GetU16(payload, 0), GetU16(payload, 2)};
}

std::string EncodeKey(const LocalKey& key) {
  return {static_cast<char>(key.kind), static_cast<char>(key.code), static_cast<char>(key.sysop)};
}

std::optional<LocalKey> DecodeKey(std::string_view payload) {
  if (payload.size() != 3) {
    return std::nullopt;
  }
  const auto kind = static_cast<std::uint8_t>(payload[0]);
  const auto sysop = static_cast<std::uint8_t>(payload[2]);
  // Only the upper bounds are tested, the bytes being unsigned. An enumerator added after Sysop or
  // AltN would be refused until these bounds move.
  if (kind > static_cast<std::uint8_t>(LocalKey::Kind::Sysop) ||
      sysop > static_cast<std::uint8_t>(SysopKey::AltN)) {
    return std::nullopt;
  }
  return LocalKey{static_cast<LocalKey::Kind>(kind), static_cast<std::uint8_t>(payload[1]),
                  static_cast<SysopKey>(sysop)};
}

// The caller's name goes last and needs no length of its own: node 3 with 45 minutes left and 10
// in the door starts 00 03 00 2D 00 0A, then the phase byte and the name.
std::string EncodeStatus(const NodeReport& report) {
  std::string out;
  PutU16(out, report.node);
  PutU16(out, report.minutesLeft);
  PutU16(out, report.minutesInDoor);
  out += static_cast<char>(report.phase);
  out += report.caller;
  return out;
}

std::optional<NodeReport> DecodeStatus(std::string_view payload) {
  if (payload.size() < 7 || static_cast<std::uint8_t>(payload[6]) >
                                static_cast<std::uint8_t>(NodeReport::Phase::Ending)) {
    return std::nullopt;
  }
  NodeReport r;
  r.node = GetU16(payload, 0);
  r.minutesLeft = GetU16(payload, 2);
  r.minutesInDoor = GetU16(payload, 4);
  r.phase = static_cast<NodeReport::Phase>(payload[6]);
  r.caller = std::string(payload.substr(7));
  return r;
}

// ListNodes sizes its column for the longest of these, "at the machine".
std::string_view PhaseName(NodeReport::Phase phase) {
  switch (phase) {
    case NodeReport::Phase::Starting:
      return "starting";
    case NodeReport::Phase::Playing:
      return "at the machine";
    case NodeReport::Phase::Chat:
      return "in chat";
    case NodeReport::Phase::Shell:
      return "in the shell";
    case NodeReport::Phase::Ending:
      return "ending";
  }
  return "?";
}

// An empty directory gives a path relative to the current one, and a closing slash is not doubled.
std::string RunDir(const std::string& gameDir) {
  if (gameDir.empty()) {
    return "run";
  }
  return gameDir.back() == '/' ? gameDir + "run" : gameDir + "/run";
}

std::string SocketPath(const std::string& gameDir, int node) {
  return RunDir(gameDir) + "/" + std::string(kSocketPrefix) + std::to_string(node) +
         std::string(kSocketSuffix);
}

std::string_view KindOfFile(unsigned mode) {
  // The mask leaves only the file type, so the permission bits in `mode` do not matter.
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFLNK:
      return "a symbolic link";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
  }
  return "a file of unknown type";
}

std::string RemoveCommand(unsigned mode, const std::string& path) {
  return ((mode & S_IFMT) == S_IFDIR ? "rm -r " : "rm ") + path;
}

bool PeerInGroup(int fd, gid_t gid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return false;
  }
  // The peer's main group is compared first, as the list of supplementary groups need not contain
  // it.
  if (cred.gid == gid) {
    return true;
  }
#ifdef SO_PEERGROUPS
  gid_t groups[256];
  len = sizeof groups;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &len) == 0) {
    // The kernel sets `len` to the bytes it wrote: 12 bytes are 3 groups of 4. Its list is final,
    // found or not; the group file is asked only when this call fails.
    gid_t* end = groups + len / sizeof(gid_t);
    return std::find(groups, end, gid) != end;
  }
#endif
  return InGroup(cred.uid, gid);  // more groups than asked for: as the group file has them
}

std::optional<int> NodeOfSocketName(std::string_view name) {
  if (!name.starts_with(kSocketPrefix) || !name.ends_with(kSocketSuffix)) {
    return std::nullopt;
  }
  // Prefix and suffix cannot overlap, so the length does not go below zero; "node.sock" leaves no
  // digits and is refused below.
  const std::string_view digits =
      name.substr(kSocketPrefix.size(), name.size() - kSocketPrefix.size() - kSocketSuffix.size());
  int node = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), node);
  // The number must fill the whole middle part and be at least 1: "node12x.sock", "node0.sock" and
  // a number too big for an int all give nothing.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || node < 1) {
    return std::nullopt;
  }
  return node;
}

}  // namespace lintel::platform::node_console
