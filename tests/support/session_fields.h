#pragma once

// The session's fields by name, as the drop-file tables name them.

#include <optional>
#include <string>

#include "dropfiles/session.h"

namespace testing_support {

/// The field `name` of `s` as table text (numbers in decimal, enumerations as their number,
/// flags as 0 or 1; "Sysop" the sysop's whole name); nothing when there is no such field.
std::optional<std::string> SessionField(const lintel::Session& s, const std::string& name);

}  // namespace testing_support
