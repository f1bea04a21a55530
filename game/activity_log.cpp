/*
 * Appends through one stored handle, so OpenActivityLog has to come before any LogLine.
 */
#include "game/activity_log.h"

#include <string>

#include "game/records.h"

namespace coinfever {

void ActivityLog::OpenActivityLog(std::string_view callerName) {
  handle_ = door_.Check(door_.files().OpenAppend(kActivityLogFile));
  // Read once, so the time and the date cannot fall on two sides of midnight.
  const lintel::platform::LocalTime now = door_.Now();
  LogLine({callerName, " entered door at ", TimeText(now), " on ", DateText(now)});
}

void ActivityLog::LogLine(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view p : pieces) {
    line += p;
  }
  line += "\r\n";
  door_.Check(door_.files().Write(handle_, line));
}

}  // namespace coinfever
