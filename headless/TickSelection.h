#pragma once
// Which ticks a per-tick record (finworld-batch --csv, a sweep's ticks.csv)
// keeps: every tick, ticks 0, N, 2N, ... and the last (--record-every=N), or
// the last alone (--record=final). A kept row is the row a full record has
// at that tick.
#include <cstdint>
#include <string>
#include <string_view>

#include "headless/Settings.h"

namespace headless {

struct TickSelection {
  uint64_t every = 1;      // >= 1
  bool finalOnly = false;  // the last tick alone

  // Whether tick `tick` (from 0) of a run of `ticks` ticks is kept.
  bool keeps(uint64_t tick, uint64_t ticks) const {
    if (tick + 1 == ticks) return true;
    return !finalOnly && tick % every == 0;
  }
  // "all", "final" or "every N", as the manifest and the record name it.
  std::string word() const;
};

// --record=all|final.
Reading<TickSelection> parseRecordWord(std::string_view word);
// --record-every=N, N >= 1.
Reading<TickSelection> parseRecordEvery(std::string_view word);
// The inverse of TickSelection::word().
Reading<TickSelection> parseSelectionWord(std::string_view word);

}  // namespace headless
