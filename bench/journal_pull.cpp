// The journal's cost per pull: a pull's hold of the game lock as the door makes it, without
// and with the node journal (the dead-node scan of seven running nodes' journals, the record,
// its flush overlapping stats.dat's, the commit mark), alternated on the same disk.
// Goal: the journal adds less than 1 ms per pull.
// Usage: journal_pull [PULLS] [DIR], 300 pulls in a directory beside the build by default.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/journal.h"
#include "game/records.h"
#include "platform/files.h"
#include "platform/held_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using coinfever::GameStats;
using lintel::platform::Files;
using lintel::platform::HeldFile;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// One pull's hold as SettlePull makes it; with `journal`, as the door now makes it.
bool Pull(Files& files, HeldFile* journal, int pull) {
  const std::string_view changed[] = {coinfever::kStatsFile};
  auto ready = files.Prepare(changed);
  if (!ready) {
    return false;
  }
  auto lock = coinfever::LockGameFiles(files);
  if (!lock) {
    return false;
  }
  if (journal != nullptr) {
    std::vector<std::string> problems;
    coinfever::CompleteDeadJournals(files, journal->path().substr(journal->path().rfind('/') + 1),
                                    problems);
    if (!problems.empty()) {
      std::fprintf(stderr, "journal_pull: %s\n", problems.front().c_str());
      return false;
    }
  }
  auto stats = coinfever::LoadStats(files);
  if (!stats) {
    return false;
  }
  stats->coinsPutIn += 1;
  stats->losses += 1;
  if (journal != nullptr) {
    const coinfever::JournalRecord record{coinfever::JournalRecord::Kind::Pull,
                                          "BENCH PLAYER",
                                          "12-31-2026",
                                          500 - pull,
                                          pull,
                                          *stats};
    if (!journal->Append(coinfever::FormatJournalRecord(record))) {
      return false;
    }
    journal->StartFlush();
  }
  if (!coinfever::SaveStats(files, *stats, *ready)) {
    return false;
  }
  if (journal != nullptr) {
    return journal->FinishFlush().ok() && journal->Append(coinfever::kJournalCommitted).ok();
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) {
    sum += x;
  }
  return sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::puts("usage: journal_pull [PULLS] [DIR]");
    return 0;
  }
  const int pulls = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::string parent = argc > 2 ? argv[2] : COINFEVER_BINARY_DIR;
  const std::string dir = parent + "/journal-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  Files files(dir);
  if (!coinfever::SaveStats(files, coinfever::kResetStats) ||
      !coinfever::SaveRoster(files, coinfever::PlayerRoster{})) {
    std::fprintf(stderr, "journal_pull: cannot write in %s\n", dir.c_str());
    return 1;
  }
  // This node's journal and seven running nodes' (held, so the scan passes them by).
  std::vector<HeldFile> nodes;
  for (int n = 1; n <= 8; ++n) {
    std::string why;
    auto held = HeldFile::Hold(dir + "/" + coinfever::JournalName(n), why);
    if (!held) {
      std::fprintf(stderr, "journal_pull: %s\n", why.c_str());
      return 1;
    }
    nodes.push_back(std::move(*held));
  }
  std::vector<double> without;
  std::vector<double> with;
  for (int i = 0; i < pulls; ++i) {
    for (const bool journaled : {false, true}) {
      const auto t0 = Clock::now();
      if (!Pull(files, journaled ? &nodes[0] : nullptr, i + 1)) {
        std::fprintf(stderr, "journal_pull: a pull failed: %s\n", files.failure().Text().c_str());
        return 1;
      }
      (journaled ? with : without).push_back(Ms(Clock::now() - t0));
    }
  }
  nodes.clear();
  std::filesystem::remove_all(dir);
  const double added = Median(with) - Median(without);
  std::printf("pull without journal: median %.3f ms, mean %.3f ms\n", Median(without),
              Mean(without));
  std::printf("pull with journal:    median %.3f ms, mean %.3f ms\n", Median(with), Mean(with));
  std::printf("journal cost per pull: %.3f ms (median), %.3f ms (mean); goal < 1 ms: %s\n", added,
              Mean(with) - Mean(without), added < 1.0 ? "met" : "MISSED");
  return added < 1.0 ? 0 : 1;
}
