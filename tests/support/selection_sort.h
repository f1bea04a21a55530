#pragma once

// The roster's order as the procedure itself gives it, step by step: the first slot holding the
// largest balance from slot a on is exchanged into slot a. Quadratic: a reference for tests.

#include <cstddef>
#include <utility>
#include <vector>

#include "game/records.h"

namespace testing_support {

inline void SelectionSort(std::vector<coinfever::RosterEntry>& slots) {
  for (std::size_t a = 0; a < slots.size(); ++a) {
    std::size_t best = a;
    for (std::size_t b = a + 1; b < slots.size(); ++b) {
      if (slots[b].coins > slots[best].coins) {
        best = b;
      }
    }
    std::swap(slots[a], slots[best]);
  }
}

}  // namespace testing_support
