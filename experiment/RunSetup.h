#pragma once
// What every run of a sweep is given besides its seed and parameters: how
// many ticks it runs, whether it writes its final state, and over how many
// threads its field update is split (0: finworld-batch's automatic choice),
// which ticks its rows keep, and how often it keeps a checkpoint to go on
// from after it is killed.
// The threads and the checkpoints change how fast a run goes (or how much of
// it a kill costs), never what it writes.
#include <cstdint>

#include "headless/TickSelection.h"

namespace experiment {

struct RunSetup {
  uint64_t ticks = 100;
  bool states = false;
  // One per run by default: the sweep's jobs already fill the cores.
  int threads = 1;
  // The ticks each run's rows keep in ticks.csv.
  headless::TickSelection record;
  // A checkpoint after every this many ticks (RunCheckpoints.h); 0: none.
  uint64_t checkpointEvery = 0;
};

}  // namespace experiment
