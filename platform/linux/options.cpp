// The command-line options of a door program on Linux: one table row per option, so that an
// option is added in one place and --help lists it.

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/linux/connect.h"
#include "platform/linux/linux_platform.h"

namespace lintel::platform {
namespace {

// The whole text must be one decimal number that fits an int: from_chars takes no leading blank or
// plus sign, and the end check refuses trailing characters. For "12x" it returns false with 12
// already in `out`, so `out` counts only after true.
bool ParseNumber(std::string_view text, int& out) {
  if (text.empty()) {
    return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Applies an option's value; returns the error message, empty when the value is good.
using Apply = std::string (*)(LinuxOptions& o, std::string_view value);

// The views point at string literals in the table below, so they stay valid for the whole run. An
// empty `arg` also steers the parser: such an option never takes the next word as its value.
struct Option {
  std::string_view name;   // "--name"
  std::string_view alias;  // a short form, or empty
  std::string_view arg;    // the value's name in --help; empty for an option without a value
  std::string_view help;
  Apply apply;
};

// Shared by the options that accept any text. An empty value, as in --sysop=, leaves `into` as it
// was and gives the message.
std::string NonEmpty(std::string_view name, std::string_view value, std::string_view what,
                     std::string& into) {
  if (value.empty()) {
    return std::string(name) + " needs " + std::string(what);
  }
  into = std::string(value);
  return {};
}

// The row order is the order of --help. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer Apply; a result can only go into `o` or the returned
// message.
const Option kOptions[] = {
    {"--drop", "", "PATH",
     "the board's drop file; no configuration file is needed (its name gives the format)",
     [](LinuxOptions& o, std::string_view v) {
       return NonEmpty("--drop", v, "the drop file's path", o.dropFile);
     }},
    {"--bbs-name", "", "NAME", "the board's name (else the drop file's, else \"the BBS\")",
     [](LinuxOptions& o, std::string_view v) {
       return NonEmpty("--bbs-name", v, "a name", o.bbsName);
     }},
    {"--sysop", "", "NAME",
     "the sysop's first and last name (else the drop file's, else \"Sysop\")",
     [](LinuxOptions& o, std::string_view v) { return NonEmpty("--sysop", v, "a name", o.sysop); }},
    {"--node", "", "N", "the node number; wins over the drop file's",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       if (!ParseNumber(v, o.node) || o.node < 1 || o.node > 32767) {
         return "--node needs a node number from 1 to 32767, not \"" + std::string(v) + "\"";
       }
       return {};
     }},
    {"--com", "", "N=DEVICE", "serial port N is DEVICE (default: ports 1-4 are /dev/ttyS0-3)",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       // The first '=' splits port from device, so a device path may itself hold one.
       // 1=/dev/ttyUSB0 gives port 1; "1=" is refused because nothing follows the sign.
       std::size_t eq = v.find('=');
       int port = 0;
       if (eq == std::string_view::npos || !ParseNumber(v.substr(0, eq), port) || port < 1 ||
           eq + 1 == v.size()) {
         return "--com needs PORT=DEVICE (for example 1=/dev/ttyUSB0), not \"" + std::string(v) +
                "\"";
       }
       o.comDevices[port] = std::string(v.substr(eq + 1));
       return {};
     }},
    {"--stdio", "", "", "the caller is on standard input and output, whatever the drop file says",
     [](LinuxOptions& o, std::string_view) -> std::string {
       o.stdioLine = true;
       return {};
     }},
    {"--socket", "", "FD", "the caller is on the inherited, connected socket FD",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       int fd = -1;
       // Descriptor 0 is a valid choice. A negative number parses too, so it needs the test of its
       // own.
       if (!ParseNumber(v, fd) || fd < 0) {
         return "--socket needs a descriptor number, not \"" + std::string(v) + "\"";
       }
       o.socketFd = fd;
       return {};
     }},
    {"--connect", "", "HOST:PORT",
     "connect to the board's TCP port (or unix:PATH, its socket) for the caller",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       // Tested before the split at the colon, since unix:PATH holds a colon as well and would be
       // taken for a host with a bad port.
       if (v.starts_with(kUnixPrefix)) {
         if (ConnectAddresses(v).empty()) {
           return "--connect needs unix:PATH with a socket path of 1 to 107 bytes, not \"" +
                  std::string(v) + "\"";
         }
         o.connect = std::string(v);
         return {};
       }
       // The last colon is the one before the port, so an IPv6 address keeps its own: "::1:7000"
       // gives host "::1" and port 7000. A colon at position 0 means an empty host.
       const std::size_t colon = v.rfind(':');
       int port = 0;
       if (colon == std::string_view::npos || colon == 0 ||
           !ParseNumber(v.substr(colon + 1), port) || port < 1 || port > 65535) {
         return "--connect needs HOST:PORT (for example 127.0.0.1:7000) or unix:PATH, not \"" +
                std::string(v) + "\"";
       }
       // The address list is asked for only to see that it is not empty; what is kept is the text
       // as given.
       if (ConnectAddresses(v).empty()) {
         return "--connect needs an IPv4 or IPv6 address or localhost as HOST (no names are "
                "looked up), not \"" +
                std::string(v.substr(0, colon)) + "\"";
       }
       o.connect = std::string(v);
       return {};
     }},
    {"--telnet", "", "on|off",
     "telnet on the caller's stream or not (default: as the stream carries it)",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       if (v == "on") {
         o.telnet = LaunchSettings::Telnet::On;
       } else if (v == "off") {
         o.telnet = LaunchSettings::Telnet::Off;
       } else {
         return "--telnet needs on or off, not \"" + std::string(v) + "\"";
       }
       return {};
     }},
    {"--console", "", "WHERE",
     "the sysop's screen: auto (this terminal), none, or a terminal device",
     [](LinuxOptions& o, std::string_view v) {
       // Records that the option was given at all, which the value alone could not tell when it
       // repeats the default.
       o.consoleGiven = true;
       return NonEmpty("--console", v, "auto, none or a terminal device", o.console);
     }},
    {"--charset", "", "SET", "the caller's terminal: cp437 (default), utf8, or auto (ask it)",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       if (std::optional<Charset> charset = ParseCharset(v)) {
         o.charset = *charset;
         return {};
       }
       return "--charset needs cp437, utf8 or auto, not \"" + std::string(v) + "\"";
     }},
    {"--dir", "", "DIR", "directory of the game and drop files (default: .)",
     [](LinuxOptions& o, std::string_view v) {
       return NonEmpty("--dir", v, "a directory", o.baseDir);
     }},
    {"--stall-limit", "", "SEC",
     "a caller who takes no output for SEC seconds is gone (default: 120)",
     [](LinuxOptions& o, std::string_view v) -> std::string {
       int seconds = 0;
       // Zero is refused, so the limit cannot be switched off here. A number too large for an int
       // fails in ParseNumber.
       if (!ParseNumber(v, seconds) || seconds < 1) {
         return "--stall-limit needs a number of seconds, not \"" + std::string(v) + "\"";
       }
       o.stallSeconds = seconds;
       return {};
     }},
    {"--record", "", "DIR", "record each session's caller stream in DIR (asciicast v2)",
     [](LinuxOptions& o, std::string_view v) {
       return NonEmpty("--record", v, "a directory", o.recordDir);
     }},
    {"--check", "", "", "say what a session would do and what is wrong; start none",
     [](LinuxOptions& o, std::string_view) -> std::string {
       o.check = true;
       return {};
     }},
    {"--as", "", "USER", "with --check: check the game directory for USER too",
     [](LinuxOptions& o, std::string_view v) {
       // Accepted here even without --check, which may still follow on the command line;
       // ParseLinuxOptions tests the pair after its loop.
       return NonEmpty("--as", v, "a user name", o.checkAs);
     }},
    {"--log-stderr", "", "", "copy the sysop's messages to stderr during a session",
     [](LinuxOptions& o, std::string_view) -> std::string {
       o.logStderr = true;
       return {};
     }},
    {"--version", "", "", "show the version",
     [](LinuxOptions& o, std::string_view) -> std::string {
       o.version = true;
       return {};
     }},
    {"--help", "-h", "", "show this help",
     [](LinuxOptions& o, std::string_view) -> std::string {
       o.help = true;
       return {};
     }},
};

// Names match exactly, with no abbreviations. The test for an empty alias keeps an empty name from
// matching a row that has none. The result points into the static table, or is null for an unknown
// name.
const Option* Find(std::string_view name) {
  for (const Option& option : kOptions) {
    if (name == option.name || (!option.alias.empty() && name == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

// A word that is meant as an option: "-x" or "--name"; "-" alone and "/3" are not.
bool LooksLikeOption(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

}  // namespace

// Options come first, then the tail, and one index runs through both loops. Nothing is printed
// here and parsing goes on after a mistake, so the caller has to look at `error` before it relies
// on the other fields.
LinuxOptions ParseLinuxOptions(int argc, const char* const* argv) {
  LinuxOptions o;
  int i = 1;
  // Only the first message is kept. Later ones are often consequences of it, and the checks across
  // options further down cannot replace it.
  auto fail = [&o](std::string message) {
    if (o.error.empty()) {
      o.error = std::move(message);
    }
  };
  for (; i < argc; ++i) {
    std::string_view word = argv[i];
    // The first plain word ends the options for good: in "game.cfg --check" the second word
    // belongs to the tail and switches nothing on.
    if (!LooksLikeOption(word)) {
      break;
    }
    // The marker itself is dropped, and what follows is tail even when it starts with '-'. Find
    // would report it as unknown, so it is handled first.
    if (word == "--") {
      ++i;
      break;
    }
    std::string_view name = word;
    std::string_view value;
    bool hasValue = false;
    // Only the long form is split, at its first '=': --com=1=/dev/ttyS0 gives the value
    // 1=/dev/ttyS0. Reading word[1] is in range because LooksLikeOption asked for two characters.
    // `hasValue` tells "--sysop=", an empty value, from "--sysop", which takes the next word.
    if (std::size_t eq = word.find('='); eq != std::string_view::npos && word[1] == '-') {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      hasValue = true;
    }
    const Option* option = Find(name);
    if (option == nullptr) {
      fail("unknown option " + std::string(name) + " (see --help)");
      continue;
    }
    const bool takesValue = !option->arg.empty();
    if (takesValue && !hasValue) {
      if (i + 1 >= argc) {
        fail(std::string(name) + " needs a value (" + std::string(option->arg) + ")");
        break;
      }
      // The next word is the value whatever it looks like, so "--dir --check" names a directory
      // called --check. The increment keeps the loop from reading it again as an option.
      value = argv[++i];
    } else if (!takesValue && hasValue) {
      // A value on a plain switch is an error rather than ignored; otherwise --check=no would turn
      // the check on.
      fail(std::string(name) + " takes no value");
      continue;
    }
    if (std::string message = option->apply(o, value); !message.empty()) {
      fail(std::move(message));
    }
  }
  // Counts the settings, not the words, so --stdio given twice is still one stream, while --stdio
  // with --socket 5 makes two. This needs socketFd to be negative until the option sets it.
  const int streams =
      (o.stdioLine ? 1 : 0) + (o.socketFd >= 0 ? 1 : 0) + (o.connect.empty() ? 0 : 1);
  if (streams > 1) {
    fail("--stdio, --socket and --connect cannot be used together");
  }
  if (!o.checkAs.empty() && !o.check) {
    fail("--as goes with --check (cfever30 --check --as USER ...)");
  }
  for (; i < argc; ++i) {
    // The words are joined by single blanks, as in "game.cfg /3"; the quoting of a word with
    // blanks inside is not kept.
    if (!o.commandTail.empty()) {
      o.commandTail += ' ';
    }
    o.commandTail += argv[i];
    // One session has one input: the drop file named by --drop, or a file in CONFIG's place.
    const std::string_view word = argv[i];
    // A slash with at most one character after it, such as "/3", may stand beside --drop. A longer
    // word such as "/bbs/door.sys" is taken as a path and clashes with it.
    const bool irqSwitch = word.size() <= 2 && word.starts_with('/');
    if (!o.dropFile.empty() && !irqSwitch && !word.empty()) {
      fail("--drop " + o.dropFile + " and " + std::string(word) +
           " both given: one session takes one of them (see --help)");
    }
  }
  return o;
}

namespace {

// `text` in lines of at most `width` columns, each after `indent` blanks but the first.
std::string Wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  std::size_t column = 0;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The extra 1 is the blank before the word. At width 57 and column 50 a word of 6 still fits
    // (57), one of 7 moves down (58). A word wider than a line is not cut: at column 0 it is
    // written whole. The indent is not counted, so callers take it off the width.
    if (column > 0 && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = 0;
    } else if (column > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

}  // namespace

// Builds the text and returns it without printing. The option list comes from the table the parser
// uses, so the two cannot drift apart.
std::string LinuxOptionsHelp(const std::string& program) {
  constexpr std::size_t kColumns = 80;
  constexpr std::size_t kHelpColumn = 22;
  std::string out = "Usage: " + program + " [OPTION]... CONFIG [/IRQ]\n";
  for (const char* form :
       {" [OPTION]... --drop DROPFILE", " [OPTION]... DROPFILE",
        " --check [--as USER] [OPTION]... CONFIG|DROPFILE", " --help | --version"}) {
    out += "       " + program + form + "\n";
  }
  out +=
      "\n"
      "CONFIG is the configuration file, four lines: the drop file's path, the BBS\n"
      "name, the sysop's first name and last name. Instead of it, the board's drop\n"
      "file itself can be given (with --drop, or in CONFIG's place): a file named\n"
      "DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS, PCBOARD.SYS,\n"
      "USERS.SYS, SFDOORS.DAT or USERINFO.DAT, in any case, with any prefix.\n"
      "\n"
      "Options:\n";
  for (const Option& option : kOptions) {
    std::string left = "  ";
    if (!option.alias.empty()) {
      left += std::string(option.alias) + ", ";
    }
    left += option.name;
    if (!option.arg.empty()) {
      left += " " + std::string(option.arg);
    }
    // Strictly less, so that at least one blank parts the columns: "  --connect HOST:PORT" has 21
    // characters and gets one. A longer left side would put its help on the next line, at the same
    // column.
    if (left.size() < kHelpColumn) {
      left.resize(kHelpColumn, ' ');
    } else {
      left += "\n" + std::string(kHelpColumn, ' ');
    }
    // 80 - 1 - 22 leaves 57 columns for the help text, with the last column kept free so that a
    // full line does not wrap on an 80-column terminal.
    out += left + Wrapped(option.help, kColumns - 1 - kHelpColumn, kHelpColumn) + "\n";
  }
  out += "\n" +
         Wrapped(
             "The door ends with exit code 0 for every session it started; a bad command "
             "line or a problem found by --check gives exit code 2. During a session the "
             "sysop's messages go to lintel.log in the game directory (the system log when "
             "it cannot be written), and to stderr only when it is a terminal that is not "
             "the caller's, or with --log-stderr.",
             kColumns - 1, 0) +
         "\n";
  return out;
}

}  // namespace lintel::platform
