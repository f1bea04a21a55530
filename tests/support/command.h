#pragma once

// Runs a shell command line for tests of the build's products (packages, manual pages).

#include <string>

namespace testing_support {

struct CommandResult {
  int status = -1;     // the exit status, -1 when the command did not end normally
  std::string output;  // standard output and standard error together
};

/// Runs `command` with /bin/sh, stdin from /dev/null.
CommandResult RunCommand(const std::string& command);

/// `text` quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support
