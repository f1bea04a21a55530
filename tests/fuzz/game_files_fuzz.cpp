// The game files' readers on any text. What a reader takes, its writer writes so that it reads
// back the same and writes the same again; the roster's sort gives the selection sort's order.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "game/records.h"
#include "support/selection_sort.h"

namespace {

using namespace coinfever;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "game_files_fuzz: %s\n", what);
    std::abort();
  }
}

template <class T, class Parse, class Format>
void RoundTrip(const char* what, std::string_view text, Parse parse, Format format) {
  Result<T> first = parse(text);
  if (!first) {
    return;
  }
  const std::string written = format(*first);
  Result<T> again = parse(written);
  Check(again.ok(), what);
  Check(format(*again) == written, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RoundTrip<PlayerRoster>("cfplayer.dat", text, ParseRoster, FormatRoster);
  RoundTrip<GameStats>("stats.dat", text, ParseStats, FormatStats);
  RoundTrip<HighScore>("cfhigh.dat", text, ParseHighScore, FormatHighScore);
  RoundTrip<float>("cfday.dat", text, ParseDayCount, FormatDayCount);
  // The game writes maint.dat with a date only; what else a sysop puts there is read, not kept.
  if (Result<std::string> date = ParseMaintDate(text); date) {
    CalendarDate parsed;
    if (ParseDate(*date, parsed)) {
      RoundTrip<std::string>("maint.dat", text, ParseMaintDate, FormatMaintDate);
    }
  }

  if (Result<PlayerRoster> roster = ParseRoster(text); roster && roster->entries.size() < 2000) {
    std::vector<RosterEntry> expected = roster->entries;
    testing_support::SelectionSort(expected);
    SortRoster(*roster);
    Check(roster->entries == expected, "roster order");
    // Whatever the count line said, every entry is written back under the right count.
    Check(
        static_cast<std::size_t>(RosterCountLine(FormatRoster(*roster))) == roster->entries.size(),
        "roster count");
  }

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < 16) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)ParseSysopConfig(lines);
  (void)ParseJackpotBase(lines);
  CalendarDate date;
  (void)ParseDate(text, date);
  return 0;
}
