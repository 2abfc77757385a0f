#pragma once
// One run of a sweep in a process of its own. A model that refuses its
// parameters ends its process with abort(), and a run must not take the
// sweep with it: each run is run in a forked child (of a Slurm array task
// here; the local backend's reusable workers of LocalRunner.h do the same),
// which runs the model exactly as finworld-batch does and writes its ticks
// rows, its state and last its result file (with a checkpoint every so many
// ticks when the setup asks for one, RunCheckpoints.h); the parent turns a child that
// failed into a failed result with the child's message.
//
//   pid_t child = startRun(plan, directory, setup, error);
//   ... waitpid(child, &status, 0) ...
//   RunResult result = concludeRun(plan, directory, setup.ticks, status, started, seconds);
//
// The child dies with its parent (a killed sweep leaves no runs behind).
// Called from one thread.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "experiment/Design.h"
#include "experiment/RunResult.h"
#include "experiment/RunSetup.h"
#include "experiment/SweepDirectory.h"

namespace experiment {

// fork() for a process that runs runs: in the child (0 returned) the signal
// mask is empty, the handlers are those from before any InterruptWatch, no
// core file is written (a refused parameter set aborts its run), and
// the child dies with the parent (a killed sweep leaves no runs behind);
// standard output and error are flushed before, so nothing is written twice.
// -1 with `error` set when no process can be made.
pid_t forkRunProcess(std::string& error);

// In a run's own process: makes the run's folder and sends standard error
// to the run's log, where a refusing model says why.
void writeErrorsToRunLog(const RunPlan& plan, const SweepDirectory& directory);

// -1 with `error` set when no process can be made.
pid_t startRun(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, std::string& error);

// The run's result once its child ended with `waitStatus`: the one the child
// wrote, or a failure (then written to the result file) that gives the
// child's standard error and how it ended.
RunResult concludeRun(const RunPlan& plan, const SweepDirectory& directory, uint64_t ticks, int waitStatus,
                      const std::string& started, double seconds);

// The child's work, in the calling process: the run, its files, its result.
// Returns 0, 1 after a file that cannot be written, or headless::kOutOfMemoryStatus
// after memory or a thread the process could not have (said on standard error).
int runInThisProcess(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup);
// The same with the message of a file that cannot be written in `error`,
// for a caller that runs runs on threads of its own (each run's files are
// its own). A refused parameter raises the model's error.
int runInto(const RunPlan& plan, const SweepDirectory& directory, const RunSetup& setup, std::string& error);

// The failed result of a run given `ticks` that started at `started` and
// failed after `seconds` with `error`, on this host.
RunResult failedResult(const RunPlan& plan, uint64_t ticks, const std::string& started, double seconds,
                       const std::string& error);

// Removes the hidden temporaries of `run` (its ticks rows, state and result
// being written) that a process ended in the middle of the run left.
void removeRunTemporaries(uint64_t run, const SweepDirectory& directory);

// After a run stopped by a signal: its temporaries removed, the rows and state
// it published when no result vouches for them, and its log when it says
// nothing, so that the run is as if never started; or, when it kept a
// checkpoint, as it was at that checkpoint (its rows stay for it).
void forgetRun(uint64_t run, const SweepDirectory& directory);

// The host name, for the results.
std::string hostName();

}  // namespace experiment
