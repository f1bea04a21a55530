#pragma once

#include <string>

#include "platform/platform.h"

namespace lintel {

/// The fixed text of an error code ("Undefined error" for codes without one).
const char* ErrorText(int code);

/// The LINTEL.ERR line for an error, with its CR LF.
std::string ErrorLogLine(int code, int location, const platform::LocalTime& when);

}  // namespace lintel
