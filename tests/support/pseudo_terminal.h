#pragma once

// A pseudo-terminal pair for tests of the real Linux platform: the slave side stands for a
// serial device or the sysop's terminal, the test reads and writes the master side.

#include <string>
#include <string_view>

namespace testing_support {

class PseudoTerminal {
 public:
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  /// The slave's path, /dev/pts/N.
  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }
  void Write(std::string_view bytes);
  /// Reads until `marker` has arrived (and returns everything read up to and including it).
  /// Blocks on the descriptor; gives up only after a long safety limit, returning what came.
  std::string ReadUntil(std::string_view marker);
  /// Everything that can be read without waiting.
  std::string ReadAvailable();
  /// Closes the master: the slave side sees a hang-up.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slavePath_;
  std::string pending_;  // read past a marker, kept for the next call
};

}  // namespace testing_support
