#pragma once

// What callers' terminals send for the keys that are not characters: the cursor block and
// F1-F12, in the xterm, VT100/VT220 and Linux-console forms.

#include <string>
#include <vector>

namespace testing_support {

struct TerminalKey {
  std::string name;
  std::string bytes;
};

inline std::vector<TerminalKey> TerminalKeys() {
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";
  std::vector<TerminalKey> keys = {
      // xterm, normal and application cursor modes, and with modifiers.
      {"xterm Home", csi + "H"},
      {"xterm End", csi + "F"},
      {"xterm Home (application)", ss3 + "H"},
      {"xterm End (application)", ss3 + "F"},
      {"xterm Up", csi + "A"},
      {"xterm Down", csi + "B"},
      {"xterm Right", csi + "C"},
      {"xterm Left", csi + "D"},
      {"xterm Ctrl-Up", csi + "1;5A"},
      {"xterm Shift-F5", csi + "15;2~"},
      {"xterm Ctrl-Delete", csi + "3;5~"},
      // VT220 editing keys (xterm and the Linux console send them too).
      {"VT220 Home", csi + "1~"},
      {"VT220 Insert", csi + "2~"},
      {"VT220 Delete", csi + "3~"},
      {"VT220 End", csi + "4~"},
      {"VT220 PgUp", csi + "5~"},
      {"VT220 PgDn", csi + "6~"},
      {"rxvt Home", csi + "7~"},
      {"rxvt End", csi + "8~"},
      // VT100 application cursor keys and PF1-PF4.
      {"VT100 Up", ss3 + "A"},
      {"VT100 Down", ss3 + "B"},
      {"VT100 Right", ss3 + "C"},
      {"VT100 Left", ss3 + "D"},
      {"VT100 F1", ss3 + "P"},
      {"VT100 F2", ss3 + "Q"},
      {"VT100 F3", ss3 + "R"},
      {"VT100 F4", ss3 + "S"},
      {"old xterm Shift-F3", ss3 + "2R"},
      {"rxvt F1", csi + "11~"},
      {"rxvt F4", csi + "14~"},
      // The Linux console's F1-F5.
      {"Linux F1", csi + "[A"},
      {"Linux F2", csi + "[B"},
      {"Linux F3", csi + "[C"},
      {"Linux F4", csi + "[D"},
      {"Linux F5", csi + "[E"},
  };
  // F5-F12 as xterm, VT220 and the Linux console all send them.
  const char* const fn[] = {"15", "17", "18", "19", "20", "21", "23", "24"};
  for (int i = 0; i < 8; ++i) {
    keys.push_back({"F" + std::to_string(i + 5), csi + fn[i] + "~"});
  }
  return keys;
}

}  // namespace testing_support
