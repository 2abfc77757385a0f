#pragma once
// The whole of finworld-sweep after its command line: the design made (or,
// with --resume, read back from DIR), the runs without a successful result
// executed on the chosen backend, the outputs merged. One sweep works in a
// DIR at a time (a lock on DIR/work/lock); array tasks take no lock, each
// writing only its own run's files.
#include <string>

#include "experiment/SweepOptions.h"

namespace experiment {

// The exit status: 0, kSomeRunsFailedStatus or kSweepFailedStatus; messages
// go to standard error prefixed with `programWord`, the last one also into
// `message` when given.
int runSweep(const SweepOptions& options, const std::string& programWord, std::string* message = nullptr);

}  // namespace experiment
