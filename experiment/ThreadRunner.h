#pragma once
// The threads backend, for callers inside a process that must go on (the
// Python module): the runs on at most `jobs` threads of this process, each
// taking one run after another and running it exactly as a worker process
// of the local backend does (runInto: the same files and result). Each
// thread runs under the model's floating-point environment, with the
// model's errors thrown: a parameter set the model refuses fails its run
// with the model's report as the error, and the others go on.
//
// The calling thread reads the runs (`nextRun`, a run a thread ahead at
// most) and waits, asking `interrupted` about every 50 ms; once it
// says yes, no run is started any more, the ones running are finished, and
// false is returned with `error` set. Only the calling thread calls
// `report` and `interrupted`.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/LocalRunner.h"
#include "experiment/RunSetup.h"
#include "experiment/SweepDirectory.h"

namespace experiment {

bool runOnThreads(const NextRun& nextRun, const SweepDirectory& directory, const RunSetup& setup, uint32_t jobs,
                  RunCounts& counts, const std::function<void()>& report, const std::function<bool()>& interrupted,
                  std::string& error);

}  // namespace experiment
