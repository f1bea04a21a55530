#pragma once

// The node console's wire protocol, spoken on each node's UNIX-domain socket. Every message is
// a type byte, a 4-byte big-endian payload length and the payload. The client opens with Hello;
// the node answers Accepted or Refused. A watcher then sends keys and gets screen updates, as a
// terminal multiplexer's client does; a status query gets one Status message and the close.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lintel::platform::node_console {

inline constexpr std::uint8_t kVersion = 1;
/// A longer payload is a broken peer: the connection is dropped.
inline constexpr std::size_t kMaxPayload = 1 << 16;

enum class Type : std::uint8_t {
  // Client to node.
  Hello = 'H',   // version, mode, rows (2 bytes), columns (2 bytes), then who is asking
  Key = 'K',     // kind, code, sysop key: one LocalKey
  Input = 'I',   // terminal bytes for the shell, while one runs
  Resize = 'Z',  // the watcher's terminal has a new size: rows, columns (2 bytes each)
  // Node to client.
  Accepted = 'A',     // version
  Refused = 'R',      // why, as UTF-8 text
  Output = 'O',       // bytes for the watcher's terminal (UTF-8 and ANSI sequences)
  Status = 'S',       // see EncodeStatus
  ShellBegins = 'B',  // the watcher's terminal now belongs to a shell: relay raw bytes
  ShellEnds = 'E',
};

enum class Mode : std::uint8_t { Watch = 'w', Status = 's' };

struct Message {
  Type type = Type::Output;
  std::string payload;
};

std::string Encode(Type type, std::string_view payload);

/// Collects bytes from a stream and cuts them into messages where they lie: a message taken
/// only moves the read position, and what is left is moved to the front once, at the next Feed.
class MessageReader {
 public:
  void Feed(std::string_view bytes);
  /// The next whole message; nothing while it is incomplete or the stream is broken.
  std::optional<Message> Next();
  /// The peer sent a message too long to be one of ours.
  bool Broken() const { return broken_; }
  /// Bytes fed and not yet taken as messages.
  std::size_t Held() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // where the next message begins
  bool broken_ = false;
};

struct Hello {
  std::uint8_t version = kVersion;
  Mode mode = Mode::Status;
  int rows = 25;
  int cols = 80;
  std::string who;  // the client's user and terminal, shown to a second watcher
};
std::string EncodeHello(const Hello& hello);
std::optional<Hello> DecodeHello(std::string_view payload);

struct TerminalSize {
  int rows = 25;
  int cols = 80;
};
std::string EncodeSize(TerminalSize size);
std::optional<TerminalSize> DecodeSize(std::string_view payload);

std::string EncodeKey(const LocalKey& key);
std::optional<LocalKey> DecodeKey(std::string_view payload);

std::string EncodeStatus(const NodeReport& report);
std::optional<NodeReport> DecodeStatus(std::string_view payload);

/// The word `extra nodes` shows for a phase.
std::string_view PhaseName(NodeReport::Phase phase);

/// The run directory inside the game directory, and a node's socket in it.
std::string RunDir(const std::string& gameDir);
std::string SocketPath(const std::string& gameDir, int node);
/// What is at a path by its stat mode, for messages: "a regular file", "a directory", "a FIFO",
/// "a symbolic link" (from lstat), "a socket", "a device".
std::string_view KindOfFile(unsigned mode);
/// The command that removes what is at `path`, by its stat mode.
std::string RemoveCommand(unsigned mode, const std::string& path);
/// True when the process at the other end of the UNIX-domain socket `fd` has `gid` as its group
/// or one of its supplementary groups.
bool PeerInGroup(int fd, gid_t gid);
/// The node number of a socket's file name ("node12.sock"), nothing for other names.
std::optional<int> NodeOfSocketName(std::string_view name);

}  // namespace lintel::platform::node_console
