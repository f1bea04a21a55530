// The manual pages: rendered by man without a warning, and naming every option the programs'
// --help lists, so the pages keep up with the programs.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/command.h"

namespace {

using testing_support::RunCommand;
using testing_support::ShellQuote;

const std::string kBuild = COINFEVER_BINARY_DIR;

struct Page {
  const char* file;     // in the build's man/ directory, as installed (before compression)
  const char* program;  // the program it documents, in the build directory
};
constexpr Page kPages[] = {{"cfever30.6", "cfever30"}, {"coinfever-extra.6", "extra"}};

// The page's text as man renders it, with roff's hyphenation and adjustment off so option
// names stay whole.
std::string Rendered(const std::string& page, std::string* warnings) {
  const testing_support::CommandResult plain =
      RunCommand("MANWIDTH=100 MAN_KEEP_FORMATTING= man --nh --nj -E UTF-8 -l " + ShellQuote(page) +
                 " 2>/dev/null | col -b");
  const testing_support::CommandResult warned =
      RunCommand("man --warnings=w -E UTF-8 -l " + ShellQuote(page) + " 2>&1 >/dev/null");
  *warnings = warned.output;
  EXPECT_EQ(plain.status, 0);
  return plain.output;
}

TEST(ManPages, RenderWithoutWarningsAndNameEveryOption) {
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.file);
    std::string warnings;
    const std::string text = Rendered(kBuild + "/man/" + p.file, &warnings);
    EXPECT_EQ(warnings, "");
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "FILES", "EXAMPLES", "SEE ALSO"}) {
      EXPECT_NE(text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
    }
    const testing_support::CommandResult help =
        RunCommand(ShellQuote(kBuild + "/" + p.program) + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    std::set<std::string> options;
    const std::regex option("(^|[ ,])(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
         it != std::sregex_iterator(); ++it) {
      options.insert((*it)[2]);
    }
    EXPECT_GE(options.size(), 3u) << help.output;
    for (const std::string& o : options) {
      EXPECT_NE(text.find(o), std::string::npos)
          << p.program << " --help lists " << o << ", which man/" << p.file << " does not document";
    }
  }
}

}  // namespace
