#pragma once
// The local backend: the runs to do, at most `jobs` child processes at once
// (see RunLauncher.h), each run's result written as its child ends. The
// parent waits for its children on SIGCHLD, waking every quarter of a second
// for the progress line. Called from one thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sweep/Design.h"
#include "sweep/RunResult.h"
#include "sweep/SweepDirectory.h"

namespace sweep {

struct RunCounts {
  uint64_t done = 0;
  uint64_t failed = 0;
  uint64_t running = 0;
  uint64_t finishedNow = 0;
};

// `report` is called after every change and on every wake-up. False, with
// `error` set, when no child process can be made (the runs started by then
// are waited for and their results kept).
bool runLocally(const std::vector<const RunSpec*>& runs, const SweepDirectory& directory, uint64_t ticks, bool states,
                uint32_t jobs, RunCounts& counts, const std::function<void()>& report, std::string& error);

// One per processor this process may run on.
uint32_t coreCount();

}  // namespace sweep
