/*
 * Runs a command line through popen, reads its output to the end before collecting the status, and
 * quotes text for such lines.
 */
#include "support/command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  // The parentheses make the redirections cover every command in the line.
  FILE* pipe = popen(("(" + command + ") </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) {
    result.output.append(buf, n);
  }
  const int status = pclose(pipe);
  result.status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace testing_support
