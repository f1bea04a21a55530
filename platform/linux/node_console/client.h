#pragma once

// extra's side of the node console: the list of running nodes, watching one as its sysop
// console, and replaying a recorded session.

#include <ostream>
#include <string>

namespace coinfever::companion {

// `me` is the name the companion was started by, for its messages.

/// The key that detaches `extra watch` from its node: Ctrl-], as telnet's escape.
inline constexpr char kDetachKey = 0x1D;

/// Lists the nodes running on the game directory `dir`. Returns 0, or 1 when the run directory
/// cannot be read.
int ListNodes(const std::string& dir, std::ostream& out, std::ostream& err,
              const std::string& me = "extra");

/// Attaches the terminal on descriptors `in` and `out` as node `node`'s console until the
/// detach key, the node's end, or the terminal's. Returns 0, or 1 when the node refused or
/// cannot be reached.
int WatchNode(const std::string& dir, int node, int in, int out, std::ostream& err,
              const std::string& me = "extra");

/// Plays an asciicast v2 recording on `out` in its own time, pauses longer than
/// `maxPauseSeconds` cut short. Returns 0, or 1 when the file is unreadable or not a recording.
int ReplayRecording(const std::string& path, double maxPauseSeconds, int out, std::ostream& err,
                    const std::string& me = "extra");

}  // namespace coinfever::companion
