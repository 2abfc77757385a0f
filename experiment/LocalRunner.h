#pragma once
// The local backend: the runs to do on at most `jobs` forked worker
// processes, each running one run after another exactly as a child of
// RunLauncher.h does (runInThisProcess, its standard error in the run's
// log). Reusing a worker spares each run a process start and a cold heap;
// a run that ends its worker (a refused parameter aborts) is a failed run
// with the worker's wait status, and a new worker takes the next run. The
// parent waits on the workers' answer pipes, waking every quarter of a
// second for the progress line. Workers die with the parent. Called from
// one thread.
//
// Under an InterruptWatch (InterruptWatch.h), a terminating signal kills the
// workers and removes the temporaries (and empty logs) of the runs they
// were doing; the finished runs keep their files, so that --resume goes on
// from them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "experiment/RunResult.h"
#include "experiment/RunSetup.h"
#include "experiment/SweepDirectory.h"

namespace experiment {

struct RunCounts {
  uint64_t done = 0;
  uint64_t failed = 0;
  uint64_t running = 0;
  uint64_t finishedNow = 0;
};

// The runs a backend is to do, handed out one at a time in ascending order
// (the plan's, read as a stream): false when there are none left. A backend
// holds the runs it is doing, not the list of them.
using NextRun = std::function<bool(RunPlan&)>;

// `report` is called after every change and on every wake-up. A worker that
// cannot be made (a limit of open files or processes) leaves the runs to the
// workers there are, and `note` is told so once. False, with `error` set,
// when no worker at all can be made (the runs started by then are waited for
// and their results kept) or after an interrupt.
bool runLocally(const NextRun& nextRun, const SweepDirectory& directory, const RunSetup& setup,
                uint32_t jobs, RunCounts& counts, const std::function<void()>& report,
                const std::function<void(const std::string&)>& note, std::string& error);

// One per processor this process may run on.
uint32_t coreCount();

}  // namespace experiment
