#pragma once

#include <string>
#include <vector>

namespace coinfever::companion {

/// Runs the companion program with its arguments (without the program name); returns the
/// exit status.
int RunExtra(const std::vector<std::string>& args);

}  // namespace coinfever::companion
