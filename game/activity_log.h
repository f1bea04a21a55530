#pragma once

// cfever.log: one line per caller who enters, per refusal, and a report per jackpot.

#include <initializer_list>
#include <string_view>

#include "door/door.h"

namespace coinfever {

/// The activity log, held open from the caller's entry until the door ends (EndDoor closes
/// every open file). Each line goes out in a single write, so lines of several nodes appending
/// to the same log never mix inside a line.
class ActivityLog {
 public:
  explicit ActivityLog(lintel::Door& door) : door_(door) {}

  /// Opens cfever.log for appending (created when missing) and writes the entry line.
  void OpenActivityLog(std::string_view callerName);
  /// Appends one line made of `pieces` with nothing between them, ended by CR LF.
  void LogLine(std::initializer_list<std::string_view> pieces);

 private:
  lintel::Door& door_;
  int handle_ = -1;
};

}  // namespace coinfever
